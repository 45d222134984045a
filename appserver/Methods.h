// The remote data module's methods: their table, the check of a call against it and the calls
// into the database. Free of any network code, so a call can be answered (and tested) from a
// body alone.
#pragma once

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

// The method table is the one the client checks its calls against (wire/MethodTable.h). The
// server reads every argument as input and does not check the by-reference flags.
using wire::findMethod;
using wire::kObjectName;
using wire::methodTable;
using wire::MethodSpec;
using wire::ParamSpec;

// The body of GET /VOR00220.rdmPlanilhaOcup: {"object":...,"methods":[names]}.
[[nodiscard]] std::string objectDescription();

// What a log line says about one call: never argument values, never data.
struct CallRecord {
    std::string method;     // as requested; empty when the request could not be read
    std::string outcome;    // "ok", "failed" or "error -326xx"
    std::size_t rows = 0;
};

struct Answer {
    std::string body;  // the JSON-RPC response; the HTTP status is 200 for every answer
    CallRecord record;
};

// A request that passed every check and now needs the database. Its arguments have the kinds
// that the method declares (bare values have been given the declared kind).
struct PreparedCall {
    wire::Request request;
    const MethodSpec* method = nullptr;
};

// Decodes and checks a body against the method table, without touching the database. Returns
// the answer at once for a request that is bad (-32700, -32600, -32601, -32602), else the call.
[[nodiscard]] std::variant<PreparedCall, Answer> prepareCall(std::string_view body, const wire::Limits& limits);

// The same check against the method table of another server object, called objectName. With
// numbersAreDates, every number argument must also be a date this server handles (-32602).
[[nodiscard]] std::variant<PreparedCall, Answer> prepareCallFor(std::string_view body, const wire::Limits& limits,
                                                              const std::vector<MethodSpec>& table,
                                                              std::string_view objectName, bool numbersAreDates);

// The answer of a prepared call whose packet select gives. Never throws: DatabaseError and
// SelectionError become a failed result with their message, any other exception a failed
// result "internal error".
[[nodiscard]] Answer answerWith(const PreparedCall& call, const std::function<wire::Packet()>& select);

// Runs a prepared call on the database. Blocks for as long as the query takes. Never throws:
// DatabaseError and SelectionError become a failed result with their message, any other
// exception a failed result "internal error" that tells the client nothing more.
[[nodiscard]] Answer runCall(const PreparedCall& call, db::Database& database);

// prepareCall and runCall in one, for callers that may block.
[[nodiscard]] Answer answerCall(std::string_view body, db::Database& database, const wire::Limits& limits);

}  // namespace vor::appserver
