#include "Server.h"

#include "Methods.h"

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace vor::appserver {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using wire::MethodSpec;
using wire::methodTable;

namespace {

class Session;

void writeLine(const ServerOptions& options, const std::string& line) {
    if (options.logSink) return options.logSink(line);
    // One write per line keeps lines of concurrent calls whole on an unbuffered stderr.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// A call that usually finishes within this time is run on the io thread that read it when one
// is free to: the hand-off to a worker and back costs two thread wake-ups, which for such a call
// is a good part of its time.
constexpr std::chrono::microseconds kInlineBelow{1000};

// What each method has cost lately, so that the choice between running a call at once and
// handing it to the worker pool follows the calls as they come (a GetAtividade of one day is
// cheap, one of a year is not). Updated by every call, wherever it ran.
class CallCosts {
public:
    CallCosts() {
        // Unknown until measured: the first calls of a method go to the pool.
        for (auto& c : m_micros) c.store(kInlineBelow.count() * 4, std::memory_order_relaxed);
    }
    [[nodiscard]] bool cheap(const MethodSpec* method) const {
        return m_micros[index(method)].load(std::memory_order_relaxed) < kInlineBelow.count();
    }
    void record(const MethodSpec* method, Clock::duration took) {
        auto& slot = m_micros[index(method)];
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
        const auto old = slot.load(std::memory_order_relaxed);
        // A moving average that a single slow call pushes over the line at once.
        slot.store(micros >= kInlineBelow.count() ? std::max(micros, old) : old - old / 4 + micros / 4,
                   std::memory_order_relaxed);
    }

private:
    static std::size_t index(const MethodSpec* method) {
        const auto i = static_cast<std::size_t>(method - methodTable().data());
        assert(i < kMethods);
        return i;
    }
    static constexpr std::size_t kMethods = 16;
    std::array<std::atomic<std::int64_t>, kMethods> m_micros;
};

// What every connection needs from the server. Sessions hold it by shared_ptr because the last of
// them may be destroyed with the io_context, after the Server's own members are gone.
struct Shared {
    ServerOptions options;
    wire::Limits limits;
    std::shared_ptr<db::Database> database;
    net::thread_pool* workers = nullptr;  // owned by the server; joined before sessions go
    std::atomic<int> connections{0};
    std::atomic<int> refusals{0};
    std::atomic<bool> stopping{false};
    CallCosts costs;
    // io threads that may be running a call at once: all but one, so that however long such
    // calls take, a thread is left to serve every other connection.
    std::atomic<int> inlineSlots{0};
    std::mutex mutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    std::unique_ptr<net::ssl::context> tls;  // set: every connection speaks TLS
};

constexpr std::chrono::milliseconds kMaxDrain{1000};
constexpr std::size_t kMaxDrainBytes = 4u << 20;

class Session : public std::enable_shared_from_this<Session> {
public:
    // counted: the connection is one of maxConnections; otherwise it is one being refused.
    Session(tcp::socket&& socket, std::shared_ptr<Shared> shared, bool counted)
        : m_stream(std::move(socket)), m_readTimer(m_stream.get_executor()), m_shared(std::move(shared)),
          m_counted(counted) {
        if (m_shared->tls) m_tls.emplace(m_stream, *m_shared->tls);
    }

    ~Session() {
        if (m_counted) {
            std::lock_guard lock(m_shared->mutex);
            m_shared->sessions.erase(this);
            m_shared->connections.fetch_sub(1);
        } else {
            m_shared->refusals.fetch_sub(1);
        }
    }

    // Starts reading requests. Must be called once, right after construction.
    void start() {
        if (m_counted) {
            std::lock_guard lock(m_shared->mutex);
            m_shared->sessions.emplace(this, weak_from_this());
        }
        net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
            if (self->m_tls) return self->handshake();
            self->begin();
        });
    }

    // The server stops: an idle connection closes now, one with a call under way after its answer.
    void onServerStop() {
        net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
            self->m_keepAlive = false;
            if (self->m_state == State::Reading) self->m_stream.cancel();
        });
    }

