// The user store over SQLite or PostgreSQL. The statements are few and small and the same on
// both databases, so the store is written once over a minimal executor of each: text values in,
// text values out, always bound as parameters. The executors run on the server's one connection
// layer (SqliteConnection.h, PostgresConnection.h), so the store's statements wait, are
// cancelled and fail as every call's do. Its tables live beside the module's and are created by
// the store when missing.
#include "appserver/db/UserStore.h"

#include "appserver/db/Database.h"
#include "appserver/db/Pool.h"
#include "appserver/db/PostgresConnection.h"
#include "appserver/db/SqliteConnection.h"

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
constexpr std::array<std::string_view, 7> kTables = {
    "CREATE TABLE IF NOT EXISTS VORUSUARIO (DSLOGIN VARCHAR(64) NOT NULL PRIMARY KEY,"
    " DSSENHAHASH VARCHAR(255) NOT NULL, IDATIVO CHAR(1) NOT NULL CHECK (IDATIVO = 'S' OR IDATIVO = 'N'))",
    "CREATE TABLE IF NOT EXISTS VORUSUARIOFILIAL (DSLOGIN VARCHAR(64) NOT NULL REFERENCES VORUSUARIO (DSLOGIN),"
    " CDFILIAL VARCHAR(4) NOT NULL, PRIMARY KEY (DSLOGIN, CDFILIAL))",
    // Tokens are kept as their hash only: a copy of the database opens no session.
    "CREATE TABLE IF NOT EXISTS VORSESSAO (DSTOKENHASH CHAR(64) NOT NULL PRIMARY KEY,"
    " DSLOGIN VARCHAR(64) NOT NULL REFERENCES VORUSUARIO (DSLOGIN), DTCRIACAO BIGINT NOT NULL,"
    " DTEXPIRA BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS VORSESSAO_USUARIO ON VORSESSAO (DSLOGIN)",
    // Sign-in attempts per login as typed (known or not) and client address: a lock-out holds
    // for the address that earned it, never for the login's user elsewhere.
    "CREATE TABLE IF NOT EXISTS VORTENTATIVAENTRADA (DSLOGIN VARCHAR(64) NOT NULL, DSENDERECO VARCHAR(64) NOT NULL,"
    " NRTENTATIVAS INTEGER NOT NULL, DTPRIMTENTATIVA BIGINT NOT NULL, DTBLOQUEIO BIGINT NOT NULL,"
    " PRIMARY KEY (DSLOGIN, DSENDERECO))",
    "CREATE INDEX IF NOT EXISTS VORTENTATIVAENTRADA_DATA ON VORTENTATIVAENTRADA (DTPRIMTENTATIVA)",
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
// Counts one attempt, atomically, before its password is checked, and returns its number in the
// window and until when the login is locked for the address. $1 login, $2 address, $3 now, $4
// start of the window (now - window). A lock that holds counts nothing; one that has passed, or
// a window that has, starts the count afresh.
constexpr std::string_view kCountAttempt =
    "INSERT INTO VORTENTATIVAENTRADA (DSLOGIN, DSENDERECO, NRTENTATIVAS, DTPRIMTENTATIVA, DTBLOQUEIO)"
    " VALUES ($1, $2, 1, CAST($3 AS BIGINT), 0)"
    " ON CONFLICT (DSLOGIN, DSENDERECO) DO UPDATE SET"
    " NRTENTATIVAS = CASE WHEN VORTENTATIVAENTRADA.DTBLOQUEIO > CAST($3 AS BIGINT) THEN VORTENTATIVAENTRADA.NRTENTATIVAS"
    " WHEN VORTENTATIVAENTRADA.DTBLOQUEIO > 0 OR VORTENTATIVAENTRADA.DTPRIMTENTATIVA <= CAST($4 AS BIGINT) THEN 1"
    " ELSE VORTENTATIVAENTRADA.NRTENTATIVAS + 1 END,"
    " DTPRIMTENTATIVA = CASE WHEN VORTENTATIVAENTRADA.DTBLOQUEIO > CAST($3 AS BIGINT) THEN VORTENTATIVAENTRADA.DTPRIMTENTATIVA"
    " WHEN VORTENTATIVAENTRADA.DTBLOQUEIO > 0 OR VORTENTATIVAENTRADA.DTPRIMTENTATIVA <= CAST($4 AS BIGINT)"
    " THEN CAST($3 AS BIGINT) ELSE VORTENTATIVAENTRADA.DTPRIMTENTATIVA END,"
    " DTBLOQUEIO = CASE WHEN VORTENTATIVAENTRADA.DTBLOQUEIO > CAST($3 AS BIGINT) THEN VORTENTATIVAENTRADA.DTBLOQUEIO"
    " ELSE 0 END"
    " RETURNING NRTENTATIVAS, DTBLOQUEIO";
// $1 login, $2 address, $3 locked until.
constexpr std::string_view kLockAddress =
    "UPDATE VORTENTATIVAENTRADA SET NRTENTATIVAS = 0, DTBLOQUEIO = CAST($3 AS BIGINT) WHERE DSLOGIN = $1 AND DSENDERECO = $2";
constexpr std::string_view kClearAttempts = "DELETE FROM VORTENTATIVAENTRADA WHERE DSLOGIN = $1 AND DSENDERECO = $2";
constexpr std::string_view kUnlockLogin = "DELETE FROM VORTENTATIVAENTRADA WHERE DSLOGIN = $1 RETURNING DSENDERECO";
// Rows whose window and lock have both passed: $1 start of the window, $2 now.
constexpr std::string_view kPurgeAttempts =
    "DELETE FROM VORTENTATIVAENTRADA WHERE DTPRIMTENTATIVA < CAST($1 AS BIGINT) AND DTBLOQUEIO < CAST($2 AS BIGINT)";
// Touches the sessions' table, so that a lock held on it shows in the health probe.
constexpr std::string_view kPing = "SELECT COUNT(*) FROM VORSESSAO WHERE DSTOKENHASH = ''";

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

class SqliteExecutor final : public Executor {
public:
    explicit SqliteExecutor(const std::string& path) : m_connection(path, kCacheKiB) {}

    Rows run(std::string_view sql, const std::vector<Value>& params) override {
        if (sql == "BEGIN") {
            // A deferred transaction that turns into a writer can fail at once with
            // SQLITE_BUSY; one that takes the write lock first waits its turn.
            m_connection.exec("BEGIN IMMEDIATE");
            return {};
        }
        detail::SqliteQuery q(m_connection, sqliteText(sql));
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            if (params[i]) q.bind(index, std::string_view(*params[i]));
            else q.bindNull(index);
        }
        Rows rows;
        while (q.next()) {
            Row row;
            for (int c = 0; c < q.columns(); ++c)
                row.push_back(q.isNull(c) ? std::nullopt : Value(std::string(q.text(c))));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void createTables() override {
        run("BEGIN", {});
        try {
            for (std::string_view sql : kTables) run(sql, {});
            run("COMMIT", {});
        } catch (...) {
            try {
                m_connection.exec("ROLLBACK");
            } catch (const DatabaseError&) {
            }
            throw;
        }
    }

private:
    static constexpr int kCacheKiB = 2 * 1024;  // a few small tables

    // The statement as SQLite writes it ($N as ?N), kept for the connection's statement cache,
    // which is keyed by the text's address.
    const std::string& sqliteText(std::string_view sql) {
        auto it = m_texts.find(sql.data());
        if (it != m_texts.end()) return it->second;
        std::string text(sql);
        for (char& c : text)
            if (c == '$') c = '?';
        return m_texts.emplace(sql.data(), std::move(text)).first->second;
    }

    detail::SqliteConnection m_connection;
    std::map<const char*, std::string> m_texts;  // keyed by the constant's address
};

// ---- PostgreSQL --------------------------------------------------------------------------------

class PostgresExecutor final : public Executor {
public:
    explicit PostgresExecutor(std::string conninfo) : m_connection(std::move(conninfo)) {}

    Rows run(std::string_view sql, const std::vector<Value>& params) override {
        if (sql == "BEGIN" || sql == "COMMIT" || sql == "ROLLBACK") {
            if (sql == "BEGIN") m_connection.ensureConnected();
            m_inTransaction = sql == "BEGIN";
            try {
                (void)m_connection.exec(sql);
            } catch (const detail::ConnectionLost&) {
                m_connection.disconnect();
                m_inTransaction = false;
                throw;
            }
            return {};
        }
        // A connection that was open before may have been dropped by a database restart since:
        // outside a transaction the statement is repeated once on a new one.
        const bool fresh = m_connection.ensureConnected();
        try {
            return rowsOf(m_connection.run(sql, params, true).get());
        } catch (const detail::ConnectionLost&) {
            m_connection.disconnect();
            if (fresh || m_inTransaction) {
                m_inTransaction = false;
                throw;
            }
        }
        if (const CallContext* call = currentCall()) call->check();
        m_connection.ensureConnected();
        return rowsOf(m_connection.run(sql, params, true).get());
    }

    void createTables() override {
        // Made by vorserver migrate as the owner, the tables are there for a server whose role
        // may not create any: it only looks.
        const Rows present = run(kPresentTables, {});
        if (!present.empty() && !present[0].empty() && toInteger(present[0][0]) == 5) return;
        run("BEGIN", {});
        try {
            // Instances that start together must not race to create the same tables.
            run(kCreateLock, {});
            for (std::string_view sql : kTables) run(sql, {});
            run("COMMIT", {});
        } catch (...) {
            if (m_connection.raw() && PQstatus(m_connection.raw()) == CONNECTION_OK) PQclear(PQexec(m_connection.raw(), "ROLLBACK"));
            m_inTransaction = false;
            throw;
        }
    }

private:
    static constexpr std::string_view kPresentTables =
        "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() AND table_name IN"
        " ('vorusuario', 'vorusuariofilial', 'vorsessao', 'vortentativaentrada', 'vorusuarioplano')";
    static constexpr std::string_view kCreateLock = "SELECT pg_advisory_xact_lock(220221)";

    static Rows rowsOf(const PGresult* r) {
        Rows rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            Row row;
            for (int c = 0; c < PQnfields(r); ++c)
                row.push_back(PQgetisnull(r, i, c) ? std::nullopt
                                                   : Value(std::string(PQgetvalue(r, i, c),
                                                                       static_cast<std::size_t>(PQgetlength(r, i, c)))));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    detail::PostgresConnection m_connection;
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
            e.run(kUnlockLogin, {login});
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

    Attempt countAttempt(const std::string& login, const std::string& address, std::int64_t now,
                         std::int64_t window) override {
        const Rows rows = m_pool.acquire()->run(kCountAttempt, {login, address, std::to_string(now), std::to_string(now - window)});
        if (rows.empty()) throw DatabaseError("unexpected value from the database");
        return Attempt{static_cast<int>(toInteger(rows.front()[0])), toInteger(rows.front()[1])};
    }

    void lockAddress(const std::string& login, const std::string& address, std::int64_t until) override {
        (void)m_pool.acquire()->run(kLockAddress, {login, address, std::to_string(until)});
    }

    void clearAttempts(const std::string& login, const std::string& address) override {
        (void)m_pool.acquire()->run(kClearAttempts, {login, address});
    }

    bool unlockLogin(const std::string& login) override { return !m_pool.acquire()->run(kUnlockLogin, {login}).empty(); }

    void purgeAttempts(std::int64_t now, std::int64_t window) override {
        (void)m_pool.acquire()->run(kPurgeAttempts, {std::to_string(now - window), std::to_string(now)});
    }

    void ping() override { (void)m_pool.acquire()->run(kPing, {}); }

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
