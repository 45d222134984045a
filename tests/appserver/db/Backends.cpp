/*
 * Gives the database tests their SQLite files and PostgreSQL databases, and a way to read and
 * change them through the plain client libraries. The URL decides the path everywhere: a "sqlite:"
 * prefix leads to the SQLite calls, and any other text goes to libpq as a connection string. The
 * PostgreSQL databases live on one lazily started server kept in a static slot, which a test
 * environment empties at the end of the run. Failures of either library are thrown as
 * std::runtime_error.
 */
#include "Backends.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <stdexcept>

namespace vor::db::test {
namespace {
std::unique_ptr<testsupport::PostgresServer>& serverSlot() {
    static std::unique_ptr<testsupport::PostgresServer> server;
    return server;
}

testsupport::TempDir& sqliteDir() {
    static testsupport::TempDir dir("vorappdb-");
    return dir;
}

// Stops the shared server before the process ends, while the objects it needs still exist.
class ServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { serverSlot().reset(); }
};
// GoogleTest takes ownership of the environment, so it is not deleted here. Registration happens
// during static initialisation, ahead of the test run.
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
}  // namespace

testsupport::PostgresServer* postgresServer() {
    static std::once_flag once;
    // If starting the server throws, the flag stays unset and the next call tries again; a finding
    // that PostgreSQL is unavailable is kept, and the slot stays null.
    std::call_once(once, [] {
        if (testsupport::postgresAvailable()) serverSlot() = std::make_unique<testsupport::PostgresServer>();
    });
    return serverSlot().get();
}

std::string freshDatabaseUrl(Backend backend, const std::string& name) {
    // Only the path is built; no file is created yet. The same name gives the same file again, so
    // each test needs its own name.
    if (backend == Backend::Sqlite) return "sqlite:" + (sqliteDir().path() / (name + ".db")).string();
    testsupport::PostgresServer* server = postgresServer();
    return server ? server->createDatabase(name) : std::string();
}

std::vector<std::vector<std::string>> plainQuery(const std::string& url, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    if (url.starts_with("sqlite:")) {
        sqlite3* db = nullptr;
        // substr(7) drops "sqlite:", so "sqlite:/tmp/a.db" opens "/tmp/a.db". Without the create
        // flag, a missing file is an error.
        if (sqlite3_open_v2(url.substr(7).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, so it must be closed here
            // too.
            sqlite3_close(db);
            throw std::runtime_error("cannot open the SQLite file");
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error("SQLite refused the statement: " + message);
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row.emplace_back(t ? t : "NULL");
            }
            rows.push_back(std::move(row));
        }
        // The statement must go first: sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, sql.c_str()) : nullptr;
    if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
        // The text belongs to the connection, so it is copied before PQfinish frees it.
        const std::string message = PQerrorMessage(conn);
        PQclear(r);
        PQfinish(conn);
        throw std::runtime_error("PostgreSQL refused the statement: " + message);
    }
    for (int row = 0; row < PQntuples(r); ++row) {
        std::vector<std::string> values;
        for (int col = 0; col < PQnfields(r); ++col)
            values.emplace_back(PQgetisnull(r, row, col) ? "NULL" : PQgetvalue(r, row, col));
        rows.push_back(std::move(values));
    }
    PQclear(r);
    PQfinish(conn);
    return rows;
}

PlainWriter::PlainWriter(const std::string& url) {
    if (url.starts_with("sqlite:")) {
        if (sqlite3_open_v2(url.substr(7).c_str(), &m_sqlite, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(m_sqlite);
            throw std::runtime_error("cannot open the SQLite file");
        }
        // Waits up to 5 seconds for another connection's lock instead of failing at once.
        sqlite3_busy_timeout(m_sqlite, 5000);
        return;
    }
    m_postgres = PQconnectdb(url.c_str());
    if (PQstatus(m_postgres) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(m_postgres);
        // The destructor does not run when a constructor throws, so the connection is released
        // here.
        PQfinish(m_postgres);
        throw std::runtime_error("PostgreSQL refused the connection: " + message);
    }
}

PlainWriter::~PlainWriter() {
    // One of the two pointers is null, and both libraries ignore a null here.
    sqlite3_close(m_sqlite);
    PQfinish(m_postgres);
}

void PlainWriter::exec(const std::string& sql) {
    if (m_sqlite) {
        char* error = nullptr;
        if (sqlite3_exec(m_sqlite, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw std::runtime_error("SQLite refused the statement: " + message);
        }
        return;
    }
    PGresult* r = PQexec(m_postgres, sql.c_str());
    // A statement that returns rows ends with PGRES_TUPLES_OK and is therefore refused here.
    if (!r || PQresultStatus(r) != PGRES_COMMAND_OK) {
        const std::string message = PQerrorMessage(m_postgres);
        PQclear(r);
        throw std::runtime_error("PostgreSQL refused the statement: " + message);
    }
    PQclear(r);
}

void plainExec(const std::string& url, const std::string& sql) { PlainWriter(url).exec(sql); }

}  // namespace vor::db::test
