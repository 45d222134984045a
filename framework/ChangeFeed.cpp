/*
 * Keeps one HTTP event stream open on a thread of its own and turns what arrives into Qt signals
 * on the owner's thread. run loops over follow, which resolves, connects, sends the request and
 * passes an accepted response to read; read collects bytes and dispatch cuts them into events.
 * runOp drives each asynchronous step to its end, so the code reads in sequence while stop can
 * still break in through the same io_context. Signals leave through toWindow as queued calls, and
 * forwardToScreens turns them into notices for the screens.
 */
#include "ChangeFeed.h"

#include "ActivityChanges.h"
#include "Tls.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QMetaObject>
#include <QPointer>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace vor::fw {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
// One event's text at most; a stream that sends longer ones is no feed of ours.
constexpr std::size_t kMaxPending = 64u << 10;
}  // namespace

// While the feed's thread runs, the stream, timer and TLS objects are its own. start writes host,
// port and tls only when no thread is running, so they need no lock; the token can change in
// mid-run and has a mutex, and the atomics are shared by both threads.
struct ChangeFeed::Impl {
    ChangeFeed* owner = nullptr;
    ChangeFeedOptions options;
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;
    std::unique_ptr<asio::ssl::context> tlsContext;
    std::optional<tls::Stream> tlsStream;
    asio::steady_timer pause{io};
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> isLive{false};
    std::atomic<int> accepted{0};

    std::string host;
    int port = 0;
    TlsSettings tls;
    std::mutex tokenMutex;
    std::string token;

    [[nodiscard]] std::string where() const { return host + ":" + std::to_string(port); }

    // Starts one asynchronous operation and runs the io_context until its handler has stored the
    // result. Other handlers queued there, such as the closeSocket that stop posts, run inside
    // this loop too, which is how a waiting operation gets cut short. The handler refers to locals
    // of this call, so it must not outlive the loop.
    template <class Start>
    beast::error_code runOp(Start start) {
        bool done = false;
        beast::error_code ec;
        start([&](const beast::error_code& e, auto&&...) {
            ec = e;
            done = true;
        });
        // A context that has run out of work stays stopped, and without this run_one would return
        // 0 at once.
        io.restart();
        while (!done && io.run_one() > 0) {
        }
        return ec;
    }

    // Ends a socket operation by closing its socket, and the retry pause by cancelling its timer.
    // Neither touches a name lookup, so follow checks stopping once the lookup returns.
    void closeSocket() {
        beast::error_code ec;
        if (stream) stream->socket().close(ec);
        pause.cancel();
    }

    // The owner is the context of the queued call, so what runs on the owner's thread, and Qt
    // drops calls still queued when the owner is destroyed.
    void toWindow(std::function<void(ChangeFeed&)> what) {
        QMetaObject::invokeMethod(
            owner, [feed = owner, what = std::move(what)] { what(*feed); }, Qt::QueuedConnection);
    }

