// Every answer the server sends is built here: the JSON answers of the routes, the refusals of
// the access check, the 405 of a method a route does not serve, and the plain-text answers after
// which a connection closes.
#pragma once

#include "appserver/Access.h"
#include "appserver/serve/Asio.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vor::appserver::serve {

struct Reply {
    http::status status = http::status::ok;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra ones: Allow, Retry-After, ...
    bool json = true;   // else text/plain
    bool close = false; // the connection cannot go on: the rest of the request is unread
};

// A JSON answer on a connection that may go on.
[[nodiscard]] Reply jsonReply(http::status status, std::string body);
// A plain-text answer on a connection that may go on (the metrics).
[[nodiscard]] Reply textReply(http::status status, std::string body);
// 405 for a method that the route does not serve; allow lists those it does ("GET, POST").
[[nodiscard]] Reply methodNotAllowed(std::string_view allow);
// What the access check answers (a refusal, or the sign-in's own answer), with its headers.
[[nodiscard]] Reply accessReply(HttpReply reply);
// 503 with Retry-After and a JSON-RPC error naming why: a request the server could not take on
// now (too many waiting) or could not finish in time.
[[nodiscard]] Reply unavailableReply(std::string_view why);
// 429 with Retry-After (seconds): one client asked too often.
[[nodiscard]] Reply tooManyReply(std::string_view why, int retryAfterSeconds);
// A plain-text answer after which the connection closes.
[[nodiscard]] Reply closingReply(http::status status, std::string_view text);
// 503 to a connection over the caps, with Retry-After, then closed.
[[nodiscard]] Reply connectionRefused();

// The status line and header fields of reply, as Beast's serializer writes those of the same
// message, into head (its earlier text replaced, its memory kept for the next answer); version
// is the request's (a closing answer is always HTTP/1.1), keepAlive whether the connection may
// go on when the reply allows it. The body follows as it is.
void writeHead(const Reply& reply, unsigned version, bool keepAlive, std::string& head);

}  // namespace vor::appserver::serve
