// The signed-in caller of a request, for the routes that serve only signed-in users.
#pragma once

#include "appserver/serve/Session.h"

#include <variant>

namespace vor::appserver::serve {

// What the access check reads of a request.
[[nodiscard]] inline RequestHead headOf(const Request& request) {
    RequestHead head;
    head.hasOrigin = request.find(http::field::origin) != request.end();
    head.contentType = std::string(request[http::field::content_type]);
    head.authorization = std::string(request[http::field::authorization]);
    return head;
}

// Runs then(caller, request) with the caller behind request's token: at once when the token was
// seen lately, after a lookup on a worker otherwise. A request without a valid token, from a
// browser or of another content type is answered here with its refusal and then never runs.
template <class Then>
void withCaller(Session& session, Request&& request, Then then) {
    RequestHead head = headOf(request);
    if (auto refusal = session.access().screen(head)) return session.refuseWith(std::move(*refusal));
    if (CallerPtr caller = session.access().recall(head)) {
        session.setCallLogin(caller->login);
        return then(std::move(caller), std::move(request));
    }
    session.awaitAnswer();
    net::post(*session.shared().workers, [self = session.shared_from_this(), head = std::move(head),
                                          request = std::move(request), then = std::move(then)]() mutable {
        auto who = self->access().identify(head);
        net::post(self->executor(), [self, who = std::move(who), request = std::move(request),
                                     then = std::move(then)]() mutable {
            if (auto* refusal = std::get_if<HttpReply>(&who)) return self->refuseWith(std::move(*refusal));
            CallerPtr caller = std::get<CallerPtr>(std::move(who));
            self->setCallLogin(caller->login);
            then(std::move(caller), std::move(request));
        });
    });
}

}  // namespace vor::appserver::serve
