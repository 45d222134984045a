/*
 * Collects the facts a load run needs from two sources: code lists read straight from the SQLite
 * or PostgreSQL database, and today's date and each branch's operators asked of the running
 * server. Server calls go through post, which opens a connection for each request and adds the
 * process-wide authorization header once one is set. Where the server wants a session, signIn
 * comes first, its token is handed to useSession, and only then do the other calls follow.
 * Failures surface as std::runtime_error, and facts may be partly filled by then.
 */
#include "Facts.h"

#include "wire/Rpc.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <variant>

namespace vor::load {

namespace beast = bench::beast;
namespace http = bench::http;

namespace {

// Pairs a query with the list in DemoFacts that its first column fills. The pointer to member lets
// both database readers share one table, so a new lookup is one more row in kLookups.
struct Lookup {
    const char* sql;
    std::vector<std::string> DemoFacts::*codes;
};
constexpr Lookup kLookups[] = {
    {"SELECT CDCARGO FROM CARGO ORDER BY CDCARGO", &DemoFacts::jobTitles},
    {"SELECT CDEQUIPETRAB FROM EQUIPETRAB ORDER BY CDEQUIPETRAB", &DemoFacts::teams},
    {"SELECT CDDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO", &DemoFacts::departments},
};

// Appends to the lists without clearing them, so facts should come in with these lists empty.
// Read-only opening also means a wrong path fails instead of creating an empty database.
void readSqlite(const std::string& path, DemoFacts& facts) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // SQLite may hand out a handle even when opening fails, so it is owned before rc is checked;
    // closing a null handle does nothing.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path + ": " + sqlite3_errstr(rc));
    // Another process, such as the server, may hold a lock on the file; SQLite then retries for up
    // to 5 s before giving up.
    sqlite3_busy_timeout(db.get(), 5000);
    for (const Lookup& lookup : kLookups) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db.get(), lookup.sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("lookup failed: ") + sqlite3_errmsg(db.get()));
        // Finalized at the end of each pass, and so before db closes: sqlite3_close refuses while
        // a statement is still open.
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(stmt, &sqlite3_finalize);
        int step = 0;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
            (facts.*lookup.codes).emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        // The loop also stops on an error, and without this check a list cut short would pass for
        // a complete one.
        if (step != SQLITE_DONE) throw std::runtime_error(std::string("lookup failed: ") + sqlite3_errmsg(db.get()));
    }
}

void readPostgres(const std::string& url, DemoFacts& facts) {
    // The last argument 1 below makes libpq expand dbname, so the whole URL is accepted there. The
    // null entries end both arrays.
    const char* keys[] = {"dbname", "connect_timeout", nullptr};
    const char* values[] = {url.c_str(), "10", nullptr};
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdbParams(keys, values, 1), &PQfinish);
    // The message may name the host and user but never the password; the URL itself is not shown.
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(conn.get()));
    for (const Lookup& lookup : kLookups) {
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), lookup.sql), &PQclear);
        // Also covers a null result, for which PQresultStatus reports a fatal error.
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(std::string("lookup failed: ") + PQerrorMessage(conn.get()));
        for (int row = 0; row < PQntuples(result.get()); ++row)
            (facts.*lookup.codes).emplace_back(PQgetvalue(result.get(), row, 0));
    }
}

}  // namespace

void readLookups(const std::string& url, DemoFacts& facts) {
    if (url.rfind("sqlite:", 0) == 0) return readSqlite(url.substr(7), facts);
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return readPostgres(url, facts);
    throw std::runtime_error("a database URL is sqlite:PATH or postgresql://...");
}

namespace {
// One header value for the whole process, empty until useSession is called. No lock guards it, so
// set it before other threads read it.
std::string& bearer() {
    static std::string header;
    return header;
}

// Declared ahead because signIn and callOnce use it before its definition further down.
std::string post(const bench::tcp::endpoint& endpoint, const char* target, const std::string& body,
                 std::chrono::milliseconds timeout);
}  // namespace

void useSession(std::string token) { bearer() = "Bearer " + token; }
// Refers to the shared value itself, so a later useSession changes what the caller sees.
const std::string& authorization() { return bearer(); }

