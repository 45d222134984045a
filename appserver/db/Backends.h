// The two database implementations, reached through openDatabase, openLoader and
// databaseHasData, which pick one by the URL's scheme. Internal to the database layer.
#pragma once

#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"

#include <memory>
#include <string>

namespace vor::db::detail {

[[nodiscard]] std::unique_ptr<Database> openSqliteDatabase(const std::string& path, int poolSize);
[[nodiscard]] std::unique_ptr<DataLoader> openSqliteLoader(const std::string& path);
[[nodiscard]] bool sqliteHasData(const std::string& path);

[[nodiscard]] std::unique_ptr<Database> openPostgresDatabase(const std::string& conninfo, int poolSize);
[[nodiscard]] std::unique_ptr<DataLoader> openPostgresLoader(const std::string& conninfo);
[[nodiscard]] bool postgresHasData(const std::string& conninfo);

}  // namespace vor::db::detail
