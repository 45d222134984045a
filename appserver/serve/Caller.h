// The signed-in caller of a request, for the routes that serve only signed-in users.
#pragma once

#include "appserver/serve/Session.h"

#include <memory>
#include <variant>

namespace vor::appserver::serve {

// What the access check reads of a request.
[[nodiscard]] inline RequestHead headOf(const Session& session, const Request& request) {
    RequestHead head;
    head.hasOrigin = request.find(http::field::origin) != request.end();
    head.contentType = std::string(request[http::field::content_type]);
    head.authorization = std::string(request[http::field::authorization]);
    head.address = session.address();
    return head;
}

// Runs then(caller, request) with the caller behind request's token: at once when the token was
// seen lately, otherwise after a lookup on the access threads (never behind data calls) under
// the call deadline. A request without a valid token, from a browser or of another content type
// is answered here with its refusal and then never runs.
template <class Then>
void withCaller(Session& session, Request&& request, Then then) {
    RequestHead head = headOf(session, request);
    if (auto refusal = session.access().screen(head)) return session.refuseWith(std::move(*refusal));
    if (CallerPtr caller = session.access().recall(head)) {
        session.setCallLogin(caller->login);
        return then(std::move(caller), std::move(request));
    }
    session.awaitAnswer();
    auto pending = std::make_shared<Request>(std::move(request));
    // The work runs only from the session's own run(Call&), with the session alive.
    session.startWork(
        [s = &session, head = std::move(head), pending, then]() -> Outcome {
            auto who = s->access().identify(head);
            if (auto* refusal = std::get_if<HttpReply>(&who))
                return Outcome{{}, std::nullopt, [s, refusal = std::move(*refusal)] { s->refuseWith(refusal); }};
            CallerPtr caller = std::get<CallerPtr>(std::move(who));
            return Outcome{{}, std::nullopt, [s, caller, pending, then]() mutable {
                               s->setCallLogin(caller->login);
                               then(caller, std::move(*pending));
                           }};
        },
        [s = &session](db::CancelReason, const std::string& why) {
            if (s->options().logCalls) s->log("http 503 token lookup ended before it ran: " + why);
            return Outcome{unavailableReply("O servidor não pôde conferir a sessão a tempo; tente de novo."), std::nullopt, {}};
        },
        *session.shared().access, Clock::now());
}

}  // namespace vor::appserver::serve
