// The PostgreSQL side of the server's one connection layer: a libpq connection that every
// statement of the backend and of the user store runs on. Opening waits no longer than the
// current call has left, a statement of a call that is cancelled or past its deadline is
// cancelled in the server too (a cancel request), and failures carry libpq's own words as
// their detail for the log. A connection that the server dropped is opened again by the next
// statement that needs it.
#pragma once

#include "appserver/db/CallContext.h"
#include "appserver/db/Database.h"
#include "appserver/db/Pool.h"
#include "appserver/db/PostgresSql.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace vor::db::detail {

// The connection is gone; the call may be repeated on a new one.
class ConnectionLost : public DatabaseError {
public:
    explicit ConnectionLost(std::string detail) : DatabaseError("database unavailable", std::move(detail)) {}
};

// libpq's messages end with a newline and may span lines; the log wants one line.
inline std::string oneLine(const char* text) {
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    for (char& c : out)
        if (c == '\n' || c == '\t') c = ' ';
    return out;
}

// The SQLSTATE of a statement cancelled by a cancel request or by statement_timeout.
inline constexpr std::string_view kQueryCanceled = "57014";

struct ResultDeleter {
    void operator()(PGresult* r) const noexcept { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

inline void ignoreNotice(void*, const char*) {}

// One statement parameter as text; nullopt is SQL NULL.
using Param = std::optional<std::string>;

class PostgresConnection {
public:
    // readOnly: every transaction of the session is read-only, whatever the role may do.
    explicit PostgresConnection(std::string conninfo, bool readOnly = false)
        : m_conninfo(std::move(conninfo)), m_readOnly(readOnly) {}
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;
    ~PostgresConnection() { disconnect(); }

    // Opens the connection when it is not open. Returns true when it opened it now. Throws
    // DatabaseError when the server cannot be reached.
    bool ensureConnected() {
        if (m_conn && PQstatus(m_conn) == CONNECTION_OK) return false;
        disconnect();
        // Keywords before dbname are defaults that the URL may override.
        const char* keys[] = {"connect_timeout", "application_name", "client_encoding", "options", "dbname", nullptr};
        // Opening cannot be interrupted: within a call it waits no longer than the call has left
        // (libpq's least is 2 s), outside one 5 s.
        long long seconds = 5;
        if (const CallContext* call = currentCall()) {
            call->check();
            const auto left = std::chrono::ceil<std::chrono::seconds>(call->deadline() - CallContext::Clock::now());
            seconds = std::clamp<long long>(left.count(), 2, 5);
        }
        const std::string timeout = std::to_string(seconds);
        const char* values[] = {timeout.c_str(), "vorserver", "UTF8", m_readOnly ? "-c default_transaction_read_only=on" : "",
                                m_conninfo.c_str(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 1);
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            std::string detail = m_conn ? oneLine(PQerrorMessage(m_conn)) : std::string("out of memory");
            disconnect();
            throw DatabaseError("database unavailable", std::move(detail));
        }
        PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
        Result r(PQexec(m_conn, std::string(postgres_sql::kSessionSettings).c_str()));
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            std::string detail = oneLine(PQerrorMessage(m_conn));
            disconnect();
            throw DatabaseError("database unavailable", std::move(detail));
        }
        m_cancel = PQgetCancel(m_conn);
        return true;
    }

    void disconnect() noexcept {
        if (m_cancel) PQfreeCancel(m_cancel);
        m_cancel = nullptr;
        if (m_conn) PQfinish(m_conn);
        m_conn = nullptr;
        m_prepared.clear();
    }

    // Runs one of the constant statements (of PostgresSql.h, or the user store's) with text
    // parameters, preparing it on this connection first when needed. Results come in binary
    // form unless text is asked for: no date or number is printed by the server to be parsed
    // again here. Throws ConnectionLost when the connection broke, CallCancelled when the call's
    // deadline or cancellation ended it, DatabaseError for any other failure.
    Result run(std::string_view sql, const std::vector<Param>& params, bool textResults = false) {
        assert(m_conn);
        const std::string& name = prepared(sql);
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
        Result r = interruptible([&] {
            return PQexecPrepared(m_conn, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                  nullptr, textResults ? 0 : 1);
        });
        check(r.get());
        return r;
    }

    // Runs one blocking libpq call so that the current call's cancellation reaches the database
    // server as a cancel request: the statement, or its wait for a lock, ends there. Within a call
    // that must already stop, nothing is sent.
    template <class Send>
    Result interruptible(Send send) {
        return interruptibleWork([&] { return Result(send()); });
    }

    // Runs several constant statements in one round trip (the simple query protocol): one
    // result each, in text form. Throws as run for the first that failed, after reading them
    // all, so the connection is ready for the next statement.
    std::vector<Result> execMany(std::string_view sql) {
        assert(m_conn);
        const std::string text(sql);
        std::vector<Result> results = interruptibleWork([&] {
            std::vector<Result> out;
            if (PQsendQuery(m_conn, text.c_str()) != 1) return out;
            while (PGresult* r = PQgetResult(m_conn)) out.emplace_back(r);
            return out;
        });
        try {
            if (results.empty()) check(nullptr);
            for (const Result& r : results) check(r.get());
        } catch (const DatabaseError&) {
            // A statement that failed skips the rest of the text, its COMMIT too: the session
            // would stay in the failed transaction, and every later statement of this pooled
            // connection would fail with it.
            if (PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
                (void)Result(PQexec(m_conn, "ROLLBACK"));
            throw;
        }
        return results;
    }

    // Runs a constant statement without parameters and without preparing it.
    Result exec(std::string_view sql) {
        assert(m_conn);
        const std::string text(sql);
        Result r(PQexec(m_conn, text.c_str()));
        check(r.get());
        return r;
    }

    [[nodiscard]] PGconn* raw() const noexcept { return m_conn; }

    // Throws for a result that is not a success: CallCancelled for a statement that the call's
    // cancellation or deadline ended, ConnectionLost, or DatabaseError.
    void check(const PGresult* r) const {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN) return;
        if (PQstatus(m_conn) != CONNECTION_OK) throw ConnectionLost(oneLine(PQerrorMessage(m_conn)));
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        std::string detail = oneLine(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn));
        if (state && state == kQueryCanceled) {
            if (const CallContext* call = currentCall()) {
                call->check();
                // Cancelled without a reason of this call's (the server's statement_timeout):
                // still the call's time that ran out.
                throw CallCancelled(CancelReason::Deadline, call->message(CancelReason::Deadline));
            }
        }
        throw DatabaseError(state ? std::string("query failed (SQLSTATE ") + state + ")" : "query failed",
                            std::move(detail));
    }

private:
    template <class Work>
    std::invoke_result_t<Work&> interruptibleWork(Work work) {
        CallContext* call = currentCall();
        if (call == nullptr || m_cancel == nullptr) return work();
        PGcancel* cancel = m_cancel;
        CallContext::Interruption interruption(*call, [cancel] {
            char error[256];
            (void)PQcancel(cancel, error, sizeof error);
        });
        call->check();
        return work();
    }

