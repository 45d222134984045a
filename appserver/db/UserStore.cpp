// The user store over SQLite or PostgreSQL. The statements are few and small and the same on
// both databases, so the store is written once over a minimal executor of each: text values in,
// text values out, always bound as parameters. Its tables live beside the module's and are
// created by the store when missing.
#include "appserver/db/UserStore.h"

#include "appserver/db/Database.h"
#include "appserver/db/OwnerOnly.h"
#include "appserver/db/Pool.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>
#include <charconv>
#include <map>
#include <string_view>
#include <type_traits>

namespace vor::db {
namespace {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// Written with PostgreSQL's $N parameters; the SQLite executor reads them as ?N.
constexpr std::array<std::string_view, 6> kTables = {
    "CREATE TABLE IF NOT EXISTS VORUSUARIO (DSLOGIN VARCHAR(64) NOT NULL PRIMARY KEY,"
    " DSSENHAHASH VARCHAR(255) NOT NULL, IDATIVO CHAR(1) NOT NULL CHECK (IDATIVO = 'S' OR IDATIVO = 'N'))",
    "CREATE TABLE IF NOT EXISTS VORUSUARIOFILIAL (DSLOGIN VARCHAR(64) NOT NULL REFERENCES VORUSUARIO (DSLOGIN),"
    " CDFILIAL VARCHAR(4) NOT NULL, PRIMARY KEY (DSLOGIN, CDFILIAL))",
    // Tokens are kept as their hash only: a copy of the database opens no session.
    "CREATE TABLE IF NOT EXISTS VORSESSAO (DSTOKENHASH CHAR(64) NOT NULL PRIMARY KEY,"
    " DSLOGIN VARCHAR(64) NOT NULL REFERENCES VORUSUARIO (DSLOGIN), DTCRIACAO BIGINT NOT NULL,"
    " DTEXPIRA BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS VORSESSAO_USUARIO ON VORSESSAO (DSLOGIN)",
    // Failed sign-ins per login as typed, known or not, so guessing at unknown logins is slowed too.
    "CREATE TABLE IF NOT EXISTS VORFALHALOGIN (DSLOGIN VARCHAR(64) NOT NULL PRIMARY KEY,"
    " NRFALHAS INTEGER NOT NULL, DTPRIMFALHA BIGINT NOT NULL, DTBLOQUEIO BIGINT NOT NULL)",
    // The branches whose activities a user may change (the schema's migration makes it too).
    "CREATE TABLE IF NOT EXISTS VORUSUARIOPLANO (DSLOGIN VARCHAR(64) NOT NULL, CDFILIAL VARCHAR(4) NOT NULL,"
    " PRIMARY KEY (DSLOGIN, CDFILIAL))",
};

constexpr std::string_view kAddUser = "INSERT INTO VORUSUARIO (DSLOGIN, DSSENHAHASH, IDATIVO) VALUES ($1, $2, $3)";
constexpr std::string_view kAddBranch = "INSERT INTO VORUSUARIOFILIAL (DSLOGIN, CDFILIAL) VALUES ($1, $2)";
constexpr std::string_view kAddPlan = "INSERT INTO VORUSUARIOPLANO (DSLOGIN, CDFILIAL) VALUES ($1, $2)";
constexpr std::string_view kDropBranches = "DELETE FROM VORUSUARIOFILIAL WHERE DSLOGIN = $1";
constexpr std::string_view kDropPlans = "DELETE FROM VORUSUARIOPLANO WHERE DSLOGIN = $1";
constexpr std::string_view kPlans = "SELECT CDFILIAL FROM VORUSUARIOPLANO WHERE DSLOGIN = $1 ORDER BY CDFILIAL";
constexpr std::string_view kAllPlans = "SELECT DSLOGIN, CDFILIAL FROM VORUSUARIOPLANO ORDER BY DSLOGIN, CDFILIAL";
constexpr std::string_view kUserExists = "SELECT 1 FROM VORUSUARIO WHERE DSLOGIN = $1";
constexpr std::string_view kSetHash = "UPDATE VORUSUARIO SET DSSENHAHASH = $2 WHERE DSLOGIN = $1";
constexpr std::string_view kSetEnabled = "UPDATE VORUSUARIO SET IDATIVO = $2 WHERE DSLOGIN = $1";
constexpr std::string_view kEndSessions = "DELETE FROM VORSESSAO WHERE DSLOGIN = $1";
constexpr std::string_view kDropUser = "DELETE FROM VORUSUARIO WHERE DSLOGIN = $1";
constexpr std::string_view kUsers =
    "SELECT U.DSLOGIN, U.DSSENHAHASH, U.IDATIVO, F.CDFILIAL FROM VORUSUARIO U"
    " LEFT JOIN VORUSUARIOFILIAL F ON F.DSLOGIN = U.DSLOGIN ORDER BY U.DSLOGIN, F.CDFILIAL";
constexpr std::string_view kUser =
    "SELECT U.DSLOGIN, U.DSSENHAHASH, U.IDATIVO, F.CDFILIAL FROM VORUSUARIO U"
    " LEFT JOIN VORUSUARIOFILIAL F ON F.DSLOGIN = U.DSLOGIN WHERE U.DSLOGIN = $1 ORDER BY F.CDFILIAL";
constexpr std::string_view kAddSession =
    "INSERT INTO VORSESSAO (DSTOKENHASH, DSLOGIN, DTCRIACAO, DTEXPIRA) VALUES ($1, $2, $3, $4)";
constexpr std::string_view kDropExpired = "DELETE FROM VORSESSAO WHERE DTEXPIRA <= $1";
constexpr std::string_view kSession =
    "SELECT S.DSLOGIN, S.DTEXPIRA, F.CDFILIAL FROM VORSESSAO S JOIN VORUSUARIO U ON U.DSLOGIN = S.DSLOGIN"
    " LEFT JOIN VORUSUARIOFILIAL F ON F.DSLOGIN = S.DSLOGIN"
    " WHERE S.DSTOKENHASH = $1 AND S.DTEXPIRA > $2 AND U.IDATIVO = 'S' ORDER BY F.CDFILIAL";
constexpr std::string_view kSessionCount = "SELECT COUNT(*) FROM VORSESSAO WHERE DSLOGIN = $1 AND DTEXPIRA > $2";
constexpr std::string_view kLockedUntil = "SELECT DTBLOQUEIO FROM VORFALHALOGIN WHERE DSLOGIN = $1";
// $1 login, $2 now, $3 start of the window (now - window).
constexpr std::string_view kCountFailure =
    "INSERT INTO VORFALHALOGIN (DSLOGIN, NRFALHAS, DTPRIMFALHA, DTBLOQUEIO) VALUES ($1, 1, $2, 0)"
    " ON CONFLICT (DSLOGIN) DO UPDATE SET"
    " NRFALHAS = CASE WHEN VORFALHALOGIN.DTPRIMFALHA <= $3 THEN 1 ELSE VORFALHALOGIN.NRFALHAS + 1 END,"
    " DTPRIMFALHA = CASE WHEN VORFALHALOGIN.DTPRIMFALHA <= $3 THEN EXCLUDED.DTPRIMFALHA"
    " ELSE VORFALHALOGIN.DTPRIMFALHA END";
// $1 login, $2 limit, $3 locked until.
constexpr std::string_view kLockAtLimit =
    "UPDATE VORFALHALOGIN SET NRFALHAS = 0, DTBLOQUEIO = CAST($3 AS BIGINT) WHERE DSLOGIN = $1"
    " AND NRFALHAS >= CAST($2 AS INTEGER)";
constexpr std::string_view kClearFailures = "DELETE FROM VORFALHALOGIN WHERE DSLOGIN = $1";
// Failure rows of logins nobody tried for a day: guessed logins must not pile up.
constexpr std::string_view kDropOldFailures =
    "DELETE FROM VORFALHALOGIN WHERE DTPRIMFALHA < $1 AND DTBLOQUEIO < $1";

std::int64_t toInteger(const Value& v) {
    std::int64_t out = 0;
    if (!v) return 0;
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    if (ec != std::errc{} || end != v->data() + v->size()) throw DatabaseError("unexpected value from the database");
    return out;
}

// Runs statements on one database. Transactions: begin/commit/rollback through run.
class Executor {
public:
    virtual ~Executor() = default;
    virtual Rows run(std::string_view sql, const std::vector<Value>& params) = 0;
    virtual void createTables() = 0;
};

// ---- SQLite ------------------------------------------------------------------------------------

[[noreturn]] void sqliteFail(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: throw DatabaseError("database busy");
        case SQLITE_CONSTRAINT: throw DatabaseError("data refused by a database constraint");
        case SQLITE_READONLY:
        case SQLITE_PERM: throw DatabaseError("database is read-only");
        case SQLITE_CANTOPEN: throw DatabaseError("database unavailable");
        default: throw DatabaseError("query failed");
    }
}

class SqliteExecutor final : public Executor {
public:
    explicit SqliteExecutor(const std::string& path) {
        createOwnerOnly(path);
        const int rc = sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(m_db);
            sqliteFail(rc);
        }
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    ~SqliteExecutor() override {
        for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
        sqlite3_close_v2(m_db);
    }

