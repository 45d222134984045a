// POST /session: the sign-in. A password check is slow on purpose, so it runs on threads of its
// own, a bounded number at a time, at a bounded rate per client address, under the call
// deadline, and is dropped when its client leaves before it ran.
#include "appserver/serve/Caller.h"
#include "appserver/serve/Routes.h"

namespace vor::appserver::serve {

void postSession(Session& session, Request&& request, const Route&) {
    Shared& shared = session.shared();
    // A balancer on this machine speaks for every client behind it: there the rate per client
    // is the balancer's to keep.
    const bool viaLocalBalancer = session.address() == "127.0.0.1" || session.address() == "::1";
    if (const int wait = viaLocalBalancer ? 0 : shared.signInRate.take(session.address()); wait > 0) {
        if (session.options().logCalls) session.log("http 429 sign-in refused, too many from this address");
        return session.send(tooManyReply("Muitas entradas deste endereço; tente de novo em " + std::to_string(wait) +
                                              (wait == 1 ? " segundo." : " segundos."),
                                          wait));
    }
    const int capacity = session.options().signInThreads + session.options().signInQueue;
    if (shared.signInsUnderWay.fetch_add(1) >= capacity) {
        shared.signInsUnderWay.fetch_sub(1);
        if (session.options().logCalls) session.log("http 503 sign-in refused, too many under way");
        return session.send(unavailableReply("O servidor está ocupado com outras entradas; tente de novo em instantes."));
    }
    // The place is held until the call is gone, whichever way it ended.
    auto place = std::shared_ptr<void>(nullptr, [owner = session.sharedHandle()](void*) {
        owner->signInsUnderWay.fetch_sub(1);
    });
    session.awaitAnswer();
    auto head = headOf(session, request);
    auto body = std::make_shared<std::string>(std::move(request.body()));
    session.startWork(
        [s = &session, head = std::move(head), body, place]() {
            HttpReply answer = s->access().signIn(head, *body);
            s->shared().metrics.signIn(answer.status);
            return Outcome{accessReply(std::move(answer)), std::nullopt, {}};
        },
        [place, s = &session](db::CancelReason, const std::string& why) {
            if (s->options().logCalls) s->log("http 503 sign-in ended before its check: " + why);
            return Outcome{unavailableReply("A entrada não terminou a tempo; tente de novo."), std::nullopt, {}};
        },
        *shared.signIns,
        Clock::now());
    session.mayEvictWhileWaiting();
}

}  // namespace vor::appserver::serve
