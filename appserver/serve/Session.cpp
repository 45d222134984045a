#include "Session.h"

#include <algorithm>

#include "Routes.h"

#include <cassert>

namespace vor::appserver::serve {

namespace {
constexpr std::chrono::milliseconds kMaxDrain{1000};
constexpr std::size_t kMaxDrainBytes = 4u << 20;
}  // namespace

Session::Session(tcp::socket&& socket, std::shared_ptr<Shared> shared, bool counted, std::string address,
                 std::string peer)
    : m_stream(std::move(socket)), m_readTimer(m_stream.get_executor()), m_shared(std::move(shared)),
      m_counted(counted), m_address(std::move(address)), m_peer(std::move(peer)),
      m_timerStrand(net::make_strand(m_stream.get_executor())), m_callTimer(m_timerStrand) {
    if (m_shared->tls) m_tls.emplace(m_stream, *m_shared->tls);
}

Session::~Session() {
    if (m_subscription) m_shared->feed->unsubscribe(m_subscription);  // left admission when it began
    else if (m_counted) m_shared->admission.leave(this, m_address);
    else m_shared->admission.releaseRefusal();
}

void Session::start() {
    // A connection in its TLS handshake waits as much as one waiting for a request: it may be
    // closed to make room from its accept on.
    if (m_tls) m_idleSince.store(steadyNanos(), std::memory_order_relaxed);
    if (m_counted) m_shared->admission.enter(this, weak_from_this());
    net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
        if (self->m_tls) return self->handshake();
        self->begin();
    });
}

void Session::onServerStop() {
    net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
        self->m_keepAlive = false;
        if (self->m_state == State::Reading) self->m_stream.cancel();
    });
}

void Session::evict() {
    net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
        if (self->m_state == State::Calling && self->m_evictableWait) {
            // Its work is dropped (or, running, finishes for nobody); the connection goes once
            // the call is done with, and still counts as closing until then.
            if (self->options().logCalls)
                self->log("closed while it waited for a sign-in, the longest waiting, to make room for a new connection");
            self->m_clientGone = true;
            self->m_keepAlive = false;
            beast::error_code ec;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_both, ec);
            if (self->m_call) endCall(self->m_call, db::CancelReason::ClientGone);
            return;
        }
        // An answer still being written goes out whole; the connection closes after it.
        const bool writing = self->m_state == State::Writing && self->m_keepAlive;
        if (self->m_state != State::Reading && !writing) return self->m_shared->admission.keep(self.get());
        if (self->options().logCalls)
            self->log("closed, the longest waiting for a request, to make room for a new connection");
        self->m_keepAlive = false;
        if (!writing) self->m_stream.cancel();
    });
}

void Session::begin() {
    // Answers are first written without waiting (write), the refusal below too; over TLS the
    // TLS stream writes.
    if (!m_tls) {
        beast::error_code ec;
        m_stream.socket().non_blocking(true, ec);
    }
    if (!m_counted) return refuse();
    if (m_shared->stopping) return closeNow();
    doRead();
}

// TLS first, within a deadline of its own: a client that never finishes it holds nothing long.
void Session::handshake() {
    m_stream.expires_after(std::min(options().readTimeout, options().tlsHandshakeTimeout));
    m_tls->async_handshake(net::ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
        self->m_stream.expires_never();
        if (ec) return self->closeNow();
        self->begin();
    });
}

void Session::doRead() {
    m_state = State::Reading;
    m_timedOut = false;
    m_tlsDataPending = false;
    m_rewatch = false;
    // Waiting since its answer was handed to the socket (send), or since it was accepted.
    if (m_idleSince.load(std::memory_order_relaxed) == 0) m_idleSince.store(steadyNanos(), std::memory_order_relaxed);
    m_parser.emplace();
    m_parser->body_limit(options().maxBodyBytes);
    m_parser->header_limit(static_cast<std::uint32_t>(options().maxHeaderBytes));
    // The read deadline is a timer of our own: tcp_stream's would close the socket on expiry,
    // and a client that sent part of a request is owed its 408 first.
    m_stream.expires_never();
    m_readDeadline = Clock::now() + options().readTimeout;
    if (!m_readTimerArmed) armReadTimer();
    if (m_tls)
        http::async_read(*m_tls, m_buffer, *m_parser, beast::bind_front_handler(&Session::onRead, shared_from_this()));
    else
        // From the socket itself: the read has no deadline of the stream's to keep, and the
        // stream's cancel() still reaches it.
        http::async_read(m_stream.socket(), m_buffer, *m_parser,
                         beast::bind_front_handler(&Session::onRead, shared_from_this()));
}

