// GET /events: the change feed of a signed-in user, as Server-Sent Events, of the branches the
// user was given. No token or a bad one is 401 and a browser's Origin 403, as for every call;
// over the feed's limits 503.
#include "appserver/serve/Caller.h"
#include "appserver/serve/Routes.h"

namespace vor::appserver::serve {

namespace {

bool acceptsEventStream(const Request& request) {
    const auto accept = request[http::field::accept];
    if (accept.empty()) return true;  // no preference is any type
    const std::string_view text(accept.data(), accept.size());
    return text.find("text/event-stream") != std::string_view::npos || text.find("*/*") != std::string_view::npos;
}

Reply feedFull(std::string_view why) {
    Reply reply = jsonReply(http::status::service_unavailable, R"({"error":")" + std::string(why) + R"("})");
    reply.headers.emplace_back("Retry-After", "5");
    return reply;
}

}  // namespace

void getEvents(Session& session, Request&& request, const Route&) {
    if (!acceptsEventStream(request))
        return session.send(jsonReply(http::status::not_acceptable, R"({"error":"the events are text/event-stream"})"));
    // A GET carries no body, so the content type that the check asks of calls has nothing to
    // say here; the browser and token checks stand.
    request.set(http::field::content_type, "application/json");
    withCaller(session, std::move(request), [&session](CallerPtr caller, Request&&) {
        if (session.shared().stopping) return session.send(feedFull("the server is stopping"));
        auto self = session.shared_from_this();
        auto result = session.shared().feed->subscribe(caller->login, caller->branches, [weak = std::weak_ptr(self)] {
            if (auto s = weak.lock()) net::post(s->executor(), [s] { s->streamPumpFromHub(); });
        });
        if (auto* refusal = std::get_if<feed::Refusal>(&result)) {
            if (session.options().logCalls) session.log("http 503 event stream refused: at the limit of streams");
            return session.send(feedFull(*refusal == feed::Refusal::UserFull ? "too many event streams of this user"
                                                                             : "the server is at its limit of event streams"));
        }
        if (session.options().logCalls) session.log("event stream of " + caller->login + " opened");
        session.startStream(std::get<feed::SubscriptionPtr>(std::move(result)));
    });
}

}  // namespace vor::appserver::serve
