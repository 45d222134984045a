/*
 * Builds replies as plain values and turns a reply's status and fields into the text of an HTTP
 * head. The builders start from jsonReply or closingReply and adjust status, headers and flags;
 * none of them touches a socket. Session::send passes the finished reply to writeHead, then sends
 * the body after the head. The json and close flags set by a builder decide the Content-Type and
 * Connection fields there, so a builder need not add those fields itself.
 */
#include "Reply.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <cstdio>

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
    // Only the last comma becomes "and": "GET, HEAD, POST" gives "GET, HEAD and POST are served",
    // while a lone "GET" has no separator and gives "only GET is served".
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
    // The id is null because no request id reaches this function. The ordered type keeps the
    // members as listed, and dump throws if why is not valid UTF-8.
    const nlohmann::ordered_json body = {
        {"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32000}, {"message", std::string(why)}}}};
    Reply reply = jsonReply(status, body.dump());
    reply.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds));
    return reply;
}
}  // namespace

Reply unavailableReply(std::string_view why) { return rpcError(http::status::service_unavailable, why, 1); }

Reply tooManyReply(std::string_view why, int retryAfterSeconds) {
    // A wait of 0 or less is raised to 1, so the client is never told to retry at once.
    return rpcError(http::status::too_many_requests, why, std::max(1, retryAfterSeconds));
}

Reply closingReply(http::status status, std::string_view text) {
    Reply reply;
    reply.status = status;
    // The newline is part of the body and so counts in Content-Length.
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

void writeHead(const Reply& reply, unsigned version, bool keepAlive, std::string& head) {
    const bool close = reply.close || !keepAlive;
    // A closing answer can go out before any request was parsed, as connectionRefused does, so the
    // version passed in is not relied on. With 11 the Connection test below also writes "close".
    if (reply.close) version = 11;
    head.clear();
    head += "HTTP/";
    // The version is major times ten plus minor: 11 is written as 1.1, 10 as 1.0.
    head += static_cast<char>('0' + version / 10 % 10);
    head += '.';
    head += static_cast<char>('0' + version % 10);
    head += ' ';
    const auto code = static_cast<unsigned>(reply.status);
    head += static_cast<char>('0' + code / 100 % 10);
    head += static_cast<char>('0' + code / 10 % 10);
    head += static_cast<char>('0' + code % 10);
    head += ' ';
    const auto reason = http::obsolete_reason(reply.status);
    head.append(reason.data(), reason.size());
    head += "\r\n";
    const auto field = [&head](std::string_view name, std::string_view value) {
        head += name;
        head += ": ";
        head += value;
        head += "\r\n";
    };
    // A name given twice is set twice: the later value stands, in the later place.
    for (std::size_t i = 0; i < reply.headers.size(); ++i) {
        // Named, not a structured binding: clang 14, which builds the fuzz targets, cannot capture
        // a binding in a lambda.
        const auto& name = reply.headers[i].first;
        const auto& value = reply.headers[i].second;
        // These four fields are written below from the reply itself, so a builder must not put
        // them in headers.
        assert(!beast::iequals(name, "Server") && !beast::iequals(name, "Content-Type") &&
               !beast::iequals(name, "Connection") && !beast::iequals(name, "Content-Length"));
        // Only later entries are searched, ignoring case, so the last of several equal names finds
        // none and is the one written.
        const bool setAgain = std::any_of(reply.headers.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                          reply.headers.end(),
                                          [&](const auto& later) { return beast::iequals(later.first, name); });
        if (!setAgain) field(name, value);
    }
    field("Server", "vorserver");
    field("Content-Type", reply.json ? "application/json" : "text/plain");
    // HTTP/1.1 goes on unless told otherwise; HTTP/1.0 closes unless told otherwise.
    if (version < 11 && !close) field("Connection", "keep-alive");
    else if (version >= 11 && close) field("Connection", "close");
    char length[24];
    // 24 characters hold the 20 digits of the largest 64-bit size and the terminator, which n
    // leaves out.
    const int n = std::snprintf(length, sizeof length, "%zu", reply.body.size());
    field("Content-Length", std::string_view(length, static_cast<std::size_t>(n)));
    head += "\r\n";
}

}  // namespace vor::appserver::serve
