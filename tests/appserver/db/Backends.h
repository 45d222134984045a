// The two databases that every rule is checked on: an SQLite file and a database on the
// throw-away PostgreSQL server, which is started once per test run and shared.
#pragma once

#include "support/PostgresServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

struct sqlite3;
struct pg_conn;
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vor::db::test {

enum class Backend { Sqlite, Postgres };

inline void PrintTo(Backend b, std::ostream* os) { *os << (b == Backend::Sqlite ? "SQLite" : "PostgreSQL"); }

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// Waits (10 s at most) for what a database that keeps copies must come to.
inline void waitUntil(const std::function<bool()>& done, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never " << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The shared PostgreSQL server, started on first use; null when PostgreSQL is not installed.
testsupport::PostgresServer* postgresServer();

// A fresh, empty database of the backend named name; unique per test run. Skips the test
// (GTEST_SKIP in the caller) when it returns an empty string.
std::string freshDatabaseUrl(Backend backend, const std::string& name);

// Rows of a plain statement run directly on the database, every value as text ("NULL" for
// null), as the client's own connection would run it.
std::vector<std::vector<std::string>> plainQuery(const std::string& url, const std::string& sql);

// Runs one statement that changes data directly on the database, as another program sharing
// it would. Throws std::runtime_error when the database refuses it.
void plainExec(const std::string& url, const std::string& sql);

// One connection of that other program, for many changes in a row.
class PlainWriter {
public:
    // Throws std::runtime_error when the database cannot be reached.
    explicit PlainWriter(const std::string& url);
    PlainWriter(const PlainWriter&) = delete;
    PlainWriter& operator=(const PlainWriter&) = delete;
    ~PlainWriter();
    // As plainExec, on this connection.
    void exec(const std::string& sql);

private:
    sqlite3* m_sqlite = nullptr;
    pg_conn* m_postgres = nullptr;
};

}  // namespace vor::db::test
