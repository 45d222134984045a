// The remote data module's methods: their table, the check of a call against it and the calls
// into the database. Free of any network code, so a call can be answered (and tested) from a
// body alone.
#pragma once

#include "appserver/Access.h"
#include "appserver/db/CallContext.h"
#include "appserver/db/Database.h"
#include "wire/MethodTable.h"
#include "wire/Rpc.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vor::appserver {

// The method table is the one the client builds its calls from (wire/MethodTable.h). The
// server reads every argument as input and does not check the by-reference flags.
using wire::findMethod;
using wire::kObjectName;
using wire::methodTable;
using wire::MethodSpec;
using wire::ParamSpec;

struct PreparedCall;

// A server object that the server serves under its name as a path: its method table and how a
// checked call of one of its methods runs on the database. dispatch may throw DatabaseError or
// SelectionError (a failed result with its message); every call of the object passes through
// runCall, the one place where a check can stand in front of all of them.
struct ServerObject {
    std::string_view name;
    const std::vector<MethodSpec>& (*methods)();
    wire::Packet (*dispatch)(const PreparedCall& call, db::Database& database);
    // Whether every number the object's methods take is a date (checked as one before the call);
    // otherwise only a date-time argument is, and a plain double need only be finite.
    bool numbersAreDates = true;
};

// The occupancy screen's object, "VOR00220.rdmPlanilhaOcup".
[[nodiscard]] const ServerObject& occupancyObject();
// Every object the server serves (ServerObjects.cpp), and the one called name or nullptr.
[[nodiscard]] const std::vector<const ServerObject*>& serverObjects();
[[nodiscard]] const ServerObject* findServerObject(std::string_view name) noexcept;

// The body of GET /NAME: {"object":NAME,"methods":[names]}.
[[nodiscard]] std::string objectDescription(const ServerObject& object = occupancyObject());

// What a log line says about one call: never argument values, never data.
struct CallRecord {
    std::string method;     // as requested (escaped when logged); empty when the request could not be read
    std::string outcome;    // "ok", "failed" or "error -326xx"
    std::size_t rows = 0;
    std::string detail;     // why a call failed, for the server's log only (the database's own words)
};

// Codes that one selection of the filter methods may hold: a few thousand covers every real
// department, team and job-title list; more is refused before the database is asked.
constexpr std::size_t kDefaultMaxCodes = 5000;

struct Answer {
    std::string body;  // the JSON-RPC response; the HTTP status is 200 for every answer
    CallRecord record;
};

// A request that passed every check and now needs the database. Its arguments have the kinds
// that the method declares (bare values have been given the declared kind).
struct PreparedCall {
    wire::Request request;
    const MethodSpec* method = nullptr;
    const ServerObject* object = nullptr;
    // Who calls, as the access check found; null for a call answered without a sign-in (a
    // test's own). A method that writes refuses a call without one.
    CallerPtr caller;
};

// Decodes and checks a body against the method table, without touching the database. Returns
// the answer at once for a request that is bad (-32700, -32600, -32601, -32602; a text argument
// with a NUL character is -32602), for a selection of more than maxCodes codes (a failed result
// naming the limit), else the call.
[[nodiscard]] std::variant<PreparedCall, Answer> prepareCall(const ServerObject& object, std::string_view body,
                                                             const wire::Limits& limits,
                                                             std::size_t maxCodes = kDefaultMaxCodes);
// The same for the occupancy screen's object.
[[nodiscard]] std::variant<PreparedCall, Answer> prepareCall(std::string_view body, const wire::Limits& limits,
                                                             std::size_t maxCodes = kDefaultMaxCodes);

// Whether the method reads the database; one that does not can be answered at once, whatever the
// database is doing.
[[nodiscard]] bool needsDatabase(const MethodSpec& method);

// The failed result of a call that was not run or did not finish: message says why for the
// program at the other end, kind (wire/Rpc.h's failure::) what its user should be told.
[[nodiscard]] Answer failedCall(const wire::Request& request, const std::string& message, std::string_view kind,
                                std::string detail = {});
// The failed result of a call ended for reason before it ran, with the text CallContext::message
// gave; one whose deadline passed before it started tells its client the server is busy.
[[nodiscard]] Answer endedCall(const wire::Request& request, db::CancelReason reason, const std::string& why);

// What a client is told about a database failure (failure::): the database cannot be reached,
// is busy (no connection came free in time), or failed the statement; a cancelled call's kind
// follows its reason.
[[nodiscard]] std::string_view failureKind(const db::DatabaseError& error) noexcept;

// Runs a prepared call on the database. Blocks for as long as the query takes. Never throws:
// DatabaseError and SelectionError become a failed result with their message, any other
// exception a failed result "internal error" that tells the client nothing more.
[[nodiscard]] Answer runCall(const PreparedCall& call, db::Database& database);

// prepareCall and runCall in one, for callers that may block.
[[nodiscard]] Answer answerCall(std::string_view body, db::Database& database, const wire::Limits& limits);

}  // namespace vor::appserver
