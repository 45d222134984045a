// The host's lookups: GET /dtmDBGeral describes the object; POST runs one of the statements it
// knows, always on the worker pool (lookups are few and not worth the inline path's bookkeeping).
#include "appserver/Lookups.h"
#include "appserver/serve/Caller.h"
#include "appserver/serve/Routes.h"

namespace vor::appserver::serve {

void getLookupObject(Session& session, Request&&, const Route&) {
    session.send(jsonReply(http::status::ok, lookupObjectDescription()));
}

void postLookup(Session& session, Request&& request, const Route&) {
    const auto started = Clock::now();
    session.setCallObject(nullptr, kLookupObjectName);
    withCaller(session, std::move(request), [&session, started](CallerPtr, Request&& call) {
        session.awaitAnswer();
        auto prepared = prepareLookup(call.body(), session.shared().limits);
        if (auto* answer = std::get_if<Answer>(&prepared)) return session.finish(std::move(*answer), started);
        auto lookup = std::make_shared<const PreparedLookup>(std::move(std::get<PreparedLookup>(prepared)));
        session.startWork([&session, lookup] { return answered(runLookup(*lookup, *session.shared().database)); },
                          [lookup](db::CancelReason reason, const std::string& why) {
                              return answered(endedCall(lookup->request, reason, why));
                          },
                          *session.shared().workers, started);
    });
}

}  // namespace vor::appserver::serve
