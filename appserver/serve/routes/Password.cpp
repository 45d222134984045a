// POST /session/password: a user's own password change. Two password checks' worth of work, so
// it runs on a worker like the sign-in.
#include "appserver/serve/Caller.h"
#include "appserver/serve/Routes.h"

namespace vor::appserver::serve {

void postPassword(Session& session, Request&& request, const Route&) {
    session.awaitAnswer();
    net::post(*session.shared().workers, [self = session.shared_from_this(), head = headOf(request),
                                          body = std::move(request.body())]() mutable {
        HttpReply answer = self->access().changePassword(head, body);
        net::post(self->executor(), [self, answer = std::move(answer)]() mutable {
            self->send(accessReply(std::move(answer)));
        });
    });
}

}  // namespace vor::appserver::serve
