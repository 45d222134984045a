// The change feed's side of a connection: once GET /events is accepted the connection carries
// the event stream until it ends. Everything runs on the connection's strand but the hub's
// wake-up, which only posts to it.
#include "Session.h"

namespace vor::appserver::serve {

namespace {
// No length and no chunks: the body is the stream, ended by closing. The first comment gets the
// head through any proxy at once, so the desktop knows it is listening.
constexpr std::string_view kStreamHead =
    "HTTP/1.1 200 OK\r\n"
    "Server: vorserver\r\n"
    "Content-Type: text/event-stream\r\n"
    "Cache-Control: no-cache\r\n"
    "X-Accel-Buffering: no\r\n"
    "Connection: close\r\n"
    "\r\n"
    ":\n\n";
}  // namespace

void Session::startStream(feed::SubscriptionPtr subscription) {
    m_state = State::Streaming;
    m_idleSince.store(0, std::memory_order_relaxed);
    m_readTimer.cancel();
    if (m_counted) m_shared->admission.leave(this, m_address);
    m_counted = false;
    m_subscription = std::move(subscription);
    m_streamOut.assign(kStreamHead);
    m_parser.reset();
    m_response = {};
    streamWrite();
    streamWatch();
}

// What the hub queued since the last write, or the stream's end.
void Session::streamPump() {
    if (m_state != State::Streaming || m_streamWriting) return;
    if (m_subscription->ended() != feed::EndReason::None) {
        if (options().logCalls && m_subscription->ended() == feed::EndReason::Overflow)
            log("event stream of " + m_callLogin + " dropped: it was not reading");
        return shutdownAndClose();
    }
    m_streamOut.clear();
    for (const feed::Frame& frame : m_subscription->take()) m_streamOut += *frame;
    if (!m_streamOut.empty()) streamWrite();
}

void Session::streamWrite() {
    m_streamWriting = true;
    // A desktop that stops taking what is written is let go after the write timeout.
    m_stream.expires_after(options().writeTimeout);
    const auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->m_streamWriting = false;
        self->m_stream.expires_never();
        if (ec) return self->closeNow();
        self->streamPump();
    };
    if (m_tls) net::async_write(*m_tls, net::buffer(m_streamOut), done);
    else net::async_write(m_stream, net::buffer(m_streamOut), done);
}

// A client of the stream sends nothing more: whatever comes is ignored, and the end of its side
// is the end of the stream.
void Session::streamWatch() {
    const auto read = [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (self->m_state != State::Streaming) return;
        if (ec) return self->closeNow();
        self->streamWatch();
    };
    if (m_tls) m_tls->async_read_some(net::buffer(m_scratch), read);
    else m_stream.socket().async_read_some(net::buffer(m_scratch), read);
}

}  // namespace vor::appserver::serve
