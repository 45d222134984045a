/*
 * Picks the SQLite or the PostgreSQL backend from the URL's prefix and hands the call on to it.
 * Functions that take a URL parse it anew through parseUrl and pass the resulting location to a
 * backend function in detail, so no state is kept here between calls. Backups are for SQLite alone
 * and read-only grants for PostgreSQL alone; for the other scheme they throw std::invalid_argument
 * before a backend is called.
 */
#include "appserver/db/Backends.h"
#include "appserver/db/DemoData.h"
#include "appserver/db/SqliteSql.h"
#include "appserver/db/UserStore.h"

#include <stdexcept>
#include <string_view>

namespace vor::db {
namespace {
enum class Scheme { Sqlite, Postgres };

struct Target {
    Scheme scheme;
    std::string location;  // the SQLite path, or the whole URL for libpq
};

// The prefix match is case-sensitive and the rest is not checked beyond being non-empty for
// SQLite: "sqlite:demo.db" gives Sqlite with "demo.db", while "sqlite:" alone and "SQLite:demo.db"
// both throw.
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

std::unique_ptr<Database> openDatabase(const std::string& url, int poolSize, LookupMode lookups) {
    // Tested before the URL is parsed, so a call wrong in both reports the pool size.
    if (poolSize < 1) throw std::invalid_argument("database pool size must be at least 1");
    const Target t = parseUrl(url);
    return t.scheme == Scheme::Sqlite ? detail::openSqliteDatabase(t.location, poolSize, lookups)
                                      : detail::openPostgresDatabase(t.location, poolSize, lookups);
}

std::unique_ptr<DataLoader> openLoader(const std::string& url, LoadMode mode) {
    const Target t = parseUrl(url);
    return t.scheme == Scheme::Sqlite ? detail::openSqliteLoader(t.location, mode)
                                      : detail::openPostgresLoader(t.location, mode);
}

// The result tells of the module's schema only. If making the users' tables throws, the caller
// gets no SchemaChange although the migration call has already returned.
SchemaChange migrateDatabase(const std::string& url) {
    const Target t = parseUrl(url);
    const SchemaChange change =
        t.scheme == Scheme::Sqlite ? detail::migrateSqlite(t.location) : detail::migratePostgres(t.location);
    // The users' tables beside the module's, made here with the owner's rights: a server whose
    // role may not create tables finds them.
    (void)openUserStore(url, 1);
    return change;
}

void grantReadOnly(const std::string& url, const std::string& role) {
    const Target t = parseUrl(url);
    if (t.scheme != Scheme::Postgres) throw std::invalid_argument("a read-only role is PostgreSQL's: an SQLite file has no roles");
    detail::grantPostgresRead(t.location, role);
}

void backupDatabase(const std::string& url, const std::string& target) {
    const Target t = parseUrl(url);
    if (t.scheme != Scheme::Sqlite)
        throw std::invalid_argument("vorserver backup copies an SQLite database; back PostgreSQL up with pg_dump (docs/deploy.md)");
    if (target.empty()) throw std::invalid_argument("the backup needs a file to write");
    detail::backupSqlite(t.location, target);
}

// Import looks these strings up among keys built from its files, so both backends must give the
// same form: each column's text followed by '\x1f', integers in decimal. Branch 01 with task 7 is
// "01\x1f7\x1f".
std::vector<std::string> existingKeys(const std::string& url, Table table, std::size_t keyColumns) {
    const Target t = parseUrl(url);
    return t.scheme == Scheme::Sqlite ? detail::sqliteKeys(t.location, table, keyColumns)
                                      : detail::postgresKeys(t.location, table, keyColumns);
}

// The order and repeats of columns matter: import asks for a table's key columns and then its
// reference columns, such as 0, 1, 0 for Tarefa's branch, and splits the answer by position.
std::vector<std::string> existingValues(const std::string& url, Table table, const std::vector<std::size_t>& columns) {
    const Target t = parseUrl(url);
    return t.scheme == Scheme::Sqlite ? detail::sqliteValues(t.location, table, columns)
                                      : detail::postgresValues(t.location, table, columns);
}

// Takes no URL: SQLite's constant answers for both backends, without opening a database.
int schemaVersion() noexcept { return sqlite_sql::kSchemaVersion; }


bool databaseHasData(const std::string& url) {
    const Target t = parseUrl(url);
    return t.scheme == Scheme::Sqlite ? detail::sqliteHasData(t.location) : detail::postgresHasData(t.location);
}

}  // namespace vor::db
