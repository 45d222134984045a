// POST /session: the sign-in. A password check is slow on purpose, so it runs on threads of its
// own, a bounded number at a time, at a bounded rate per client address, under the call
// deadline, and is dropped when its client leaves before it ran.
#include "appserver/serve/Caller.h"
#include "appserver/serve/Routes.h"

namespace vor::appserver::serve {

void postSession(Session& session, Request&& request, const Route&) {
    Shared& shared = session.shared();
    if (const int wait = shared.signInRate.take(session.address()); wait > 0) {
        if (session.options().logCalls) session.log("http 429 sign-in refused, too many from this address");
        return session.send(tooManyReply("too many sign-ins from this address", wait));
    }
    const int capacity = session.options().signInThreads + session.options().signInQueue;
    if (shared.signInsUnderWay.fetch_add(1) >= capacity) {
        shared.signInsUnderWay.fetch_sub(1);
        if (session.options().logCalls) session.log("http 503 sign-in refused, too many under way");
        return session.send(unavailableReply("too many sign-ins under way"));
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
            return Outcome{accessReply(s->access().signIn(head, *body)), std::nullopt, {}};
        },
        [place](const std::string& why) { return Outcome{unavailableReply(why), std::nullopt, {}}; }, *shared.signIns,
        Clock::now());
    session.mayEvictWhileWaiting();
}

}  // namespace vor::appserver::serve
