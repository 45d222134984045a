#include "Server.h"

#include "Log.h"
#include "Lookups.h"
#include "Methods.h"
#include "appserver/db/CallContext.h"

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
#include <variant>
#include <vector>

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

// One log line; text is the server's own words, anything from a request escaped already.
void writeLine(const ServerOptions& options, std::string_view text) {
    if (!options.logSink) return logLine(text, options.logTimestamps);
    std::string line = options.logTimestamps ? logTimestamp() : std::string();
    line += "vorserver: ";
    line += text;
    line += '\n';
    options.logSink(line);
}

// Bodies larger than this are decoded on a thread of their own, so that a client sending large
// bodies in a loop delays only other large bodies, never the io threads.
constexpr std::size_t kDecodeAsideAbove = 32u << 10;

// How long stop() waits for the answers of the calls it cancelled before it closes regardless.
constexpr std::chrono::milliseconds kCancelledAnswerWait{1500};

// While a call runs, bytes that arrive on its connection are kept for the next request up to
// this; beyond, the connection is no longer watched until the answer is sent.
constexpr std::size_t kWatchBytes = 4096;
constexpr std::size_t kMaxWatchedBytes = 64u << 10;

std::int64_t steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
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
    // One slot for each method of every served object.
    CallCosts() : m_micros(methodCount()) {
        // Unknown until measured: the first calls of a method go to the pool.
        for (auto& c : m_micros) c.store(kInlineBelow.count() * 4, std::memory_order_relaxed);
    }
    [[nodiscard]] bool cheap(const MethodSpec* method) const {
        const std::size_t i = index(method);
        return i < m_micros.size() && m_micros[i].load(std::memory_order_relaxed) < kInlineBelow.count();
    }
    void record(const MethodSpec* method, Clock::duration took) {
        const std::size_t i = index(method);
        if (i >= m_micros.size()) return;  // of no served object: never measured
        auto& slot = m_micros[i];
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
        const auto old = slot.load(std::memory_order_relaxed);
        // A moving average that a single slow call pushes over the line at once.
        slot.store(micros >= kInlineBelow.count() ? std::max(micros, old) : old - old / 4 + micros / 4,
                   std::memory_order_relaxed);
    }

private:
    // The method's place among the methods of every object, in the order they are served; the
    // number of slots for a method of no served object.
    static std::size_t index(const MethodSpec* method) {
        std::size_t i = 0;
        for (const ServerObject* object : serverObjects())
            for (const MethodSpec& m : object->methods()) {
                if (&m == method) return i;
                ++i;
            }
        assert(false && "a method of a served object");
        return i;
    }
    static std::size_t methodCount() {
        std::size_t count = 0;
        for (const ServerObject* object : serverObjects()) count += object->methods().size();
        return count;
    }
    std::vector<std::atomic<std::int64_t>> m_micros;
};

// A call that needs the database, shared by its connection, the thread that runs it, its
// deadline timer and a stopping server. Whoever moves it out of Queued first answers it: the
// thread that runs it, or the deadline, stop or the client's leaving before it ran.
struct Call {
    enum Phase { Queued, Running, Done };
    // work: what the call does, run under context; ended: its failed result when it was ended
    // (with the reason's text) before its work ran.
    using Work = std::function<Answer()>;
    using Ended = std::function<Answer(const std::string& why)>;
    Call(Work work, Ended ended, std::chrono::milliseconds budget, Clock::time_point started,
         const net::any_io_executor& timerExecutor, std::weak_ptr<Session> session)
        : work(std::move(work)), ended(std::move(ended)), context(budget), started(started), timer(timerExecutor),
          session(std::move(session)) {}
    bool claim(Phase from, Phase to) {
        int expected = from;
        return phase.compare_exchange_strong(expected, to);
    }
    Work work;
    Ended ended;
    db::CallContext context;
    Clock::time_point started;
    std::atomic<int> phase{Queued};
    net::steady_timer timer;  // on a strand of its own: it must fire while its session's strand is busy
    std::weak_ptr<Session> session;
};

