// The order in which Portuguese readers expect names: letters first, accents and case ignored
// ("Ângela" before "Araújo", "Ação" before "Araújo"), then accents and then case to break ties,
// whatever locale the database was created with. Both databases use ICU's rules for pt-BR, so
// SQLite and PostgreSQL list the same names in the same order.
#pragma once

#include <string_view>

struct sqlite3;

namespace vor::db {

// The collation that the SQLite statements name (COLLATE VORNOME).
inline constexpr std::string_view kSqliteNameCollation = "VORNOME";

// Registers VORNOME on an open SQLite connection. Throws DatabaseError when ICU has no
// collator for the language or SQLite refuses the registration.
void installNameCollation(sqlite3* db);

}  // namespace vor::db
