// The two database implementations, reached through openDatabase, openLoader and
// databaseHasData, which pick one by the URL's scheme. Internal to the database layer.
#pragma once

#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "appserver/db/Schema.h"

#include <memory>
#include <string>
#include <vector>

namespace vor::db::detail {

[[nodiscard]] std::unique_ptr<Database> openSqliteDatabase(const std::string& path, int poolSize, LookupMode lookups);
[[nodiscard]] std::unique_ptr<DataLoader> openSqliteLoader(const std::string& path, LoadMode mode);
[[nodiscard]] bool sqliteHasData(const std::string& path);
[[nodiscard]] SchemaChange migrateSqlite(const std::string& path);
void backupSqlite(const std::string& path, const std::string& target);

[[nodiscard]] std::unique_ptr<Database> openPostgresDatabase(const std::string& conninfo, int poolSize, LookupMode lookups);
[[nodiscard]] std::unique_ptr<DataLoader> openPostgresLoader(const std::string& conninfo, LoadMode mode);
[[nodiscard]] bool postgresHasData(const std::string& conninfo);
[[nodiscard]] SchemaChange migratePostgres(const std::string& conninfo);
void grantPostgresRead(const std::string& conninfo, const std::string& role);

// The keys present in a table, each as its key columns' texts joined by \x1f (integers in
// decimal); empty when the table does not exist yet. keyColumns: how many leading columns.
[[nodiscard]] std::vector<std::string> sqliteKeys(const std::string& path, Table table, std::size_t keyColumns);
[[nodiscard]] std::vector<std::string> postgresKeys(const std::string& conninfo, Table table, std::size_t keyColumns);
// The same for any columns (by position), each row's values joined by \x1f in the order given.
[[nodiscard]] std::vector<std::string> sqliteValues(const std::string& path, Table table, const std::vector<std::size_t>& columns);
[[nodiscard]] std::vector<std::string> postgresValues(const std::string& conninfo, Table table,
                                                      const std::vector<std::size_t>& columns);

// The texts of refusing a schema of another version.
[[nodiscard]] std::string newerSchemaMessage(int found, int known);
[[nodiscard]] std::string olderSchemaMessage(int found, int known);

}  // namespace vor::db::detail

namespace vor::db {
// The keys present in a table of the database at url, as sqliteKeys and postgresKeys give them.
[[nodiscard]] std::vector<std::string> existingKeys(const std::string& url, Table table, std::size_t keyColumns);
// The values of the columns given (by position) of every row, as sqliteValues and postgresValues give them.
[[nodiscard]] std::vector<std::string> existingValues(const std::string& url, Table table, const std::vector<std::size_t>& columns);
}  // namespace vor::db