    Rows run(std::string_view sql, const std::vector<Value>& params) override {
        sqlite3_stmt* stmt = statement(sql);
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{stmt};
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const int rc = params[i] ? sqlite3_bind_text(stmt, index, params[i]->data(), static_cast<int>(params[i]->size()),
                                                         SQLITE_TRANSIENT)
                                     : sqlite3_bind_null(stmt, index);
            if (rc != SQLITE_OK) sqliteFail(rc);
        }
        Rows rows;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) sqliteFail(rc);
            Row row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.push_back(text ? Value(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))))
                                   : std::nullopt);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void createTables() override {
        run("BEGIN IMMEDIATE", {});
        try {
            for (std::string_view sql : kTables) run(sql, {});
            run("COMMIT", {});
        } catch (...) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

private:
    sqlite3_stmt* statement(std::string_view sql) {
        auto it = m_statements.find(sql.data());
        if (it != m_statements.end()) return it->second;
        // A deferred transaction that turns into a writer can fail at once with SQLITE_BUSY;
        // one that takes the write lock first waits its turn.
        std::string text = sql == "BEGIN" ? std::string("BEGIN IMMEDIATE") : std::string(sql);
        for (char& c : text)
            if (c == '$') c = '?';
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) sqliteFail(rc);
        m_statements.emplace(sql.data(), stmt);
        return stmt;
    }

    sqlite3* m_db = nullptr;
    std::map<const char*, sqlite3_stmt*> m_statements;  // keyed by the constant's address
};