    // One subscription, from connecting to its end. Returns whether the server accepted it.
    bool follow() {
        tlsStream.reset();
        stream.emplace(io);
        tcp::resolver resolver(io);
        tcp::resolver::results_type endpoints;
        beast::error_code ec = runOp([&](auto handler) {
            resolver.async_resolve(host, std::to_string(port), [&, handler](const beast::error_code& e, tcp::resolver::results_type r) mutable {
                endpoints = std::move(r);
                handler(e);
            });
        });
        if (ec) return failed("resolve", ec), false;
        if (stopping) return false;
        stream->expires_after(options.connectTimeout);
        ec = runOp([&](auto handler) { stream->async_connect(endpoints, handler); });
        if (ec) return failed("connect", ec), false;
        if (stopping) return false;
        stream->socket().set_option(tcp::no_delay(true), ec);
        if (tls.enabled) {
            try {
                if (!tlsContext) tlsContext = tls::clientContext(tls);
            } catch (const std::exception& e) {
                qWarning("vor: avisos de alteração de %s: %s", where().c_str(), e.what());
                return false;
            }
            tlsStream.emplace(*stream, *tlsContext);
            tls::prepare(*tlsStream, host);
            stream->expires_after(options.connectTimeout);
            ec = runOp([&](auto handler) { tlsStream->async_handshake(asio::ssl::stream_base::client, handler); });
            if (ec) return failed("handshake", ec), false;
        }
        http::request<http::empty_body> req{http::verb::get, "/events", 11};
        req.set(http::field::host, host);
        req.set(http::field::accept, "text/event-stream");
        req.set(http::field::cache_control, "no-cache");
        {
            // Held just while the header is built, so setToken does not wait on the network. An
            // open stream keeps the token it was opened with.
            std::lock_guard lock(tokenMutex);
            req.set(http::field::authorization, "Bearer " + token);
        }
        stream->expires_after(options.connectTimeout);
        ec = runOp([&](auto handler) {
            if (tlsStream) http::async_write(*tlsStream, req, handler);
            else http::async_write(*stream, req, handler);
        });
        if (ec) return failed("write", ec), false;

        beast::flat_buffer buffer;
        http::response_parser<http::buffer_body> parser;
        // The stream has no planned end, and the parser's default body limit would stop it with an
        // error once enough had arrived.
        parser.body_limit(boost::none);
        stream->expires_after(options.connectTimeout);
        ec = runOp([&](auto handler) {
            if (tlsStream) http::async_read_header(*tlsStream, buffer, parser, handler);
            else http::async_read_header(*stream, buffer, parser, handler);
        });
        if (ec) return failed("read", ec), false;
        const auto& head = parser.get();
        if (head.result() != http::status::ok) {
            qWarning("vor: avisos de alteração de %s: o servidor respondeu %d", where().c_str(), head.result_int());
            return false;
        }
        isLive = true;
        ++accepted;
        if (resumeAfter) {
            resumeAfter = false;
            toWindow([](ChangeFeed& feed) { emit feed.resumed(); });
        }
        return read(parser, buffer);
    }

    // Reads events until the stream ends; true (it was accepted) whatever ended it.
    bool read(http::response_parser<http::buffer_body>& parser, beast::flat_buffer& buffer) {
        std::string pending;
        char chunk[8192];
        while (!stopping) {
            parser.get().body().data = chunk;
            parser.get().body().size = sizeof chunk;
            // Renewed before each read, so any bytes, comments included, push the deadline back.
            stream->expires_after(options.silence);
            const beast::error_code ec = runOp([&](auto handler) {
                if (tlsStream) http::async_read_some(*tlsStream, buffer, parser, handler);
                else http::async_read_some(*stream, buffer, parser, handler);
            });
            const std::size_t got = sizeof chunk - parser.get().body().size;
            pending.append(chunk, got);
            if (ec && ec != http::error::need_buffer) {
                if (!stopping) failed("read", ec);
                break;
            }
            dispatch(pending);
            // Complete events have already left pending, so the limit applies to the unfinished
            // rest alone.
            if (pending.size() > kMaxPending) {
                qWarning("vor: avisos de alteração de %s: um evento longo demais", where().c_str());
                break;
            }
            if (parser.is_done()) break;
        }
        isLive = false;
        return true;
    }

