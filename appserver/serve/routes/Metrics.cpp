// GET /metrics: counts for a monitor (Prometheus' text format), no data; like /health it needs
// no sign-in, and the nginx sample lets only the balancer's own machine reach it.
#include "appserver/db/Stats.h"
#include "appserver/serve/Routes.h"
#include "appserver/serve/Session.h"

namespace vor::appserver::serve {

void getMetrics(Session& session, Request&&, const Route&) {
    Shared& shared = session.shared();
    Reply reply = textReply(http::status::ok,
                            shared.metrics.render(shared.options.schemaVersion, shared.admission.count(),
                                                  shared.feed->subscriberCount(),
                                                  db::g_poolWaits.load(std::memory_order_relaxed),
                                                  db::g_databaseErrors.load(std::memory_order_relaxed)));
    session.send(std::move(reply));
}

}  // namespace vor::appserver::serve