// ---- PostgreSQL --------------------------------------------------------------------------------

class ConnectionLost : public DatabaseError {
public:
    ConnectionLost() : DatabaseError("database unavailable") {}
};

class PostgresExecutor final : public Executor {
public:
    explicit PostgresExecutor(std::string conninfo) : m_conninfo(std::move(conninfo)) {}
    ~PostgresExecutor() override {
        if (m_conn) PQfinish(m_conn);
    }

    Rows run(std::string_view sql, const std::vector<Value>& params) override {
        // A connection that was open before may have been dropped by a database restart since:
        // outside a transaction the statement is repeated once on a new one.
        const bool fresh = connect();
        try {
            return attempt(sql, params);
        } catch (const ConnectionLost&) {
            if (fresh || m_inTransaction) {
                m_inTransaction = false;
                throw;
            }
        }
        connect();
        return attempt(sql, params);
    }

    Rows attempt(std::string_view sql, const std::vector<Value>& params) {
        if (sql == "BEGIN") m_inTransaction = true;
        if (sql == "COMMIT" || sql == "ROLLBACK") m_inTransaction = false;
        std::vector<const char*> values;
        for (const Value& p : params) values.push_back(p ? p->c_str() : nullptr);
        const std::string text(sql);
        PGresult* r = PQexecParams(m_conn, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0);
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
            const bool lost = PQstatus(m_conn) != CONNECTION_OK;
            const bool constraint = state && std::string_view(state).starts_with("23");
            PQclear(r);
            if (lost) {
                PQfinish(m_conn);
                m_conn = nullptr;
                throw ConnectionLost();
            }
            throw DatabaseError(constraint ? "data refused by a database constraint" : "query failed");
        }
        Rows rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            Row row;
            for (int c = 0; c < PQnfields(r); ++c)
                row.push_back(PQgetisnull(r, i, c) ? std::nullopt
                                                   : Value(std::string(PQgetvalue(r, i, c),
                                                                       static_cast<std::size_t>(PQgetlength(r, i, c)))));
            rows.push_back(std::move(row));
        }
        PQclear(r);
        return rows;
    }

    void createTables() override {
        // Made by vorserver migrate as the owner, the tables are there for a server whose role
        // may not create any: it only looks.
        const Rows present = run(
            "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() AND table_name IN"
            " ('vorusuario', 'vorusuariofilial', 'vorsessao', 'vorfalhalogin', 'vorusuarioplano')",
            {});
        if (!present.empty() && !present[0].empty() && toInteger(present[0][0]) == 5) return;
        run("BEGIN", {});
        try {
            // Instances that start together must not race to create the same tables.
            run("SELECT pg_advisory_xact_lock(220221)", {});
            for (std::string_view sql : kTables) run(sql, {});
            run("COMMIT", {});
        } catch (...) {
            if (m_conn) PQclear(PQexec(m_conn, "ROLLBACK"));
            throw;
        }
    }

