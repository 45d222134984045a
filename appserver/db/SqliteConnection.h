// The SQLite side of the server's one connection layer: a connection that every statement of
// the backend and of the user store runs on. Its waits for another connection's lock and its
// statements end at the deadline or cancellation of the call that runs them (CallContext), and
// its failures carry SQLite's own words as their detail for the log.
#pragma once

#include "appserver/db/CallContext.h"
#include "appserver/db/Database.h"
#include "wire/Packet.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vor::db::detail {

constexpr int kSqliteCacheKiB = 32 * 1024;

// Throws the DatabaseError of an SQLite failure code: a plain message for the client, SQLite's
// words (of db when given) as the detail; CallCancelled for a statement that the current call's
// deadline or cancellation stopped.
[[noreturn]] void sqliteFail(int rc, sqlite3* db = nullptr);

class SqliteConnection {
public:
    // cacheKiB: the page cache of this connection; the loader wants a large one so that index
    // pages stay in memory while a million rows go in.
    explicit SqliteConnection(const std::string& path, int cacheKiB = kSqliteCacheKiB);
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection() {
        for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
        sqlite3_close_v2(m_db);
    }

    // Runs statements that return nothing worth reading. Throws DatabaseError.
    void exec(std::string_view sql) {
        const std::string text(sql);
        const int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqliteFail(rc, m_db);
    }

    // The prepared form of one of the constant statements, prepared on first use. The cache is
    // keyed by the constant's address: every statement lives in SqliteSql.h.
    [[nodiscard]] sqlite3_stmt* statement(std::string_view sql) {
        auto it = m_statements.find(sql.data());
        if (it != m_statements.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &stmt, nullptr);
        if (rc != SQLITE_OK) sqliteFail(rc, m_db);
        m_statements.emplace(sql.data(), stmt);
        return stmt;
    }

    [[nodiscard]] sqlite3* raw() const noexcept { return m_db; }

    // How many parameters a constant statement takes.
    [[nodiscard]] int parameterCount(std::string_view sql) { return sqlite3_bind_parameter_count(statement(sql)); }

private:
    sqlite3* m_db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

// One run of a cached statement: binds, steps, and leaves it reset and unbound at the end.
class SqliteQuery {
public:
    SqliteQuery(SqliteConnection& c, std::string_view sql) : m_stmt(c.statement(sql)) {}
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;
    ~SqliteQuery() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    void bind(int index, std::string_view text) {
        check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, double value) { check(sqlite3_bind_double(m_stmt, index, value)); }
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(m_stmt, index, value)); }
    void bindNull(int index) { check(sqlite3_bind_null(m_stmt, index)); }

    // Steps to the next row; false when there is none. Throws DatabaseError.
    [[nodiscard]] bool next() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        sqliteFail(rc, sqlite3_db_handle(m_stmt));
    }

    [[nodiscard]] int columns() const { return sqlite3_column_count(m_stmt); }
    [[nodiscard]] bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    [[nodiscard]] std::string_view text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string_view{};
    }
    [[nodiscard]] double number(int col) const { return sqlite3_column_double(m_stmt, col); }
    [[nodiscard]] std::int64_t integer(int col) const { return sqlite3_column_int64(m_stmt, col); }

    // Appends every remaining row to the packet, column i of the result to field i.
    void readInto(wire::Packet& packet) {
        const auto& fields = packet.fields();
        while (next()) {
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int col = static_cast<int>(i);
                if (isNull(col))
                    packet.appendNull();
                else if (fields[i].kind == wire::FieldKind::String)
                    packet.appendText(text(col));
                else
                    packet.appendNumber(number(col));
            }
            packet.endRow();
        }
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) sqliteFail(rc, sqlite3_db_handle(m_stmt));
    }
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace vor::db::detail