// What every connection needs from the server. Sessions hold it by shared_ptr because the last of
// them may be destroyed with the io_context, after the Server's own members are gone.
struct Shared {
    ServerOptions options;
    wire::Limits limits;
    std::shared_ptr<db::Database> database;
    net::thread_pool* workers = nullptr;  // owned by the server; joined before sessions go
    net::thread_pool* decoders = nullptr; // likewise: large bodies are decoded there
    std::atomic<int> connections{0};
    std::atomic<int> refusals{0};
    std::atomic<bool> stopping{false};
    // Health probes waiting for the database: one at a time, so a database that hangs holds one
    // worker, not all of them, however often the balancer asks.
    std::atomic<bool> probing{false};
    CallCosts costs;
    // io threads that may be running a call at once: all but one, so that however long such
    // calls take, a thread is left to serve every other connection.
    std::atomic<int> inlineSlots{0};
    std::mutex mutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    // Counted connections by client address, and of them those being closed to make room (which
    // no longer count against the caps: they are on their way out).
    struct AddressCount {
        int open = 0;
        int closing = 0;
    };
    std::unordered_map<std::string, AddressCount> perAddress;
    int closing = 0;  // all connections being closed to make room
    std::unordered_map<Call*, std::weak_ptr<Call>> calls;  // calls that need the database, under way
    std::unique_ptr<net::ssl::context> tls;  // set: every connection speaks TLS
};

void endCall(const std::shared_ptr<Call>& call, db::CancelReason reason);

constexpr std::chrono::milliseconds kMaxDrain{1000};
constexpr std::size_t kMaxDrainBytes = 4u << 20;

class Session : public std::enable_shared_from_this<Session> {
public:
    // counted: the connection is one of maxConnections; otherwise it is one being refused.
    Session(tcp::socket&& socket, std::shared_ptr<Shared> shared, bool counted, std::string address, std::string peer)
        : m_stream(std::move(socket)), m_readTimer(m_stream.get_executor()), m_shared(std::move(shared)),
          m_counted(counted), m_address(std::move(address)), m_peer(std::move(peer)) {
        if (m_shared->tls) m_tls.emplace(m_stream, *m_shared->tls);
    }

