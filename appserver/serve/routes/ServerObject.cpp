// A served object: GET /NAME describes it; POST /NAME is a call of one of its methods by a
// signed-in caller, the server's hot path: decoded (a large body on a thread of its own),
// checked against the caller's rights, then run by the call scheduler.
#include "appserver/serve/Caller.h"
#include "appserver/serve/Routes.h"

#include <cassert>

namespace vor::appserver::serve {

namespace {

// Bodies larger than this are decoded on a thread of their own, so that a client sending large
// bodies in a loop delays only other large bodies, never the io threads.
constexpr std::size_t kDecodeAsideAbove = 32u << 10;

std::optional<Answer> refused(Session& session, const Caller& caller, const PreparedCall& call) {
    auto denial = session.access().refuseCall(caller, call.method, call.request);
    if (!denial) return std::nullopt;
    return Answer{wire::encodeFailed(call.request.idJson, *denial), CallRecord{call.request.method, "denied", 0}};
}

void startCall(Session& session, const CallerPtr& caller, std::variant<PreparedCall, Answer>&& prepared,
               Clock::time_point started) {
    if (session.clientGone()) return session.closeNow();
    if (auto* answer = std::get_if<Answer>(&prepared)) return session.finish(std::move(*answer), started);
    PreparedCall& prepCall = std::get<PreparedCall>(prepared);
    if (auto denied = refused(session, *caller, prepCall)) return session.finish(std::move(*denied), started);
    // A method that writes needs to know who writes: its rights and its history's login.
    prepCall.caller = caller;
    // A request read before the server began stopping is a call under way: it is served within
    // the stop's grace like the others (startWork ends it if the grace is over).
    Shared& shared = session.shared();
    // A call that needs no database cannot wait for it: answered here, whatever the database does.
    if (!needsDatabase(*prepCall.method)) return session.finish(session.run(prepCall), started);
    const bool cheap = shared.costs.cheap(prepCall.method);
    auto method = std::make_shared<const PreparedCall>(std::move(prepCall));
    // The work runs only from the session's own run(Call&), with the session alive: it holds
    // no reference that would keep the session alive through its call.
    session.startWork([s = &session, method] { return answered(s->run(*method)); },
                      [method](db::CancelReason reason, const std::string& why) {
                          return answered(endedCall(method->request, reason, why));
                      },
                      *shared.workers, started, cheap);
}

void callAs(Session& session, CallerPtr caller, const ServerObject& object, Request&& request,
            Clock::time_point started) {
    session.awaitAnswer();
    if (request.body().size() > kDecodeAsideAbove) {
        session.watchPeer();
        net::post(*session.shared().decoders, [self = session.shared_from_this(), caller = std::move(caller), &object,
                                               body = std::move(request.body()), started] {
            auto prepared = prepareCall(object, body, self->shared().limits, self->options().maxCodes);
            net::post(self->executor(), [self, caller, prepared = std::move(prepared), started]() mutable {
                startCall(*self, caller, std::move(prepared), started);
            });
        });
        return;
    }
    startCall(session, caller,
              prepareCall(object, request.body(), session.shared().limits, session.options().maxCodes), started);
}

}  // namespace

void getServerObject(Session& session, Request&&, const Route& route) {
    session.send(jsonReply(http::status::ok, objectDescription(*route.object)));
}

void postServerObjectCall(Session& session, Request&& request, const Route& route) {
    assert(route.object != nullptr);
    const ServerObject& object = *route.object;
    const auto started = Clock::now();
    session.setCallObject(&object, object.name);
    withCaller(session, std::move(request), [&session, &object, started](CallerPtr caller, Request&& call) {
        callAs(session, std::move(caller), object, std::move(call), started);
    });
}

}  // namespace vor::appserver::serve