private:
    enum class State { Reading, Calling, Writing, Closing };

    void begin() {
        if (!m_counted) return refuse();
        if (m_shared->stopping) return closeNow();
        doRead();
    }

    // TLS first, within the read deadline: a client that never finishes it holds nothing long.
    void handshake() {
        m_stream.expires_after(options().readTimeout);
        m_tls->async_handshake(net::ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
            self->m_stream.expires_never();
            if (ec) return self->closeNow();
            self->begin();
        });
    }

    const ServerOptions& options() const { return m_shared->options; }

    void doRead() {
        m_state = State::Reading;
        m_timedOut = false;
        m_parser.emplace();
        m_parser->body_limit(options().maxBodyBytes);
        m_parser->header_limit(static_cast<std::uint32_t>(options().maxHeaderBytes));
        // The read deadline is a timer of our own: tcp_stream's would close the socket on expiry,
        // and a client that sent part of a request is owed its 408 first.
        m_stream.expires_never();
        m_readTimer.expires_after(options().readTimeout);
        m_readTimer.async_wait([self = shared_from_this(), seq = ++m_readSeq](beast::error_code ec) {
            if (ec || seq != self->m_readSeq || self->m_state != State::Reading) return;
            self->m_timedOut = true;
            self->m_stream.cancel();
        });
        if (m_tls)
            http::async_read(*m_tls, m_buffer, *m_parser, beast::bind_front_handler(&Session::onRead, shared_from_this()));
        else
            http::async_read(m_stream, m_buffer, *m_parser,
                             beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t) {
        assert(m_state == State::Reading);
        ++m_readSeq;
        m_readTimer.cancel();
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

    void handleRequest(http::request<http::string_body>&& request) {
        m_keepAlive = request.keep_alive() && !m_shared->stopping;
        m_version = request.version();
        std::string_view target(request.target().data(), request.target().size());
        target = target.substr(0, target.find('?'));
        if (target == kSessionPath) return signIn(std::move(request));
        if (target.size() != kObjectName.size() + 1 || target[0] != '/' || target.substr(1) != kObjectName)
            return reply(http::status::not_found, R"({"error":"no such server object"})");
        if (request.method() == http::verb::get) return reply(http::status::ok, objectDescription());
        if (request.method() != http::verb::post) {
            m_response = {};
            m_response.set(http::field::allow, "GET, POST");
            return reply(http::status::method_not_allowed, R"({"error":"only GET and POST are served"})", false);
        }

        const auto started = Clock::now();
        // Who may call: the checks live behind Access; a token not seen lately is looked up on
        // a worker, with the rest of the call.
        RequestHead head = headOf(request);
        if (auto refusal = access().screen(head)) return replyWith(std::move(*refusal));
        const CallerPtr caller = access().recall(head);
        if (!caller) return identifyThenCall(std::move(head), std::move(request.body()), started);
        auto prepared = prepareCall(request.body(), m_shared->limits);
        if (auto* answer = std::get_if<Answer>(&prepared)) {
            logCall(answer->record, started);
            return reply(http::status::ok, std::move(answer->body));
        }
        m_state = State::Calling;
        auto call = std::move(std::get<PreparedCall>(prepared));
        if (auto denied = refused(*caller, call)) {
            logCall(denied->record, started);
            return reply(http::status::ok, std::move(denied->body));
        }
        Shared& shared = *m_shared;
        if (shared.costs.cheap(call.method) && takeInlineSlot()) {
            Answer answer = run(call);
            shared.inlineSlots.fetch_add(1, std::memory_order_release);
            logCall(answer.record, started);
            return reply(http::status::ok, std::move(answer.body));
        }
        // Database calls block. Those that are not known to be quick run on the worker pool,
        // sized like the database's connection pool, so the io threads go on serving every other
        // connection while a query runs; the answer comes back to this connection's strand.
        net::post(*shared.workers, [self = shared_from_this(), call = std::move(call), started]() mutable {
            Answer answer = self->run(call);
            net::post(self->m_stream.get_executor(), [self, answer = std::move(answer), started]() mutable {
                assert(self->m_state == State::Calling);
                self->logCall(answer.record, started);
                self->reply(http::status::ok, std::move(answer.body));
            });
        });
    }

    // ---- access: the checks themselves are Access's (appserver/Access.h) ----------------------

    Access& access() const { return *options().access; }

    static RequestHead headOf(const http::request<http::string_body>& request) {
        RequestHead head;
        head.hasOrigin = request.find(http::field::origin) != request.end();
        head.contentType = std::string(request[http::field::content_type]);
        head.authorization = std::string(request[http::field::authorization]);
        return head;
    }

    std::optional<Answer> refused(const Caller& caller, const PreparedCall& call) {
        auto denial = access().refuseCall(caller, call.request);
        if (!denial) return std::nullopt;
        return Answer{wire::encodeFailed(call.request.idJson, *denial), CallRecord{call.request.method, "denied", 0}};
    }

    void replyWith(HttpReply refusal) {
        if (options().logCalls) writeLine(options(), "vorserver: http " + std::to_string(refusal.status) + " refused\n");
        m_response = {};
        for (auto& [name, value] : refusal.headers) m_response.set(name, value);
        reply(static_cast<http::status>(refusal.status), std::move(refusal.body), false);
    }

    // A token that must be looked up: the lookup blocks, so it runs on a worker, and the call
    // with it.
    void identifyThenCall(RequestHead head, std::string body, Clock::time_point started) {
        m_state = State::Calling;
        net::post(*m_shared->workers, [self = shared_from_this(), head = std::move(head), body = std::move(body),
                                       started]() mutable {
            std::variant<Answer, HttpReply> outcome = self->identifiedAnswer(head, body);
            net::post(self->m_stream.get_executor(), [self, outcome = std::move(outcome), started]() mutable {
                if (auto* refusal = std::get_if<HttpReply>(&outcome)) return self->replyWith(std::move(*refusal));
                auto& answer = std::get<Answer>(outcome);
                self->logCall(answer.record, started);
                self->reply(http::status::ok, std::move(answer.body));
            });
        });
    }

    std::variant<Answer, HttpReply> identifiedAnswer(const RequestHead& head, std::string_view body) {
        auto who = access().identify(head);
        if (auto* refusal = std::get_if<HttpReply>(&who)) return std::move(*refusal);
        auto prepared = prepareCall(body, m_shared->limits);
        if (auto* answer = std::get_if<Answer>(&prepared)) return std::move(*answer);
        const auto& call = std::get<PreparedCall>(prepared);
        if (auto denied = refused(*std::get<CallerPtr>(who), call)) return std::move(*denied);
        return run(call);
    }

    // POST /session: a password check is slow on purpose, so it runs on a worker.
    void signIn(http::request<http::string_body>&& request) {
        if (request.method() != http::verb::post) {
            m_response = {};
            m_response.set(http::field::allow, "POST");
            return reply(http::status::method_not_allowed, R"({"error":"only POST is served"})", false);
        }
        m_state = State::Calling;
        net::post(*m_shared->workers, [self = shared_from_this(), head = headOf(request),
                                       body = std::move(request.body())]() mutable {
            HttpReply answer = self->access().signIn(head, body);
            net::post(self->m_stream.get_executor(), [self, answer = std::move(answer)]() mutable {
                self->m_response = {};
                for (auto& [name, value] : answer.headers) self->m_response.set(name, value);
                self->reply(static_cast<http::status>(answer.status), std::move(answer.body), false);
            });
        });
    }

    bool takeInlineSlot() {
        int free = m_shared->inlineSlots.load(std::memory_order_relaxed);
        while (free > 0)
            if (m_shared->inlineSlots.compare_exchange_weak(free, free - 1, std::memory_order_acquire)) return true;
        return false;
    }

    Answer run(const PreparedCall& call) {
        if (options().onCall) {
            try {
                options().onCall(call.request);
            } catch (...) {
            }
        }
        const auto started = Clock::now();
        Answer answer = runCall(call, *m_shared->database);
        m_shared->costs.record(call.method, Clock::now() - started);
        return answer;
    }

    void logCall(const CallRecord& record, Clock::time_point started) const {
        if (!options().logCalls) return;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        char line[256];
        std::snprintf(line, sizeof line, "vorserver: %.64s %.3f ms %zu rows %s\n",
                      record.method.empty() ? "-" : record.method.c_str(), ms, record.rows, record.outcome.c_str());
        writeLine(options(), line);
    }

    // Writes a JSON answer; fresh headers unless keepHeaders (a caller that set some already).
    void reply(http::status status, std::string body, bool freshHeaders = true) {
        if (freshHeaders) m_response = {};
        m_response.result(status);
        m_response.version(m_version);
        m_response.set(http::field::server, "vorserver");
        m_response.set(http::field::content_type, "application/json");
        m_response.keep_alive(m_keepAlive);
        m_response.body() = std::move(body);
        m_response.prepare_payload();
        write();
    }

    // An answer after which the connection cannot go on (the rest of the request is unread).
    void replyAndClose(http::status status, std::string_view text) {
        if (options().logCalls) writeLine(options(), "vorserver: http " + std::to_string(static_cast<int>(status)) + " " + std::string(text) + "\n");
        m_keepAlive = false;
        m_drainAfterWrite = true;
        m_response = {};
        m_response.result(status);
        m_response.version(11);
        m_response.set(http::field::server, "vorserver");
        m_response.set(http::field::content_type, "text/plain");
        m_response.keep_alive(false);
        m_response.body() = std::string(text) + "\n";
        m_response.prepare_payload();
        write();
    }

    void refuse() {
        if (options().logCalls) writeLine(options(), "vorserver: http 503 connection refused, at the limit of connections\n");
        m_keepAlive = false;
        m_drainAfterWrite = true;
        m_response = {};
        m_response.result(http::status::service_unavailable);
        m_response.set(http::field::server, "vorserver");
        m_response.set(http::field::content_type, "text/plain");
        m_response.set(http::field::retry_after, "1");
        m_response.keep_alive(false);
        m_response.body() = "the server is at its limit of connections\n";
        m_response.prepare_payload();
        write();
    }

    void write() {
        m_state = State::Writing;
        m_stream.expires_after(options().writeTimeout);
        if (m_tls)
            http::async_write(*m_tls, m_response, beast::bind_front_handler(&Session::onWrite, shared_from_this()));
        else
            http::async_write(m_stream, m_response, beast::bind_front_handler(&Session::onWrite, shared_from_this()));
    }

    void onWrite(beast::error_code ec, std::size_t) {
        assert(m_state == State::Writing);
        m_stream.expires_never();
        if (ec) return closeNow();
        if (m_drainAfterWrite) return drainAndClose();
        if (!m_keepAlive || m_shared->stopping) return shutdownAndClose();
        doRead();
    }

    // Closing with unread bytes in the socket would reset the connection and could destroy the
    // answer just sent before the client reads it: stop sending, read what is left for a short
    // while, then close.
    void drainAndClose() {
        m_state = State::Closing;
        beast::error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        m_stream.expires_after(std::min<std::chrono::milliseconds>(options().readTimeout, kMaxDrain));
        readDiscard();
    }

    void readDiscard() {
        m_stream.async_read_some(net::buffer(m_scratch), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->m_drained += n;
            if (ec || self->m_drained > kMaxDrainBytes) return self->closeNow();
            self->readDiscard();
        });
    }

    void shutdownAndClose() {
        beast::error_code ec;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        closeNow();
    }

    void closeNow() {
        m_state = State::Closing;
        m_readTimer.cancel();
        beast::error_code ec;
        m_stream.socket().close(ec);
    }

    beast::tcp_stream m_stream;
    // TLS over m_stream when the server has a certificate; deadlines and closing stay m_stream's.
    std::optional<net::ssl::stream<beast::tcp_stream&>> m_tls;
    net::steady_timer m_readTimer;
    std::shared_ptr<Shared> m_shared;
    bool m_counted = true;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::response<http::string_body> m_response;
    State m_state = State::Reading;
    unsigned m_readSeq = 0;
    bool m_timedOut = false;
    bool m_keepAlive = true;
    bool m_drainAfterWrite = false;
    unsigned m_version = 11;
    std::size_t m_drained = 0;
    std::array<char, 4096> m_scratch{};
};

}  // namespace