// The timer holds the session weakly: a connection waits for it to run out by no means.
void Session::armReadTimer() {
    m_readTimerArmed = true;
    m_readTimer.expires_at(m_readDeadline);
    m_readTimer.async_wait([weak = weak_from_this()](beast::error_code ec) {
        if (auto self = weak.lock()) self->onReadTimer(ec);
    });
}

void Session::onReadTimer(beast::error_code ec) {
    m_readTimerArmed = false;
    if (ec || m_state != State::Reading) return;  // the next read arms it again
    if (Clock::now() < m_readDeadline) return armReadTimer();  // a later read than it was armed for
    m_timedOut = true;
    m_stream.cancel();
}

void Session::onRead(beast::error_code ec, std::size_t) {
    assert(m_state == State::Reading);
    m_idleSince.store(0, std::memory_order_relaxed);
    if (m_timedOut) {
        if (m_parser->got_some() || m_buffer.size() > 0)
            return replyAndClose(http::status::request_timeout, "the request did not arrive in time");
        return closeNow();
    }
    if (ec == http::error::body_limit)
        return replyAndClose(http::status::payload_too_large, "the request body is over the limit");
    if (ec == http::error::header_limit)
        return replyAndClose(http::status::request_header_fields_too_large, "the request header is over the limit");
    if (ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
        return replyAndClose(http::status::bad_request, "the request is no HTTP/1.1 request");
    if (ec) return closeNow();  // the peer closed, reset, or the server is stopping
    handleRequest(m_parser->release());
}

namespace {

// The address a balancer names for the client: X-Real-IP, else the last of X-Forwarded-For (the
// one the balancer itself appended; those before it came from the client). Empty when neither
// holds an IP address.
std::string forwardedClient(const Request& request) {
    const auto address = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        beast::error_code ec;
        const auto parsed = net::ip::make_address(std::string(text), ec);
        return ec ? std::string() : parsed.to_string();
    };
    if (const auto real = request.find("X-Real-IP"); real != request.end())
        if (std::string a = address(std::string_view(real->value().data(), real->value().size())); !a.empty()) return a;
    if (const auto chain = request.find("X-Forwarded-For"); chain != request.end()) {
        const std::string_view list(chain->value().data(), chain->value().size());
        return address(list.substr(list.rfind(',') == std::string_view::npos ? 0 : list.rfind(',') + 1));
    }
    return {};
}

// Whether the request's transfer coding is one the parser read it by: none, or chunked alone.
// Any other ("xchunked", "chunked, identity") leaves its body unread, to be taken for a next
// request, so the connection cannot go on.
bool plainOrChunked(const Request& request) {
    const auto [first, last] = request.equal_range(http::field::transfer_encoding);
    if (first == last) return true;
    if (std::next(first) != last) return false;
    std::string_view coding(first->value().data(), first->value().size());
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
    return beast::iequals(beast::string_view(coding.data(), coding.size()), "chunked");
}

}  // namespace

void Session::handleRequest(Request&& request) {
    if (!plainOrChunked(request))
        return replyAndClose(http::status::bad_request, "the request's transfer coding is not served");
    m_forwardedFor.clear();
    const auto& trusted = options().trustedProxies;
    if (!trusted.empty() && std::find(trusted.begin(), trusted.end(), m_address) != trusted.end())
        m_forwardedFor = forwardedClient(request);
    m_keepAlive = request.keep_alive() && !m_shared->stopping;
    m_version = request.version();
    std::string_view target(request.target().data(), request.target().size());
    target = target.substr(0, target.find('?'));
    route(*this, target, std::move(request));
}

