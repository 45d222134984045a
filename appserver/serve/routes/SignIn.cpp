// POST /session: the sign-in. A password check is slow on purpose, so it runs on a worker.
#include "appserver/serve/Caller.h"
#include "appserver/serve/Routes.h"

namespace vor::appserver::serve {

void postSession(Session& session, Request&& request, const Route&) {
    session.awaitAnswer();
    net::post(*session.shared().workers, [self = session.shared_from_this(), head = headOf(request),
                                          body = std::move(request.body())]() mutable {
        HttpReply answer = self->access().signIn(head, body);
        self->shared().metrics.signIn(answer.status);
        net::post(self->executor(), [self, answer = std::move(answer)]() mutable {
            self->send(accessReply(std::move(answer)));
        });
    });
}

}  // namespace vor::appserver::serve
