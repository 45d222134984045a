// GET /health: 200 when the database and the store of users and sessions answer a probe within
// healthTimeout, 503 otherwise. The body says only that, never any data, so it may be open to
// any balancer or monitor.
#include "appserver/serve/Routes.h"
#include "appserver/serve/Session.h"

namespace vor::appserver::serve {

namespace {
constexpr const char* kHealthy = R"({"status":"ok"})";
constexpr const char* kUnhealthy = R"({"status":"unavailable"})";
}  // namespace

void getHealth(Session& session, Request&&, const Route&) {
    Shared& shared = session.shared();
    // One probe at a time, so a database that hangs holds one thread, however often the
    // balancer asks.
    if (shared.probing.exchange(true)) return session.send(jsonReply(http::status::service_unavailable, kUnhealthy));
    session.awaitAnswer();
    // Whichever comes first, the probe's answer or the deadline, answers; the other does nothing.
    // The deadline also cancels the probe in the database, which a statement stuck on a lock
    // would otherwise hold on to.
    auto answered = std::make_shared<bool>(false);
    auto probe = std::make_shared<db::CallContext>(session.options().healthTimeout);
    auto timer = std::make_shared<net::steady_timer>(session.executor(), session.options().healthTimeout);
    timer->async_wait([self = session.shared_from_this(), answered, probe](beast::error_code ec) {
        if (ec || *answered) return;
        *answered = true;
        probe->cancel(db::CancelReason::Deadline);
        self->send(jsonReply(http::status::service_unavailable, kUnhealthy));
    });
    net::post(*shared.access, [self = session.shared_from_this(), answered, timer, probe] {
        bool up = false;
        try {
            db::CallScope scope(*probe);
            self->shared().database->ping();
            self->access().ping();
            up = true;
        } catch (...) {
        }
        self->shared().probing = false;
        net::post(self->executor(), [self, answered, timer, up] {
            if (*answered) return;
            *answered = true;
            timer->cancel();
            self->send(jsonReply(up ? http::status::ok : http::status::service_unavailable, up ? kHealthy : kUnhealthy));
        });
    });
}

}  // namespace vor::appserver::serve
