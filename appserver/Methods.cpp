#include "Methods.h"

#include "appserver/db/Stats.h"

#include "appserver/db/CallContext.h"
#include "wire/DateTime.h"

#include <cassert>
#include <cmath>
#include <exception>

namespace vor::appserver {

using wire::ArgType;
using wire::Argument;
using wire::Packet;
using wire::RpcError;

std::string objectDescription(const ServerObject& object) {
    std::string out = "{\"object\":\"";
    out += object.name;
    out += "\",\"methods\":[";
    for (const MethodSpec& m : object.methods()) {
        if (out.back() != '[') out += ',';
        out += '"';
        out += m.name;
        out += '"';
    }
    out += "]}";
    return out;
}

namespace {

// ---- answers, one helper per kind ------------------------------------------------------------

Answer errorAnswer(const std::string& idJson, std::string method, const RpcError& error) {
    return Answer{wire::encodeError(idJson, error), CallRecord{std::move(method), "error " + std::to_string(error.code), 0}};
}

Answer methodNotFound(const wire::Request& r, const ServerObject& object) {
    return errorAnswer(r.idJson, r.method, {wire::rpc::kMethodNotFound, "no method " + r.method + " on " + std::string(object.name)});
}

Answer wrongCount(const wire::Request& r, const MethodSpec& m) {
    return errorAnswer(r.idJson, r.method,
                       {wire::rpc::kInvalidParams, r.method + " takes " + std::to_string(m.params.size()) +
                                                       " arguments, not " + std::to_string(r.params.size())});
}

Answer wrongKind(const wire::Request& r, std::size_t position, ArgType expected) {
    return errorAnswer(r.idJson, r.method,
                       {wire::rpc::kInvalidParams, "argument " + std::to_string(position + 1) + " of " + r.method +
                                                       " must be of type " + std::string(wire::argTypeName(expected))});
}

Answer badDate(const wire::Request& r, std::size_t position) {
    return errorAnswer(r.idJson, r.method,
                       {wire::rpc::kInvalidParams,
                        "argument " + std::to_string(position + 1) + " of " + r.method + " is no date this server handles"});
}

Answer failedAnswer(const wire::Request& r, const std::string& message, std::string_view kind, std::string detail = {}) {
    return Answer{wire::encodeFailed(r.idJson, message, kind), CallRecord{r.method, "failed", 0, std::move(detail)}};
}

Answer nulInText(const wire::Request& r, std::size_t position) {
    return errorAnswer(r.idJson, r.method,
                       {wire::rpc::kInvalidParams,
                        "argument " + std::to_string(position + 1) + " of " + r.method + " contains a NUL character"});
}

Answer tooManyCodes(const wire::Request& r, std::string_view what, std::size_t limit) {
    return failedAnswer(r,
                        "the " + std::string(what) + " selection holds more than " + std::to_string(limit) +
                            " codes, the most this server takes",
                        wire::failure::kArguments);
}

// The codes in a code list, counted without parsing it: separators outside quotes, plus one.
// A doubled quote inside a code flips the state twice and so counts nothing.
std::size_t codeCount(std::string_view list) {
    if (list.empty()) return 0;
    std::size_t count = 1;
    bool quoted = false;
    for (char c : list) {
        if (c == '\'') quoted = !quoted;
        else if (c == ',' && !quoted) ++count;
    }
    return count;
}

// The arguments of the filter methods that are code lists, by position, and what they select.
struct SelectionArgument {
    std::size_t position;
    std::string_view what;
};
constexpr SelectionArgument kSelections[] = {{1, "job-title"}, {2, "team"}, {3, "department"}};

bool takesSelections(std::string_view method) { return method == "GetRespFiltroVor" || method == "GetRespFiltroKal"; }

Answer okAnswer(const wire::Request& r, const Packet& packet) {
    return Answer{wire::encodeOk(r.idJson, packet), CallRecord{r.method, "ok", packet.rowCount()}};
}

// ---- the calls ---------------------------------------------------------------------------------

const std::string& text(const PreparedCall& c, std::size_t i) { return c.request.params[i].text; }
double number(const PreparedCall& c, std::size_t i) { return c.request.params[i].number; }
db::Situations situations(const PreparedCall& c, std::size_t first) {
    return {text(c, first), text(c, first + 1), text(c, first + 2), text(c, first + 3)};
}

Packet dispatch(const PreparedCall& c, db::Database& d) {
    const std::string_view name = c.method->name;
    if (name == "GetHoraServidor") return d.horaServidor();
    if (name == "GetResp") return d.resp(text(c, 0));
    if (name == "GetAtividade") return d.atividade(text(c, 0), text(c, 1), situations(c, 2), number(c, 6), number(c, 7));
    if (name == "GetDiasAtividade") return d.diasAtividade(text(c, 0), text(c, 1), number(c, 2), number(c, 3));
    if (name == "GetAtiviGeral") return d.ativiGeral(text(c, 0), text(c, 1), situations(c, 2));
    if (name == "GetRespFiltroVor")
        return d.respFiltro(text(c, 0), text(c, 1), text(c, 2), text(c, 3), db::TeamMatch::OperatorTeam);
    if (name == "GetRespFiltroKal")
        return d.respFiltro(text(c, 0), text(c, 1), text(c, 2), text(c, 3), db::TeamMatch::Membership);
    assert(false && "every method of the table is dispatched");
    throw std::logic_error("method without a handler");
}

}  // namespace

const ServerObject& occupancyObject() {
    static const ServerObject object{kObjectName, &methodTable, &dispatch};
    return object;
}

std::variant<PreparedCall, Answer> prepareCall(std::string_view body, const wire::Limits& limits, std::size_t maxCodes) {
    return prepareCall(occupancyObject(), body, limits, maxCodes);
}

std::variant<PreparedCall, Answer> prepareCall(const ServerObject& object, std::string_view body,
                                               const wire::Limits& limits, std::size_t maxCodes) {
    std::string idJson;
    auto decoded = wire::decodeRequest(body, idJson, limits);
    if (auto* error = std::get_if<RpcError>(&decoded)) return errorAnswer(idJson, {}, *error);
    PreparedCall call{std::move(std::get<wire::Request>(decoded)), nullptr, &object};
    wire::Request& r = call.request;

    for (const MethodSpec& m : object.methods())
        if (m.name == r.method) call.method = &m;
    if (call.method == nullptr) return methodNotFound(r, object);
    const auto& params = call.method->params;
    if (r.params.size() != params.size()) return wrongCount(r, *call.method);
    for (std::size_t i = 0; i < params.size(); ++i) {
        Argument& a = r.params[i];
        const ArgType expected = params[i].type;
        const bool expectsNumber = expected != ArgType::String;
        const bool isNumber = a.type != ArgType::String;
        // A bare value takes the declared kind when it is of the right sort (text or number); a
        // typed one must name the declared kind exactly: a double where a date-time is declared
        // is a client that disagrees with this table, so it is refused rather than guessed at.
        if (a.typed ? a.type != expected : isNumber != expectsNumber) return wrongKind(r, i, expected);
        a.type = expected;
        // Every number these methods take is a date; one that no date conversion can hold would
        // only fail later, deeper down, with a less useful message.
        const bool isDate = expected == ArgType::DateTime || object.numbersAreDates;
        if (expectsNumber && isDate && !wire::isSupportedOleDate(a.number)) return badDate(r, i);
        if (expectsNumber && !std::isfinite(a.number)) return badDate(r, i);
        // SQLite ends a text at a NUL where PostgreSQL refuses it: no meaning either database
        // agrees on, and no code of this system holds one.
        if (!expectsNumber && a.text.find('\0') != std::string::npos) return nulInText(r, i);
    }
    if (takesSelections(r.method)) {
        for (const SelectionArgument& s : kSelections)
            if (codeCount(r.params[s.position].text) > maxCodes) return tooManyCodes(r, s.what, maxCodes);
    }
    return call;
}

bool needsDatabase(const MethodSpec& method) { return std::string_view(method.name) != "GetHoraServidor"; }

namespace {

// The failure kind a client is given for a call ended for reason while it ran.
std::string_view failureKind(db::CancelReason reason) noexcept {
    switch (reason) {
        case db::CancelReason::Deadline: return wire::failure::kTimeout;
        case db::CancelReason::ClientGone: return wire::failure::kClientGone;
        case db::CancelReason::Stopping: return wire::failure::kStopping;
        case db::CancelReason::None: break;
    }
    return wire::failure::kInternal;
}

}  // namespace

std::string_view failureKind(const db::DatabaseError& error) noexcept {
    if (dynamic_cast<const db::NoConnectionInTime*>(&error) != nullptr) return wire::failure::kBusy;
    if (const auto* cancelled = dynamic_cast<const db::CallCancelled*>(&error)) return failureKind(cancelled->reason());
    const std::string_view message = error.what();
    if (message == "database unavailable") return wire::failure::kUnavailable;
    if (message == "database busy") return wire::failure::kBusy;
    return wire::failure::kDatabase;
}

Answer failedCall(const wire::Request& request, const std::string& message, std::string_view kind, std::string detail) {
    return failedAnswer(request, message, kind, std::move(detail));
}

Answer endedCall(const wire::Request& request, db::CancelReason reason, const std::string& why) {
    // Its deadline passed before a thread was free to start it: the server is busy with others.
    const std::string_view kind = reason == db::CancelReason::Deadline ? wire::failure::kBusy : failureKind(reason);
    return failedAnswer(request, why, kind, why);
}

Answer runCall(const PreparedCall& call, db::Database& database) {
    assert(call.method != nullptr && call.object != nullptr);
    try {
        return okAnswer(call.request, call.object->dispatch(call, database));
    } catch (const db::CallCancelled& e) {
        return failedAnswer(call.request, e.what(), failureKind(e), e.what());
    } catch (const db::DatabaseError& e) {
        db::g_databaseErrors.fetch_add(1, std::memory_order_relaxed);
        return failedAnswer(call.request, e.what(), failureKind(e), e.detail());
    } catch (const db::Refusal& e) {
        return failedAnswer(call.request, e.what(), {});
    } catch (const db::SelectionError& e) {
        return failedAnswer(call.request, e.what(), wire::failure::kArguments);
    } catch (const std::exception& e) {
        // Whatever else went wrong may carry SQL or data in its text: the client learns nothing of it.
        return failedAnswer(call.request, "internal error", wire::failure::kInternal, e.what());
    } catch (...) {
        return failedAnswer(call.request, "internal error", wire::failure::kInternal);
    }
}

Answer answerCall(std::string_view body, db::Database& database, const wire::Limits& limits) {
    auto prepared = prepareCall(body, limits);
    if (auto* answer = std::get_if<Answer>(&prepared)) return std::move(*answer);
    return runCall(std::get<PreparedCall>(prepared), database);
}

}  // namespace vor::appserver
