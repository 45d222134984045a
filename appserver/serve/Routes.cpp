/*
 * Maps a request's path and verb to a handler through a table built once, on first use. Fixed
 * paths come first, then one path per server object. Each request gets either a handler or an
 * error answer.
 */
#include "Routes.h"

#include "Session.h"
#include "appserver/Lookups.h"

namespace vor::appserver::serve {

namespace {

std::vector<Route> buildRoutes() {
    // A null handler means that the path does not serve that verb, GET being the first and POST
    // the second.
    std::vector<Route> table = {
        {"/health", getHealth, nullptr},
        {std::string(kEventsPath), getEvents, nullptr},
        {std::string(kSessionPath), nullptr, postSession},
        {std::string(kPasswordPath), nullptr, postPassword},
        {"/" + std::string(kLookupObjectName), getLookupObject, postLookup},
    };
    for (const ServerObject* object : serverObjects())
        table.push_back({"/" + std::string(object->name), getServerObject, postServerObjectCall, object});
    return table;
}

std::string allowed(const Route& route) {
    if (route.get && route.post) return "GET, POST";
    return route.get ? "GET" : "POST";
}

}  // namespace

const std::vector<Route>& routes() {
    static const std::vector<Route> table = buildRoutes();
    return table;
}

void route(Session& session, std::string_view target, Request&& request) {
    for (const Route& r : routes()) {
        // The whole target must match exactly, and the first match wins.
        if (r.path != target) continue;
        const Handler handler = request.method() == http::verb::get    ? r.get
                                : request.method() == http::verb::post ? r.post
                                                                       : nullptr;
        // Verbs other than GET and POST also arrive here as null, so a known path answers 405 and
        // only an unknown one 404.
        if (handler == nullptr) return session.send(methodNotAllowed(allowed(r)));
        return handler(session, std::move(request), r);
    }
    session.send(jsonReply(http::status::not_found, R"({"error":"no such server object"})"));
}

}  // namespace vor::appserver::serve
