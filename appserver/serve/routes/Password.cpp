// POST /session/password: a user's own password change. Two password checks' worth of work, so
// it runs like a sign-in: on the sign-in threads, within their bound, under the call deadline,
// dropped when its client leaves before it ran.
#include "appserver/serve/Caller.h"
#include "appserver/serve/Routes.h"

namespace vor::appserver::serve {

void postPassword(Session& session, Request&& request, const Route&) {
    Shared& shared = session.shared();
    const int capacity = session.options().signInThreads + session.options().signInQueue;
    if (shared.signInsUnderWay.fetch_add(1) >= capacity) {
        shared.signInsUnderWay.fetch_sub(1);
        if (session.options().logCalls) session.log("http 503 password change refused, too many sign-ins under way");
        return session.send(unavailableReply("O servidor está ocupado com outras entradas; tente de novo em instantes."));
    }
    auto place = std::shared_ptr<void>(nullptr, [owner = session.sharedHandle()](void*) {
        owner->signInsUnderWay.fetch_sub(1);
    });
    session.awaitAnswer();
    auto head = headOf(session, request);
    auto body = std::make_shared<std::string>(std::move(request.body()));
    session.startWork(
        [s = &session, head = std::move(head), body, place]() {
            return Outcome{accessReply(s->access().changePassword(head, *body)), std::nullopt, {}};
        },
        [place, s = &session](db::CancelReason, const std::string& why) {
            if (s->options().logCalls) s->log("http 503 password change ended before its check: " + why);
            return Outcome{unavailableReply("A troca de senha não terminou a tempo; tente de novo."), std::nullopt, {}};
        },
        *shared.signIns, Clock::now());
}

}  // namespace vor::appserver::serve