    ~Session() {
        if (m_counted) {
            std::lock_guard lock(m_shared->mutex);
            m_shared->sessions.erase(this);
            m_shared->connections.fetch_sub(1);
            if (m_closingForRoom) leaveRoomCount();
            if (auto it = m_shared->perAddress.find(m_address); it != m_shared->perAddress.end() && --it->second.open <= 0)
                m_shared->perAddress.erase(it);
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

    // The client's address (no port), and since when the connection has waited for a request
    // (steady nanoseconds; 0 while it does not wait). Safe from any thread.
    [[nodiscard]] const std::string& address() const noexcept { return m_address; }
    [[nodiscard]] std::int64_t idleSince() const noexcept { return m_idleSince.load(std::memory_order_relaxed); }

    // Marks the connection as one to close for room. Under the shared mutex.
    void markClosingForRoom() {
        m_idleSince.store(0, std::memory_order_relaxed);
        m_closingForRoom = true;
        ++m_shared->closing;
        ++m_shared->perAddress[m_address].closing;
    }

    // Closes the connection marked for room, if it is still waiting for a request.
    void evict() {
        net::dispatch(m_stream.get_executor(), [self = shared_from_this()] {
            if (self->m_state != State::Reading) {
                // It took a request meanwhile: it stays, and counts again.
                std::lock_guard lock(self->m_shared->mutex);
                if (self->m_closingForRoom) self->leaveRoomCount();
                return;
            }
            if (self->options().logCalls)
                self->log("closed, the longest waiting for a request, to make room for a new connection");
            self->m_keepAlive = false;
            self->m_stream.cancel();
        });
    }

    // Under the shared mutex.
    void leaveRoomCount() {
        m_closingForRoom = false;
        --m_shared->closing;
        --m_shared->perAddress[m_address].closing;
    }

    // A call of this connection ended from outside (deadline, stop): its answer, on the strand.
    void answerEnded(const std::shared_ptr<Call>& call, db::CancelReason reason) {
        net::post(m_stream.get_executor(), [self = shared_from_this(), call, reason] {
            if (self->m_call != call) return;
            self->finish(call->ended(call->context.message(reason)), call->started);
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
        m_idleSince.store(steadyNanos(), std::memory_order_relaxed);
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
        m_idleSince.store(0, std::memory_order_relaxed);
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
        if (target == "/health") return handleHealth(request.method());
        if (target == kSessionPath) return signIn(std::move(request));
        if (target.size() == kLookupObjectName.size() + 1 && target.substr(1) == kLookupObjectName)
            return handleLookup(std::move(request));
        const ServerObject* object = target.empty() || target[0] != '/' ? nullptr : findServerObject(target.substr(1));
        if (object == nullptr) return reply(http::status::not_found, R"({"error":"no such server object"})");
        if (request.method() == http::verb::get) return reply(http::status::ok, objectDescription(*object));
        if (request.method() != http::verb::post) {
            m_response = {};
            m_response.set(http::field::allow, "GET, POST");
            return reply(http::status::method_not_allowed, R"({"error":"only GET and POST are served"})", false);
        }

        const auto started = Clock::now();
        withCaller(std::move(request), [this, object, started](CallerPtr caller, http::request<http::string_body>&& call) {
            callAs(std::move(caller), *object, std::move(call), started);
        });
    }

    // The call of a signed-in caller: decoded (a large body on a thread of its own), checked
    // against the caller's rights, then run.
    void callAs(CallerPtr caller, const ServerObject& object, http::request<http::string_body>&& request,
                Clock::time_point started) {
        m_state = State::Calling;
        if (request.body().size() > kDecodeAsideAbove) {
            watchPeer();
            net::post(*m_shared->decoders, [self = shared_from_this(), caller = std::move(caller), &object,
                                            body = std::move(request.body()), started] {
                auto prepared = prepareCall(object, body, self->m_shared->limits, self->options().maxCodes);
                net::post(self->m_stream.get_executor(), [self, caller, prepared = std::move(prepared), started]() mutable {
                    self->startCall(caller, std::move(prepared), started);
                });
            });
            return;
        }
        startCall(caller, prepareCall(object, request.body(), m_shared->limits, options().maxCodes), started);
    }

    // Runs then with the caller behind request's token: at once when the token was seen lately,
    // after a lookup on a worker otherwise. A request without a valid token, from a browser or
    // of another content type is answered here with its refusal and then never runs.
    template <class Then>
    void withCaller(http::request<http::string_body>&& request, Then then) {
        RequestHead head = headOf(request);
        if (auto refusal = access().screen(head)) return replyWith(std::move(*refusal));
        if (CallerPtr caller = access().recall(head)) {
            m_callLogin = caller->login;
            return then(std::move(caller), std::move(request));
        }
        m_state = State::Calling;
        net::post(*m_shared->workers, [self = shared_from_this(), head = std::move(head), request = std::move(request),
                                       then = std::move(then)]() mutable {
            auto who = self->access().identify(head);
            net::post(self->m_stream.get_executor(), [self, who = std::move(who), request = std::move(request),
                                                      then = std::move(then)]() mutable {
                if (auto* refusal = std::get_if<HttpReply>(&who)) return self->replyWith(std::move(*refusal));
                CallerPtr caller = std::get<CallerPtr>(std::move(who));
                self->m_callLogin = caller->login;
                then(std::move(caller), std::move(request));
            });
        });
    }

    void startCall(const CallerPtr& caller, std::variant<PreparedCall, Answer>&& prepared, Clock::time_point started) {
        assert(m_state == State::Calling);
        if (m_clientGone) return closeNow();
        if (auto* answer = std::get_if<Answer>(&prepared)) return finish(std::move(*answer), started);
        PreparedCall& prepCall = std::get<PreparedCall>(prepared);
        if (auto denied = refused(*caller, prepCall)) return finish(std::move(*denied), started);
        prepCall.caller = caller;
        Shared& shared = *m_shared;
        if (shared.stopping) return finish(failedCall(prepCall, "cancelled: the server is stopping"), started);
        // A call that needs no database cannot wait for it: answered here, whatever the database does.
        if (!needsDatabase(*prepCall.method)) return finish(run(prepCall), started);
        const bool cheap = shared.costs.cheap(prepCall.method);
        auto method = std::make_shared<const PreparedCall>(std::move(prepCall));
        // The work runs only from this session's own run(Call&), with the session alive: it holds
        // no reference that would keep the session alive through its call.
        startWork([this, method] { return run(*method); },
                  [method](const std::string& why) { return failedCall(*method, why, why); }, cheap, started);
    }

    // Runs work that needs the database as a call under a deadline: on this io thread when it
    // has been cheap and another io thread is left free, otherwise on the worker pool; answered
    // in time with the ended result when it waits past its deadline, the server stops or its
    // client goes. Any handler that reads the database goes through here.
    void startWork(Call::Work work, Call::Ended ended, bool cheap, Clock::time_point started) {
        assert(m_state == State::Calling);
        Shared& shared = *m_shared;
        auto call = std::make_shared<Call>(std::move(work), std::move(ended), options().callDeadline, started,
                                           net::make_strand(m_stream.get_executor()), weak_from_this());
        {
            std::lock_guard lock(shared.mutex);
            shared.calls.emplace(call.get(), call);
        }
        m_call = call;
        call->timer.expires_at(call->context.deadline());
        call->timer.async_wait([call](beast::error_code ec) {
            if (!ec) endCall(call, db::CancelReason::Deadline);
        });
        if (cheap && takeInlineSlot()) {
            if (!call->claim(Call::Queued, Call::Running)) {
                // Its deadline passed already; that answer is on its way.
                shared.inlineSlots.fetch_add(1, std::memory_order_release);
                return;
            }
            Answer answer = run(*call);
            shared.inlineSlots.fetch_add(1, std::memory_order_release);
            call->phase = Call::Done;
            return finish(std::move(answer), started);
        }
        // Database calls block. Those that are not known to be quick run on the worker pool,
        // sized like the database's connection pool, so the io threads go on serving every other
        // connection while a query runs; the answer comes back to this connection's strand. A
        // call that was answered while it waited for a worker (deadline, stop, client gone) is
        // not started. (A call run at once above is not watched: its own strand could not hear.)
        if (!m_watching) watchPeer();
        net::post(*shared.workers, [self = shared_from_this(), call]() {
            if (!call->claim(Call::Queued, Call::Running)) return;
            Answer answer = self->run(*call);
            call->phase = Call::Done;
            net::post(self->m_stream.get_executor(), [self, answer = std::move(answer), started = call->started]() mutable {
                self->finish(std::move(answer), started);
            });
        });
    }

    // The answer of the call under way, on the strand: logged, then sent, unless the client left.
    void finish(Answer answer, Clock::time_point started) {
        if (m_state != State::Calling) return;  // answered already
        if (m_call) {
            m_call->timer.cancel();
            std::lock_guard lock(m_shared->mutex);
            m_shared->calls.erase(m_call.get());
        }
        m_call.reset();
        logCall(answer.record, started);
        m_callLogin.clear();
        if (m_clientGone) return closeNow();
        if (m_watching) {
            beast::error_code ec;
            m_stream.socket().cancel(ec);
        }
        reply(http::status::ok, std::move(answer.body));
    }

    // While a call runs, reads from its connection: a client that closes gets its call dropped
    // (not started, or cancelled in the database) instead of computed for nobody. Bytes of a
    // next request sent early are kept for it.
    void watchPeer() {
        // A read under way on a TLS stream cannot be cancelled without harm to the stream: over
        // TLS of its own (not behind nginx) a gone client is noticed when its answer is written.
        if (m_tls) return;
        if (m_buffer.size() >= kMaxWatchedBytes) return;
        m_watching = true;
        m_stream.socket().async_read_some(m_buffer.prepare(kWatchBytes), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->onWatch(ec, n);
        });
    }

    void onWatch(beast::error_code ec, std::size_t n) {
        m_watching = false;
        m_buffer.commit(n);
        if (m_state == State::Calling && !ec) return watchPeer();
        if (m_state == State::Calling && ec != net::error::operation_aborted) {
            m_clientGone = true;
            m_keepAlive = false;
            if (m_call) endCall(m_call, db::CancelReason::ClientGone);
            return;
        }
        // The answer went out while this read was being cancelled: the next request is read now.
        if (m_readAfterWatch) {
            m_readAfterWatch = false;
            doRead();
        }
    }
    // GET /dtmDBGeral describes the object; POST runs one of the lookups it knows, always on the
    // worker pool (lookups are few and not worth the inline path's bookkeeping).
    void handleLookup(http::request<http::string_body>&& request) {
        if (request.method() == http::verb::get) return reply(http::status::ok, lookupObjectDescription());
        if (request.method() != http::verb::post) {
            m_response = {};
            m_response.set(http::field::allow, "GET, POST");
            return reply(http::status::method_not_allowed, R"({"error":"only GET and POST are served"})", false);
        }
        const auto started = Clock::now();
        withCaller(std::move(request), [this, started](CallerPtr, http::request<http::string_body>&& call) {
            m_state = State::Calling;
            auto prepared = prepareLookup(call.body(), m_shared->limits);
            if (auto* answer = std::get_if<Answer>(&prepared)) return finish(std::move(*answer), started);
            auto lookup = std::make_shared<const PreparedLookup>(std::move(std::get<PreparedLookup>(prepared)));
            startWork([this, lookup] { return runLookup(*lookup, *m_shared->database); },
                      [lookup](const std::string& why) { return failedCall(lookup->request, why, why); }, false, started);
        });
    }

    // GET /health: 200 when the database answers a probe within healthTimeout, 503 otherwise.
    // The body says only that, never any data, so it may be open to any balancer or monitor.
    void handleHealth(http::verb method) {
        if (method != http::verb::get) {
            m_response = {};
            m_response.set(http::field::allow, "GET");
            return reply(http::status::method_not_allowed, R"({"error":"only GET is served"})", false);
        }
        if (m_shared->probing.exchange(true)) return reply(http::status::service_unavailable, kUnhealthy);
        m_state = State::Calling;
        // Whichever comes first, the probe's answer or the deadline, answers; the other does nothing.
        auto answered = std::make_shared<bool>(false);
        auto timer = std::make_shared<net::steady_timer>(m_stream.get_executor(), options().healthTimeout);
        timer->async_wait([self = shared_from_this(), answered](beast::error_code ec) {
            if (ec || *answered) return;
            *answered = true;
            self->reply(http::status::service_unavailable, kUnhealthy);
        });
        net::post(*m_shared->workers, [self = shared_from_this(), answered, timer] {
            bool up = false;
            try {
                self->m_shared->database->ping();
                up = true;
            } catch (...) {
            }
            self->m_shared->probing = false;
            net::post(self->m_stream.get_executor(), [self, answered, timer, up] {
                if (*answered) return;
                *answered = true;
                timer->cancel();
                if (up) self->reply(http::status::ok, kHealthy);
                else self->reply(http::status::service_unavailable, kUnhealthy);
            });
        });
    }
    static constexpr const char* kHealthy = R"({"status":"ok"})";
    static constexpr const char* kUnhealthy = R"({"status":"unavailable"})";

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
        auto denial = access().refuseCall(caller, call.method, call.request);
        if (!denial) return std::nullopt;
        return Answer{wire::encodeFailed(call.request.idJson, *denial), CallRecord{call.request.method, "denied", 0}};
    }

    void replyWith(HttpReply refusal) {
        if (options().logCalls) log("http " + std::to_string(refusal.status) + " refused");
        m_response = {};
        for (auto& [name, value] : refusal.headers) m_response.set(name, value);
        reply(static_cast<http::status>(refusal.status), std::move(refusal.body), false);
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

    // Runs a call's work under its context, so that its deadline and cancellation reach the
    // database layer.
    Answer run(Call& call) {
        db::CallScope scope(call.context);
        if (const db::CancelReason r = call.context.stopReason(); r != db::CancelReason::None)
            return call.ended(call.context.message(r));
        return call.work();
    }

    // A line that names this connection's client; text must hold nothing unescaped from a request.
    void log(std::string_view text) const { writeLine(options(), m_peer + " " + std::string(text)); }

    void logCall(const CallRecord& record, Clock::time_point started) const {
        if (!options().logCalls) return;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        std::string method = record.method.empty() ? "-" : escapeForLog(record.method);
        if (method.size() > 200) method = method.substr(0, 200) + "...";
        char figures[96];
        std::snprintf(figures, sizeof figures, " %.3f ms %zu rows ", ms, record.rows);
        // Whose call it was: a login is of a restricted alphabet, escaped all the same.
        std::string text = (m_callLogin.empty() ? std::string("-") : escapeForLog(m_callLogin)) + " " + method +
                           figures + record.outcome;
        if (!record.detail.empty()) text += " (" + escapeForLog(record.detail) + ")";
        log(text);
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
        if (options().logCalls) log("http " + std::to_string(static_cast<int>(status)) + " " + std::string(text));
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
        if (options().logCalls) log("http 503 connection refused, at the limit of connections and none of them idle");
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
        if (m_watching) {
            m_readAfterWatch = true;  // the cancelled watch read has yet to finish
            return;
        }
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
    const std::string m_address;
    const std::string m_peer;  // address and port, as the log names the client
    std::string m_callLogin;   // the signed-in caller of the call under way, for its log line
    std::atomic<std::int64_t> m_idleSince{0};
    bool m_closingForRoom = false;  // under the shared mutex
    std::shared_ptr<Call> m_call;  // the call under way that needs the database
    bool m_watching = false;
    bool m_readAfterWatch = false;
    bool m_clientGone = false;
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

// Ends a call from outside its connection's strand: cancels its work, and answers it at once
// when it has not started (when it runs, its own answer says why it stopped).
void endCall(const std::shared_ptr<Call>& call, db::CancelReason reason) {
    call->context.cancel(reason);
    if (!call->claim(Call::Queued, Call::Done)) return;
    if (auto session = call->session.lock()) session->answerEnded(call, reason);
}

}  // namespace

struct Server::Impl {
    explicit Impl(ServerOptions options, std::shared_ptr<db::Database> database)
        : shared(std::make_shared<Shared>()),
          workers(static_cast<std::size_t>(options.workerThreads)),
          decoders(1),
          acceptor(net::make_strand(ioc)),
          retryTimer(acceptor.get_executor()) {
        shared->limits.maxBodyBytes = options.maxBodyBytes;
        shared->limits.maxDepth = options.maxDepth;
        shared->inlineSlots = options.ioThreads - 1;
        shared->options = std::move(options);
        shared->database = std::move(database);
        shared->workers = &workers;
        shared->decoders = &decoders;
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
                if (shared->options.logCalls) writeLine(shared->options, "accept failed: " + ec.message());
                retryTimer.expires_after(std::chrono::milliseconds(50));
                retryTimer.async_wait([this](beast::error_code e) {
                    if (!e && !shared->stopping) doAccept();
                });
                return;
            }
            socket.set_option(tcp::no_delay(true), ec);  // Nagle plus delayed ACKs cost ~40 ms a call
            const tcp::endpoint remote = socket.remote_endpoint(ec);
            if (ec) return doAccept();  // gone already
            std::string address = remote.address().to_string();
            std::string peer = remote.protocol() == tcp::v6() ? "[" + address + "]:" + std::to_string(remote.port())
                                                               : address + ":" + std::to_string(remote.port());
            if (admit(address)) {
                std::make_shared<Session>(std::move(socket), shared, true, std::move(address), std::move(peer))->start();
            } else if (shared->refusals.fetch_add(1) < shared->options.maxConnections) {
                // Answer 503 at a bounded cost: beyond as many refusals in flight, just close.
                std::make_shared<Session>(std::move(socket), shared, false, std::move(address), std::move(peer))->start();
            } else {
                shared->refusals.fetch_sub(1);
            }
            doAccept();
        });
    }

    // Counts a new connection from address in, making room when the server or the address is at
    // its cap by closing the connection (of that address, at its own cap) that has waited longest
    // for a request. False when there is no room to make.
    bool admit(const std::string& address) {
        std::shared_ptr<Session> victim;
        {
            std::lock_guard lock(shared->mutex);
            const auto it = shared->perAddress.find(address);
            const int fromAddress = it == shared->perAddress.end() ? 0 : it->second.open - it->second.closing;
            const int total = shared->connections.load() - shared->closing;
            if (fromAddress >= shared->options.maxConnectionsPerAddress) {
                victim = longestIdle(&address);
            } else if (total >= shared->options.maxConnections) {
                victim = longestIdle(nullptr);
            }
            const bool full = fromAddress >= shared->options.maxConnectionsPerAddress ||
                              total >= shared->options.maxConnections;
            if (full && !victim) return false;
            if (victim) victim->markClosingForRoom();
            ++shared->perAddress[address].open;
            shared->connections.fetch_add(1);
        }
        // The victim's count goes when it has closed: until then the server is over its cap by
        // the connections being closed, never by more.
        if (victim) victim->evict();
        return true;
    }

    // The connection waiting longest for a request, of address when given. Under shared->mutex.
    std::shared_ptr<Session> longestIdle(const std::string* address) {
        std::shared_ptr<Session> best;
        std::int64_t bestSince = 0;
        for (auto& [ptr, weak] : shared->sessions) {
            const std::int64_t since = ptr->idleSince();
            if (since == 0 || (best && since >= bestSince) || (address && ptr->address() != *address)) continue;
            if (auto s = weak.lock()) {
                best = std::move(s);
                bestSince = since;
            }
        }
        return best;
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
        const auto waitForConnections = [&](std::chrono::milliseconds bound) {
            const auto deadline = Clock::now() + bound;
            while (shared->connections.load() > 0 && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        waitForConnections(shared->options.stopGrace);
        // Calls still under way may wait for the database for long: cancelled there, and their
        // clients told so, rather than waited for.
        std::vector<std::shared_ptr<Call>> running;
        {
            std::lock_guard lock(shared->mutex);
            for (auto& [ptr, weak] : shared->calls)
                if (auto c = weak.lock()) running.push_back(std::move(c));
        }
        for (auto& c : running) endCall(c, db::CancelReason::Stopping);
        running.clear();
        waitForConnections(kCancelledAnswerWait);
        keepRunning.reset();
        ioc.stop();
        for (auto& t : threads) t.join();
        threads.clear();
        workers.join();
        decoders.join();
    }

    std::shared_ptr<Shared> shared;
    net::thread_pool workers;
    net::thread_pool decoders;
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
    if (options.ioThreads < 1 || options.workerThreads < 1 || options.maxConnections < 1 ||
        options.maxConnectionsPerAddress < 1 || options.maxDepth < 1 || options.readTimeout.count() <= 0 ||
        options.writeTimeout.count() <= 0 || options.callDeadline.count() <= 0)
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