void Session::send(Reply reply) {
    if (m_watching) {
        beast::error_code ec;
        m_stream.socket().cancel(ec);
    }
    if (reply.close) {
        m_keepAlive = false;
        m_drainAfterWrite = true;
    }
    writeHead(reply, m_version, m_keepAlive, m_response.head);
    m_response.body = std::move(reply.body);
    // The client waits no longer once the answer is in the socket, and may send its next request
    // on another connection at once: from now on this one waits for a request, in the order its
    // client sees, even before the write's completion gets its turn on an io thread.
    if (m_keepAlive && !m_shared->stopping) m_idleSince.store(steadyNanos(), std::memory_order_relaxed);
    write();
}

void Session::refuseWith(HttpReply refusal) {
    m_shared->metrics.refusal(refusal.status);
    if (options().logCalls) log("http " + std::to_string(refusal.status) + " refused");
    send(accessReply(std::move(refusal)));
}

// An answer after which the connection cannot go on (the rest of the request is unread).
void Session::replyAndClose(http::status status, std::string_view text) {
    if (options().logCalls) log("http " + std::to_string(static_cast<int>(status)) + " " + std::string(text));
    send(closingReply(status, text));
}

void Session::refuse() {
    if (options().logCalls) log("http 503 connection refused, at the limit of connections and none of them idle");
    send(connectionRefused());
}

void Session::log(std::string_view text, std::vector<LogField> fields) const {
    fields.insert(fields.begin(), LogField{"client", client()});
    writeLine(options(), client() + " " + std::string(text), fields);
}

void Session::write() {
    m_state = State::Writing;
    // TLS writes one buffer at a time, each in records of its own: an answer that fits one
    // record goes as one buffer.
    constexpr std::size_t kTlsRecordBytes = 16u << 10;
    if (m_tls && m_response.head.size() + m_response.body.size() <= kTlsRecordBytes) {
        m_response.head += m_response.body;
        m_response.body.clear();
    }
    const std::array<net::const_buffer, 2> answer{net::buffer(m_response.head), net::buffer(m_response.body)};
    const std::size_t size = beast::buffer_bytes(answer);
    std::size_t written = 0;
    if (!m_tls) {
        // An answer that fits the socket's buffer, as almost every one does, is written here at
        // once: no write operation, no timer for it and no turn on an io thread.
        beast::error_code ec;
        written = m_stream.socket().write_some(answer, ec);
        if (ec == net::error::would_block || ec == net::error::try_again) written = 0;
        else if (ec) return onWrite(ec, 0);
        else if (written == size) return onWrite({}, written);
    }
    m_stream.expires_after(options().writeTimeout);
    beast::buffers_suffix<std::array<net::const_buffer, 2>> rest(answer);
    rest.consume(written);
    if (m_tls)
        net::async_write(*m_tls, rest, beast::bind_front_handler(&Session::onWrite, shared_from_this()));
    else
        net::async_write(m_stream, rest, beast::bind_front_handler(&Session::onWrite, shared_from_this()));
}

void Session::onWrite(beast::error_code ec, std::size_t) {
    assert(m_state == State::Writing);
    m_stream.expires_never();
    if (ec) return closeNow();
    if (m_drainAfterWrite) return drainAndClose();
    if (!m_keepAlive || m_shared->stopping) return shutdownAndClose();
    if (m_watching) {
        m_readAfterWatch = true;  // the cancelled watch read has yet to finish
        return;
    }
    doRead();
}

// Closing with unread bytes in the socket would reset the connection and could destroy the
// answer just sent before the client reads it: stop sending, read what is left for a short
// while, then close.
void Session::drainAndClose() {
    m_state = State::Closing;
    beast::error_code ec;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    m_stream.expires_after(std::min<std::chrono::milliseconds>(options().readTimeout, kMaxDrain));
    readDiscard();
}

void Session::readDiscard() {
    m_stream.async_read_some(net::buffer(m_scratch), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
        self->m_drained += n;
        if (ec || self->m_drained > kMaxDrainBytes) return self->closeNow();
        self->readDiscard();
    });
}

void Session::shutdownAndClose() {
    beast::error_code ec;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    closeNow();
}

void Session::closeNow() {
    m_state = State::Closing;
    m_readTimer.cancel();
    beast::error_code ec;
    m_stream.socket().close(ec);
}

}  // namespace vor::appserver::serve
