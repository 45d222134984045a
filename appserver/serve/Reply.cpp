/*
 * Builds answers as plain Reply values, which buildResponse then turns into the HTTP message. The
 * helpers layer on one another: jsonReply sets status and body, and the others adjust the kind,
 * the headers or the closing flag. Nothing here sends.
 */
#include "Reply.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vor::appserver::serve {

Reply jsonReply(http::status status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

Reply textReply(http::status status, std::string body) {
    Reply reply = jsonReply(status, std::move(body));
    reply.json = false;
    return reply;
}

Reply methodNotAllowed(std::string_view allow) {
    // "GET, POST" -> "only GET and POST are served"
    std::string verbs(allow);
    // Only the last comma becomes "and"; a single verb has none, so "GET" gives "only GET is
    // served".
    const auto last = verbs.rfind(", ");
    const bool several = last != std::string::npos;
    if (several) verbs.replace(last, 2, " and ");
    Reply reply = jsonReply(http::status::method_not_allowed,
                            R"({"error":"only )" + verbs + (several ? " are" : " is") + R"( served"})");
    reply.headers.emplace_back("Allow", std::string(allow));
    return reply;
}

Reply accessReply(HttpReply answer) {
    Reply reply = jsonReply(static_cast<http::status>(answer.status), std::move(answer.body));
    reply.headers = std::move(answer.headers);
    return reply;
}

namespace {
Reply rpcError(http::status status, std::string_view why, int retryAfterSeconds) {
    // Brace pairs that start with a string become JSON members, and ordered_json keeps them in the
    // order written.
    const nlohmann::ordered_json body = {
        {"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32000}, {"message", std::string(why)}}}};
    Reply reply = jsonReply(status, body.dump());
    reply.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds));
    return reply;
}
}  // namespace

Reply unavailableReply(std::string_view why) { return rpcError(http::status::service_unavailable, why, 1); }

Reply tooManyReply(std::string_view why, int retryAfterSeconds) {
    // At least 1, so that a wait of 0 does not invite an immediate retry.
    return rpcError(http::status::too_many_requests, why, std::max(1, retryAfterSeconds));
}

Reply closingReply(http::status status, std::string_view text) {
    Reply reply;
    reply.status = status;
    reply.body = std::string(text) + "\n";
    reply.json = false;
    reply.close = true;
    return reply;
}

Reply connectionRefused() {
    Reply reply = closingReply(http::status::service_unavailable, "the server is at its limit of connections");
    reply.headers.emplace_back("Retry-After", "1");
    return reply;
}

void buildResponse(Reply&& reply, unsigned version, bool keepAlive, http::response<http::string_body>& response) {
    response = {};
    // Set before the fixed fields, so a Server or Content-Type among the extra headers is
    // overwritten below. A name given twice keeps its last value.
    for (auto& [name, value] : reply.headers) response.set(name, value);
    response.result(reply.status);
    response.version(reply.close ? 11 : version);
    response.set(http::field::server, "vorserver");
    response.set(http::field::content_type, reply.json ? "application/json" : "text/plain");
    // Comes after version(), because how keep-alive is expressed in the Connection header depends
    // on the HTTP version.
    response.keep_alive(keepAlive && !reply.close);
    response.body() = std::move(reply.body);
    // Must follow the body, from whose size it sets Content-Length.
    response.prepare_payload();
}

}  // namespace vor::appserver::serve
