/*
 * Answers lookup calls in two steps, so that a bad request ends before the database is used.
 * prepareLookup decodes the body and maps its statement text to a db::Lookup value, or returns a
 * finished Answer. runLookup passes only that value to the database, never the client's text, and
 * turns the packet or exception into an Answer.
 */
#include "Lookups.h"

#include "appserver/db/Stats.h"
#include "wire/LookupStatements.h"

#include <exception>

namespace vor::appserver {

namespace {

Answer lookupError(const wire::Request& r, int code, std::string message) {
    return Answer{wire::encodeError(r.idJson, {code, std::move(message)}),
                  CallRecord{r.method, "error " + std::to_string(code), 0}};
}

// Unlike lookupError this reports a well-formed call that did not succeed; detail goes into the
// call record, not the response body.
Answer lookupFailed(const wire::Request& r, const std::string& message, std::string_view kind, std::string detail = {}) {
    return Answer{wire::encodeFailed(r.idJson, message, kind), CallRecord{r.method, "failed", 0, std::move(detail)}};
}

}  // namespace

std::string lookupObjectDescription() {
    // The names go in unescaped, so neither constant may hold a quote or backslash.
    return "{\"object\":\"" + std::string(kLookupObjectName) + "\",\"methods\":[\"" + std::string(kLookupMethod) + "\"]}";
}

std::optional<db::Lookup> knownStatement(std::string_view sql) noexcept {
    for (const wire::lookups::Statement& k : wire::lookups::kStatements)
        if (k.text == sql) return k.which;
    return std::nullopt;
}

std::variant<PreparedLookup, Answer> prepareLookup(std::string_view body, const wire::Limits& limits) {
    std::string idJson;
    auto decoded = wire::decodeRequest(body, idJson, limits);
    // No Request exists on this path, so the id comes from idJson and the record's method stays
    // empty.
    if (auto* error = std::get_if<wire::RpcError>(&decoded))
        return Answer{wire::encodeError(idJson, *error), CallRecord{{}, "error " + std::to_string(error->code), 0}};
    PreparedLookup lookup{std::move(std::get<wire::Request>(decoded))};
    const wire::Request& r = lookup.request;
    if (r.method != kLookupMethod)
        return lookupError(r, wire::rpc::kMethodNotFound, "no method " + r.method + " on " + std::string(kLookupObjectName));
    // The count is tested first, so params[0] is read only when it exists.
    if (r.params.size() != 1 || r.params[0].type != wire::ArgType::String)
        return lookupError(r, wire::rpc::kInvalidParams, std::string(kLookupMethod) + " takes one string argument, the statement");
    const auto which = knownStatement(r.params[0].text);
    // Anything else a desktop might send is refused without reaching the database: the server
    // is no general SQL gateway, whoever is at the other end.
    if (!which) return lookupFailed(r, "this server does not run that statement", wire::failure::kStatement);
    // Replaces the default Departments, which would otherwise run for every statement.
    lookup.which = *which;
    return lookup;
}

Answer runLookup(const PreparedLookup& lookup, db::Database& database) {
    const wire::Request& r = lookup.request;
    try {
        wire::Packet packet = database.lookup(lookup.which);
        const std::size_t rows = packet.rowCount();
        return Answer{wire::encodeOk(r.idJson, packet), CallRecord{r.method, "ok", rows}};
    } catch (const db::DatabaseError& e) {
        // Relaxed order is enough for a counter that guards no other data.
        db::g_databaseErrors.fetch_add(1, std::memory_order_relaxed);
        return lookupFailed(r, e.what(), failureKind(e), e.detail());
    } catch (...) {
        return lookupFailed(r, "internal error", wire::failure::kInternal);
    }
}

}  // namespace vor::appserver