private:
    // Opens the connection when it is not open; true when it opened it now.
    bool connect() {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) return false;
        if (m_conn) PQfinish(m_conn);
        // A sign-in or a token's lookup waits no longer than a call may (the server's default
        // call deadline): a statement stuck on a lock ends there instead of holding a worker.
        const char* keys[] = {"connect_timeout", "application_name", "client_encoding", "options", "dbname", nullptr};
        const char* values[] = {"5", "vorserver", "UTF8", "-c statement_timeout=10000", m_conninfo.c_str(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 1);
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            if (m_conn) PQfinish(m_conn);
            m_conn = nullptr;
            throw DatabaseError("database unavailable");
        }
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        return true;
    }

    std::string m_conninfo;
    PGconn* m_conn = nullptr;
    bool m_inTransaction = false;
};

// ---- the store ---------------------------------------------------------------------------------

using detail::Pool;

class SqlUserStore final : public UserStore {
public:
    SqlUserStore(int poolSize, Pool<Executor>::Factory factory) : m_pool(poolSize, std::move(factory)) {
        auto e = m_pool.acquire();
        // A database that is down at the server's start leaves the tables as vorserver migrate
        // made them; the store answers "database unavailable" until it is back.
        try {
            e->createTables();
        } catch (const DatabaseError& error) {
            if (std::string_view(error.what()) != "database unavailable") throw;
        }
    }

    void addUser(const UserRow& user) override {
        transaction([&](Executor& e) {
            if (!e.run(kUserExists, {user.login}).empty()) throw UserError("user " + user.login + " exists already");
            e.run(kAddUser, {user.login, user.passwordHash, user.enabled ? "S" : "N"});
            for (const std::string& branch : user.branches) e.run(kAddBranch, {user.login, branch});
            for (const std::string& branch : user.planBranches) e.run(kAddPlan, {user.login, branch});
        });
    }

    bool setRights(const std::string& login, const std::optional<std::vector<std::string>>& branches,
                   const std::optional<std::vector<std::string>>& planBranches) override {
        return transaction([&](Executor& e) {
            if (e.run(kUserExists, {login}).empty()) return false;
            if (branches) {
                e.run(kDropBranches, {login});
                for (const std::string& branch : *branches) e.run(kAddBranch, {login, branch});
            }
            if (planBranches) {
                e.run(kDropPlans, {login});
                for (const std::string& branch : *planBranches) e.run(kAddPlan, {login, branch});
            }
            e.run(kEndSessions, {login});
            return true;
        });
    }

    bool setPasswordHash(const std::string& login, const std::string& hash) override {
        return transaction([&](Executor& e) {
            if (e.run(kUserExists, {login}).empty()) return false;
            e.run(kSetHash, {login, hash});
            e.run(kEndSessions, {login});
            return true;
        });
    }

    bool setEnabled(const std::string& login, bool enabled) override {
        return transaction([&](Executor& e) {
            if (e.run(kUserExists, {login}).empty()) return false;
            e.run(kSetEnabled, {login, enabled ? "S" : "N"});
            if (!enabled) e.run(kEndSessions, {login});
            return true;
        });
    }

    bool removeUser(const std::string& login) override {
        return transaction([&](Executor& e) {
            if (e.run(kUserExists, {login}).empty()) return false;
            e.run(kEndSessions, {login});
            e.run(kDropBranches, {login});
            e.run(kDropPlans, {login});
            e.run(kClearFailures, {login});
            e.run(kDropUser, {login});
            return true;
        });
    }

    std::vector<UserRow> users() override {
        auto e = m_pool.acquire();
        std::vector<UserRow> out = usersOf(e->run(kUsers, {}));
        std::map<std::string, std::vector<std::string>> plans;
        for (const Row& r : e->run(kAllPlans, {})) plans[r[0].value_or("")].push_back(r[1].value_or(""));
        for (UserRow& u : out)
            if (auto it = plans.find(u.login); it != plans.end()) u.planBranches = it->second;
        return out;
    }

