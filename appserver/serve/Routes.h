// The server's routes: each path it serves and what it does for each HTTP method. A new route is
// one entry in the table (Routes.cpp) and its handler functions, each route in a file of its own
// under routes/. A handler answers through the session (send, or startWork for database work).
#pragma once

#include "appserver/Methods.h"
#include "appserver/serve/Asio.h"

#include <string>
#include <string_view>
#include <vector>

namespace vor::appserver::serve {

class Session;
struct Route;

using Handler = void (*)(Session& session, Request&& request, const Route& route);

struct Route {
    std::string path;  // matched whole, without the query
    Handler get = nullptr;
    Handler post = nullptr;
    const ServerObject* object = nullptr;  // the server object that the route serves, if any
};

// Every route, in the order they are matched.
[[nodiscard]] const std::vector<Route>& routes();

// Answers request by the route of target (its path without the query): 404 for a path that no
// route has, 405 with Allow for a method that the route does not serve.
void route(Session& session, std::string_view target, Request&& request);

// The handlers, one file each under routes/.
void getHealth(Session& session, Request&& request, const Route& route);          // GET /health
void postSession(Session& session, Request&& request, const Route& route);        // POST /session
void postPassword(Session& session, Request&& request, const Route& route);       // POST /session/password
void getLookupObject(Session& session, Request&& request, const Route& route);    // GET /dtmDBGeral
void postLookup(Session& session, Request&& request, const Route& route);         // POST /dtmDBGeral
void getEvents(Session& session, Request&& request, const Route& route);          // GET /events
void getServerObject(Session& session, Request&& request, const Route& route);    // GET /NAME
void postServerObjectCall(Session& session, Request&& request, const Route& route);  // POST /NAME

}  // namespace vor::appserver::serve
