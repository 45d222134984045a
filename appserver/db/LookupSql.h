// The lookup statements that the server runs for the host, one per dialect. Kept apart from the
// selections so that the statements a desktop may ask for stay few and easy to see.
#pragma once

#include "appserver/db/Database.h"

#include <string_view>

namespace vor::db::lookup_sql {

// SQLite and PostgreSQL read these the same way; PostgreSQL folds the unquoted names, and the
// packet's fields carry the names the host expects whatever the database calls its columns.
// Names sort by ICU's Portuguese rules on both (NameOrder.h), not by the database's locale.
[[nodiscard]] constexpr std::string_view sqlite(Lookup which) noexcept {
    switch (which) {
        case Lookup::Departments: return "SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO";
        case Lookup::Teams: return "SELECT CDEQUIPETRAB, NMEQUIPETRAB FROM EQUIPETRAB ORDER BY NMEQUIPETRAB COLLATE VORNOME, CDEQUIPETRAB";
        case Lookup::JobTitles: return "SELECT CDCARGO, NMCARGO FROM CARGO ORDER BY NMCARGO COLLATE VORNOME, CDCARGO";
    }
    return {};
}

[[nodiscard]] constexpr std::string_view postgres(Lookup which) noexcept {
    switch (which) {
        case Lookup::Departments: return "SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO";
        case Lookup::Teams: return "SELECT CDEQUIPETRAB, NMEQUIPETRAB FROM EQUIPETRAB ORDER BY NMEQUIPETRAB COLLATE \"pt-BR-x-icu\", CDEQUIPETRAB";
        case Lookup::JobTitles: return "SELECT CDCARGO, NMCARGO FROM CARGO ORDER BY NMCARGO COLLATE \"pt-BR-x-icu\", CDCARGO";
    }
    return {};
}

// Reads a table, not a constant: SQLite answers "SELECT 1" without looking at its file.
inline constexpr std::string_view kPing = "SELECT MAX(NRVERSAO) FROM SCHEMAVERSAO";

}  // namespace vor::db::lookup_sql
