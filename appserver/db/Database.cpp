#include "appserver/db/Backends.h"
#include "appserver/db/DemoData.h"

#include <stdexcept>
#include <string_view>

namespace vor::db {
namespace {
enum class Scheme { Sqlite, Postgres };

struct Target {
    Scheme scheme;
    std::string location;  // the SQLite path, or the whole URL for libpq
};

Target parseUrl(const std::string& url) {
    constexpr std::string_view kSqlite = "sqlite:";
    if (url.starts_with(kSqlite)) {
        std::string path = url.substr(kSqlite.size());
        if (path.empty()) throw std::invalid_argument("the sqlite: database URL names no file");
        return {Scheme::Sqlite, std::move(path)};
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) return {Scheme::Postgres, url};
    throw std::invalid_argument("database URL must start with sqlite: or postgresql://");
}
}  // namespace

std::unique_ptr<Database> openDatabase(const std::string& url, int poolSize) {
    if (poolSize < 1) throw std::invalid_argument("database pool size must be at least 1");
    const Target t = parseUrl(url);
    return t.scheme == Scheme::Sqlite ? detail::openSqliteDatabase(t.location, poolSize)
                                      : detail::openPostgresDatabase(t.location, poolSize);
}

std::unique_ptr<DataLoader> openLoader(const std::string& url) {
    const Target t = parseUrl(url);
    return t.scheme == Scheme::Sqlite ? detail::openSqliteLoader(t.location)
                                      : detail::openPostgresLoader(t.location);
}

bool databaseHasData(const std::string& url) {
    const Target t = parseUrl(url);
    return t.scheme == Scheme::Sqlite ? detail::sqliteHasData(t.location) : detail::postgresHasData(t.location);
}

}  // namespace vor::db