struct Server::Impl {
    explicit Impl(ServerOptions options, std::shared_ptr<db::Database> database)
        : shared(std::make_shared<Shared>()),
          workers(static_cast<std::size_t>(options.workerThreads)),
          acceptor(net::make_strand(ioc)),
          retryTimer(acceptor.get_executor()) {
        shared->limits.maxBodyBytes = options.maxBodyBytes;
        shared->limits.maxDepth = options.maxDepth;
        shared->inlineSlots = options.ioThreads - 1;
        shared->options = std::move(options);
        shared->database = std::move(database);
        shared->workers = &workers;
        if (!shared->options.tlsCertFile.empty()) shared->tls = tlsContext(shared->options);
    }

    static std::unique_ptr<net::ssl::context> tlsContext(const ServerOptions& o) {
        auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
        context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                             net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                             net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
        beast::error_code ec;
        context->use_certificate_chain_file(o.tlsCertFile, ec);
        if (ec) throw std::runtime_error("cannot load the TLS certificate " + o.tlsCertFile + ": " + ec.message());
        context->use_private_key_file(o.tlsKeyFile, net::ssl::context::pem, ec);
        if (ec) throw std::runtime_error("cannot load the TLS key " + o.tlsKeyFile + ": " + ec.message());
        return context;
    }