    // Hands every complete event in pending to the window and keeps the rest.
    void dispatch(std::string& pending) {
        for (;;) {
            std::size_t end = pending.find("\n\n");
            std::size_t sep = 2;
            // Either kind of blank line ends an event, and the earlier one wins. npos is the
            // largest size_t, so a CRLF match also wins when no LF pair was found.
            if (const auto crlf = pending.find("\r\n\r\n"); crlf != std::string::npos && crlf < end) {
                end = crlf;
                sep = 4;
            }
            if (end == std::string::npos) return;
            std::string block = pending.substr(0, end);
            pending.erase(0, end + sep);
            std::string data;
            std::size_t at = 0;
            // Data lines are joined with a newline: "data: a" followed by "data: b" gives "a" and
            // "b" on two lines. One space after the colon is dropped, and lines of other fields
            // are passed over.
            while (at <= block.size()) {
                std::size_t nl = block.find('\n', at);
                if (nl == std::string::npos) nl = block.size();
                std::string line = block.substr(at, nl - at);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.rfind("data:", 0) == 0) {
                    std::string value = line.substr(5);
                    if (!value.empty() && value.front() == ' ') value.erase(0, 1);
                    if (!data.empty()) data += '\n';
                    data += value;
                }
                at = nl + 1;
            }
            if (data.empty()) continue;  // a comment: the stream is alive
            if (auto event = wire::decodeChangeEvent(data))
                toWindow([e = *event](ChangeFeed& feed) { emit feed.changed(e); });
            else
                qWarning("vor: avisos de alteração de %s: um evento ilegível foi ignorado", where().c_str());
        }
    }

    void failed(const char* step, const beast::error_code& ec) {
        if (stopping) return;
        qWarning("vor: avisos de alteração de %s: %s: %s", where().c_str(), step, ec.message().c_str());
    }

    void run() {
        auto wait = options.firstRetry;
        while (!stopping) {
            const int before = accepted;
            follow();
            const bool wasAccepted = accepted != before;
            if (wasAccepted) wait = options.firstRetry;
            stream.reset();
            tlsStream.reset();
            // A requested stop leaves here, before dropped is sent or resumeAfter is set, so it
            // does not count as a lost stream.
            if (stopping) break;
            if (wasAccepted) toWindow([](ChangeFeed& feed) { emit feed.dropped(); });
            // A stream dropped or could not be opened: changes may have gone unheard, so the next
            // accepted one tells the screens to fetch again.
            resumeAfter = true;
            pause.expires_after(wait);
            (void)runOp([&](auto handler) { pause.async_wait(handler); });
            // With the defaults, failures in a row wait 1, 2, 4, 8, 16 and then 30 s, since 32 is
            // over maxRetry. An accepted connection starts the series again at 1 s.
            wait = std::min(wait * 2, options.maxRetry);
        }
    }
    bool resumeAfter = false;  // only the feed's thread reads and writes it
};

ChangeFeed::ChangeFeed(QObject* parent, ChangeFeedOptions options) : QObject(parent) {
    m_impl = std::make_shared<Impl>();
    m_impl->owner = this;
    m_impl->options = options;
}

ChangeFeed::~ChangeFeed() { stop(); }

void ChangeFeed::start(const QString& host, int port, const QString& token, const TlsSettings& tls) {
    // Joins any old thread first, so the plain fields below can be written without a lock.
    // Clearing tlsContext makes the next TLS connection build one from the new settings.
    stop();
    m_impl->stopping = false;
    m_impl->host = host.toStdString();
    m_impl->port = port;
    m_impl->tls = tls;
    m_impl->tlsContext.reset();
    setToken(token);
    Impl* impl = m_impl.get();
    impl->thread = std::thread([impl] { impl->run(); });
}

void ChangeFeed::setToken(const QString& token) {
    std::lock_guard lock(m_impl->tokenMutex);
    m_impl->token = token.toStdString();
}

void ChangeFeed::stop() {
    if (!m_impl->thread.joinable()) return;
    // Set before the post, so that whatever closeSocket aborts already sees it: failed stays
    // silent and run leaves its loop.
    m_impl->stopping = true;
    Impl* impl = m_impl.get();
    // The socket and timer belong to the feed's thread, so the closing is posted there. join then
    // blocks the caller until run has returned.
    asio::post(impl->io, [impl] { impl->closeSocket(); });
    impl->thread.join();
    impl->isLive = false;
}

// Both connections end with the feed. Each call adds its own pair, so a second call for the same
// feed would publish each change twice.
void forwardToScreens(ChangeFeed& feed) {
    QObject::connect(&feed, &ChangeFeed::changed, &feed, [](const wire::ChangeEvent& event) {
        TActivityChange change;
        change.branch = QString::fromStdString(event.branch);
        change.operatorCode = QString::fromStdString(event.operatorCode);
        change.start = event.start;
        change.end = event.end;
        change.everything = event.kind == wire::ChangeEvent::Kind::Import;
        ActivityChanges::instance().publish(change);
    });
    QObject::connect(&feed, &ChangeFeed::resumed, &feed, [] {
        TActivityChange everything;
        everything.everything = true;
        ActivityChanges::instance().publish(everything);
    });
}

bool ChangeFeed::live() const noexcept { return m_impl->isLive; }
int ChangeFeed::connects() const noexcept { return m_impl->accepted; }

}  // namespace vor::fw
