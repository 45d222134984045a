// The statements of an import that merges rows into what a database holds: a row whose key is
// present updates it, any other is added. Built once from the table list, so both dialects
// merge the same columns under the same keys.
#pragma once

#include "appserver/db/Tables.h"

#include <array>
#include <string>

namespace vor::db::merge_sql {

// How many leading columns of each table (in Tables.h order) form its primary key.
inline constexpr std::array<std::size_t, kTableCount> kKeyColumns = {1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 3};

// "INSERT INTO T (...) VALUES (?1, ...) ON CONFLICT (keys) DO UPDATE SET ..." per table.
[[nodiscard]] const std::array<std::string, kTableCount>& sqliteUpserts();

// PostgreSQL stages the rows with COPY in a temporary table, then merges them in one statement.
struct PostgresMerge {
    std::string stage;  // CREATE TEMP TABLE ... (LIKE T) ON COMMIT DROP
    std::string copy;   // COPY the staging table FROM STDIN
    std::string merge;  // INSERT INTO T SELECT ... ON CONFLICT (keys) DO UPDATE SET ...
};
[[nodiscard]] const std::array<PostgresMerge, kTableCount>& postgresMerges();

// An import that changes an activity raises its version (as a save does, so a save of the
// version read before the import is refused) and writes a history row per changed field with
// the login "importação"; an activity it leaves as it was keeps its version. These statements
// write those history rows, before the merge: SQLite's for one row (?1.. its cells), PostgreSQL's
// for every staged row.
[[nodiscard]] const std::string& sqliteActivityHistory();
[[nodiscard]] const std::string& postgresActivityHistory();

}  // namespace vor::db::merge_sql