    void listen() {
        const ServerOptions& o = shared->options;
        beast::error_code ec;
        const auto address = net::ip::make_address(o.address, ec);
        if (ec) throw std::invalid_argument("no IP address: " + o.address);
        const tcp::endpoint endpoint(address, o.port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(net::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(net::socket_base::max_listen_connections);
        port = acceptor.local_endpoint().port();
        doAccept();
        for (int i = 0; i < o.ioThreads; ++i) threads.emplace_back([this] { ioc.run(); });
    }

    void doAccept() {
        acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open() || shared->stopping) return;
            if (ec) {
                // Out of descriptors, most likely: wait a little rather than spin on the error.
                if (shared->options.logCalls) writeLine(shared->options, "vorserver: accept failed: " + ec.message() + "\n");
                retryTimer.expires_after(std::chrono::milliseconds(50));
                retryTimer.async_wait([this](beast::error_code e) {
                    if (!e && !shared->stopping) doAccept();
                });
                return;
            }
            socket.set_option(tcp::no_delay(true), ec);  // Nagle plus delayed ACKs cost ~40 ms a call
            if (shared->connections.load() >= shared->options.maxConnections) {
                // Answer 503 at a bounded cost: beyond as many refusals in flight, just close.
                if (shared->refusals.fetch_add(1) < shared->options.maxConnections)
                    std::make_shared<Session>(std::move(socket), shared, false)->start();
                else
                    shared->refusals.fetch_sub(1);
            } else {
                shared->connections.fetch_add(1);
                std::make_shared<Session>(std::move(socket), shared, true)->start();
            }
            doAccept();
        });
    }

    void stop() {
        if (stopped.exchange(true)) return;
        shared->stopping = true;
        net::dispatch(acceptor.get_executor(), [this] {
            beast::error_code ec;
            acceptor.close(ec);
            retryTimer.cancel();
        });
        std::vector<std::shared_ptr<Session>> live;
        {
            std::lock_guard lock(shared->mutex);
            for (auto& [ptr, weak] : shared->sessions)
                if (auto s = weak.lock()) live.push_back(std::move(s));
        }
        for (auto& s : live) s->onServerStop();
        live.clear();
        const auto deadline = Clock::now() + shared->options.stopGrace;
        while (shared->connections.load() > 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        keepRunning.reset();
        ioc.stop();
        for (auto& t : threads) t.join();
        threads.clear();
        workers.join();
    }

    std::shared_ptr<Shared> shared;
    net::thread_pool workers;
    net::io_context ioc;  // after workers: destroyed first, with the sessions its handlers hold
    // A call on the worker pool is no work the io_context knows of: without this guard the io
    // threads could return while its answer is still to be written.
    net::executor_work_guard<net::io_context::executor_type> keepRunning{ioc.get_executor()};
    tcp::acceptor acceptor;
    net::steady_timer retryTimer;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    std::atomic<bool> stopped{false};
};

