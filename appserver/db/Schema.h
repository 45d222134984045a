// The database's schema as the administrator handles it: creation and versioned upgrades
// (vorserver migrate), and the read-only role the server serves with on PostgreSQL.
#pragma once

#include <string>

namespace vor::db {

// What a migration did: the schema's version before and after (equal: nothing to do).
struct SchemaChange {
    int before = 0;
    int after = 0;
};

// Brings the database at url to this program's schema version: creates the tables on an empty
// database, runs each later version's steps in order, all in one transaction, so a failure
// leaves the database as it was and a second run does nothing. Needs the rights to create
// tables (on PostgreSQL the database's owner). Throws DatabaseError when the database fails or
// its schema is newer than this program, std::invalid_argument for a URL of another scheme.
SchemaChange migrateDatabase(const std::string& url);

// Lets role read every table of the PostgreSQL database at url, those of later versions too.
// Run as the owner after migrateDatabase. Throws DatabaseError when the database refuses (no
// such role, no rights), std::invalid_argument for a URL that is not PostgreSQL's.
void grantReadOnly(const std::string& url, const std::string& role);

// Copies the SQLite database at url to the file target, consistently, while servers go on
// reading and writing it (SQLite's online backup). The copy appears under target only when it is
// complete; an existing file there is replaced. Throws DatabaseError when the copy fails,
// std::invalid_argument for a PostgreSQL URL (pg_dump is the tool there) or another scheme.
void backupDatabase(const std::string& url, const std::string& target);

// The schema version this program creates and serves.
[[nodiscard]] int schemaVersion() noexcept;

}  // namespace vor::db