// Returns the token without putting it to use; the caller passes it to useSession. The value
// starts 9 characters after the mark found, the mark's own length, and runs to the next quote.
std::string signIn(const bench::tcp::endpoint& endpoint, const std::string& user, const std::string& password,
                   std::chrono::milliseconds timeout) {
    const std::string body = "{\"user\":\"" + user + "\",\"password\":\"" + password + "\"}";
    const std::string answer = post(endpoint, "/session", body, timeout);
    const auto at = answer.find("\"token\":\"");
    if (at == std::string::npos) throw std::runtime_error("the sign-in answer has no token");
    const auto start = at + 9;
    return answer.substr(start, answer.find('"', start) - start);
}

std::string callOnce(const bench::tcp::endpoint& endpoint, const std::string& body, std::chrono::milliseconds timeout) {
    return post(endpoint, "/VOR00220.rdmPlanilhaOcup", body, timeout);
}

namespace {
std::string post(const bench::tcp::endpoint& endpoint, const char* target, const std::string& body,
                 std::chrono::milliseconds timeout) {
    // The context serves this one request, and run returns once the chain below has ended. That is
    // why the handlers can hold references to locals.
    bench::net::io_context ioc;
    beast::tcp_stream stream(ioc);
    http::request<http::string_body> request{http::verb::post, target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    if (!bearer().empty()) request.set(http::field::authorization, bearer());
    request.body() = body;
    request.prepare_payload();
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    beast::error_code ec;
    // Set once, so connecting, writing and reading share one timeout. Beast applies it to
    // asynchronous operations only, hence the handlers in a function that blocks anyway.
    stream.expires_after(timeout);
    stream.async_connect(endpoint, [&](beast::error_code e) {
        // Assigns and tests: the first error stays in ec and no further step starts, which leaves
        // run nothing to wait for.
        if ((ec = e)) return;
        http::async_write(stream, request, [&](beast::error_code w, std::size_t) {
            if ((ec = w)) return;
            http::async_read(stream, buffer, response, [&](beast::error_code r, std::size_t) { ec = r; });
        });
    });
    ioc.run();
    if (ec) throw std::runtime_error("no answer from the server: " + ec.message());
    if (response.result() != http::status::ok)
        throw std::runtime_error("the server answered HTTP " + std::to_string(response.result_int()));
    return response.body();
}
}  // namespace

namespace {

// The id sent is also given to the decoder, to match the answer to its request. An answer that is
// neither a result nor a reported failure is read as an RpcError, and its message is thrown.
wire::Packet packetOf(const bench::tcp::endpoint& endpoint, std::int64_t id, const char* method,
                      const std::vector<wire::Argument>& params, std::chrono::milliseconds timeout) {
    const wire::Response response = wire::decodeResponse(callOnce(endpoint, wire::encodeRequest(id, method, params), timeout), id);
    if (const auto* ok = std::get_if<wire::OkResult>(&response)) return ok->packet;
    if (const auto* failed = std::get_if<wire::FailedResult>(&response))
        throw std::runtime_error(std::string(method) + " failed: " + failed->message);
    throw std::runtime_error(std::string(method) + ": " + std::get<wire::RpcError>(response).message);
}

}  // namespace

void readServerFacts(const bench::tcp::endpoint& endpoint, const std::vector<std::string>& branches,
                     std::chrono::milliseconds timeout, DemoFacts& facts) {
    const wire::Packet clock = packetOf(endpoint, 1, "GetHoraServidor", {}, timeout);
    if (clock.rowCount() != 1 || clock.fieldIndex("SYSDATE") < 0)
        throw std::runtime_error("GetHoraServidor: not one row with SYSDATE");
    // Drops the time of day: 45361.73 becomes 45361, midnight of the server's day, so the date
    // does not depend on this machine's clock.
    facts.today = std::trunc(clock.number(0, static_cast<std::size_t>(clock.fieldIndex("SYSDATE"))));
    for (const std::string& code : branches) {
        // The same id serves each branch, as every call has its own connection and is answered
        // before the next begins.
        const wire::Packet resp = packetOf(endpoint, 2, "GetResp", {wire::Argument::string(code)}, timeout);
        const int column = resp.fieldIndex("CDOPERADOR");
        if (column < 0) throw std::runtime_error("GetResp: no CDOPERADOR");
        DemoFacts::Branch branch{code, {}};
        for (std::size_t row = 0; row < resp.rowCount(); ++row)
            branch.operators.emplace_back(resp.text(row, static_cast<std::size_t>(column)));
        // Branches without operators are left out, so users of facts.branches can pick an operator
        // from any entry added here.
        if (!branch.operators.empty()) facts.branches.push_back(std::move(branch));
    }
    if (facts.branches.empty()) throw std::runtime_error("no branch has a responsible operator");
}

}  // namespace vor::load