Server::Server(ServerOptions options, std::shared_ptr<db::Database> database) {
    if (!database) throw std::invalid_argument("the server needs a database");
    if (!options.access) throw std::invalid_argument("the server needs an access check");
    if (options.tlsCertFile.empty() != options.tlsKeyFile.empty())
        throw std::invalid_argument("TLS needs both a certificate and a key");
    if (options.ioThreads < 1 || options.workerThreads < 1 || options.maxConnections < 1 || options.maxDepth < 1 ||
        options.readTimeout.count() <= 0 || options.writeTimeout.count() <= 0)
        throw std::invalid_argument("server options out of range");
    m_impl = std::make_unique<Impl>(std::move(options), std::move(database));
    try {
        m_impl->listen();
    } catch (const boost::system::system_error& e) {
        m_impl->stop();
        throw std::system_error(e.code(), "cannot listen on " + m_impl->shared->options.address + ":" +
                                              std::to_string(m_impl->shared->options.port));
    }
}

Server::~Server() {
    if (m_impl) m_impl->stop();
}

std::uint16_t Server::port() const noexcept { return m_impl->port; }

void Server::stop() { m_impl->stop(); }

int Server::connectionCount() const noexcept { return m_impl->shared->connections.load(); }

}  // namespace vor::appserver