    const std::string& prepared(std::string_view sql) {
        auto it = m_prepared.find(sql.data());
        if (it != m_prepared.end()) return it->second;
        std::string name = "vor" + std::to_string(m_prepared.size() + 1);
        const std::string text(sql);
        Result r = interruptible([&] { return PQprepare(m_conn, name.c_str(), text.c_str(), 0, nullptr); });
        check(r.get());
        return m_prepared.emplace(sql.data(), std::move(name)).first->second;
    }

    std::string m_conninfo;
    bool m_readOnly = false;
    PGconn* m_conn = nullptr;
    PGcancel* m_cancel = nullptr;  // for cancel requests from other threads
    std::unordered_map<const char*, std::string> m_prepared;  // keyed by the constant's address
};

// Runs a statement on a connection of pool. A connection that was open before may have been
// dropped by the server since; then the statement is repeated once on a new connection, so
// the first statement after a database restart succeeds. Throws as PostgresConnection::run.
[[nodiscard]] inline Result runPooled(Pool<PostgresConnection>& pool, std::string_view sql,
                                      const std::vector<Param>& params, bool textResults = false) {
    auto c = pool.acquire();
    const bool fresh = c->ensureConnected();
    try {
        return c->run(sql, params, textResults);
    } catch (const ConnectionLost&) {
        c->disconnect();
        if (fresh) throw;
    }
    if (const CallContext* call = currentCall()) call->check();
    c->ensureConnected();
    try {
        return c->run(sql, params, textResults);
    } catch (const ConnectionLost&) {
        c->disconnect();
        throw;
    }
}

}  // namespace vor::db::detail