    std::optional<UserRow> user(const std::string& login) override {
        auto e = m_pool.acquire();
        auto found = usersOf(e->run(kUser, {login}));
        if (found.empty()) return std::nullopt;
        found.front().planBranches = plansOf(*e, login);
        return std::move(found.front());
    }

    void addSession(const std::string& tokenHash, const std::string& login, std::int64_t now,
                    std::int64_t expiresAt) override {
        auto e = m_pool.acquire();
        e->run(kDropExpired, {std::to_string(now)});
        e->run(kAddSession, {tokenHash, login, std::to_string(now), std::to_string(expiresAt)});
    }

    std::optional<SessionRow> session(const std::string& tokenHash, std::int64_t now) override {
        const Rows rows = m_pool.acquire()->run(kSession, {tokenHash, std::to_string(now)});
        if (rows.empty()) return std::nullopt;
        SessionRow s{rows.front()[0].value_or(""), {}, toInteger(rows.front()[1])};
        for (const Row& r : rows)
            if (r[2]) s.branches.push_back(*r[2]);
        s.planBranches = plansOf(*m_pool.acquire(), s.login);
        return s;
    }

    int sessionCount(const std::string& login, std::int64_t now) override {
        const Rows rows = m_pool.acquire()->run(kSessionCount, {login, std::to_string(now)});
        return rows.empty() ? 0 : static_cast<int>(toInteger(rows.front()[0]));
    }

    std::int64_t lockedUntil(const std::string& login) override {
        const Rows rows = m_pool.acquire()->run(kLockedUntil, {login});
        return rows.empty() ? 0 : toInteger(rows.front()[0]);
    }

    void recordFailure(const std::string& login, std::int64_t now, std::int64_t window, int limit,
                       std::int64_t lockFor) override {
        transaction([&](Executor& e) {
            e.run(kDropOldFailures, {std::to_string(now - 86'400)});
            e.run(kCountFailure, {login, std::to_string(now), std::to_string(now - window)});
            e.run(kLockAtLimit, {login, std::to_string(limit), std::to_string(now + lockFor)});
        });
    }

    void clearFailures(const std::string& login) override { m_pool.acquire()->run(kClearFailures, {login}); }

private:
    static std::vector<std::string> plansOf(Executor& e, const std::string& login) {
        std::vector<std::string> out;
        for (const Row& r : e.run(kPlans, {login}))
            if (r[0]) out.push_back(*r[0]);
        return out;
    }

    static std::vector<UserRow> usersOf(const Rows& rows) {
        std::vector<UserRow> out;
        for (const Row& r : rows) {
            if (out.empty() || out.back().login != r[0].value_or("")) {
                out.push_back({r[0].value_or(""), r[1].value_or(""), r[2].value_or("N") == "S", {}});
            }
            if (r[3]) out.back().branches.push_back(*r[3]);
        }
        return out;
    }

    template <class Work>
    std::invoke_result_t<Work, Executor&> transaction(Work work) {
        auto e = m_pool.acquire();
        e->run("BEGIN", {});
        try {
            if constexpr (std::is_void_v<decltype(work(*e))>) {
                work(*e);
                e->run("COMMIT", {});
            } else {
                auto result = work(*e);
                e->run("COMMIT", {});
                return result;
            }
        } catch (...) {
            try {
                e->run("ROLLBACK", {});
            } catch (const DatabaseError&) {
            }
            throw;
        }
    }

    Pool<Executor> m_pool;
};

}  // namespace

std::unique_ptr<UserStore> openUserStore(const std::string& url, int poolSize) {
    if (poolSize < 1) throw std::invalid_argument("user store pool size must be at least 1");
    if (url.starts_with("sqlite:")) {
        const std::string path = url.substr(7);
        if (path.empty()) throw std::invalid_argument("the sqlite: database URL names no file");
        return std::make_unique<SqlUserStore>(poolSize, [path] { return std::make_unique<SqliteExecutor>(path); });
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return std::make_unique<SqlUserStore>(poolSize, [url] { return std::make_unique<PostgresExecutor>(url); });
    throw std::invalid_argument("database URL must start with sqlite: or postgresql://");
}

}  // namespace vor::db
