// One client connection: reads requests (over TLS when the server has a certificate) within
// their deadlines, hands each to its route (Routes.h), writes the answer and closes as the limits
// say. Everything runs on the connection's strand unless a function says otherwise. The call
// scheduler's part of a session is in Scheduler.cpp.
#pragma once

#include "appserver/serve/Reply.h"
#include "appserver/serve/Scheduler.h"
#include "appserver/serve/Shared.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vor::appserver::serve {

class Session : public std::enable_shared_from_this<Session> {
public:
    // counted: the connection is one that admission let in; otherwise it is one being refused.
    Session(tcp::socket&& socket, std::shared_ptr<Shared> shared, bool counted, std::string address, std::string peer);
    ~Session();

    // Starts reading requests. Must be called once, right after construction.
    void start();
    // The server stops: an idle connection closes now, one with a call under way after its answer.
    void onServerStop();

    // ---- for admission; safe from any thread ----------------------------------------------
    // The client's address (no port), and since when the connection has waited for a request
    // (steady nanoseconds; 0 while it does not wait).
    [[nodiscard]] const std::string& address() const noexcept { return m_address; }
    [[nodiscard]] std::int64_t idleSince() const noexcept { return m_idleSince.load(std::memory_order_relaxed); }
    void clearIdle() noexcept { m_idleSince.store(0, std::memory_order_relaxed); }
    // Closes the connection that admission marked for room if it still waits for a request; one
    // whose answer is still being written closes once it is out.
    void evict();

    // ---- for the routes ----------------------------------------------------------------------
    [[nodiscard]] const ServerOptions& options() const { return m_shared->options; }
    [[nodiscard]] Shared& shared() const { return *m_shared; }
    [[nodiscard]] std::shared_ptr<Shared> sharedHandle() const { return m_shared; }
    [[nodiscard]] Access& access() const { return *options().access; }
    [[nodiscard]] net::any_io_executor executor() { return m_stream.get_executor(); }
    // The request is answered later, from a worker or a timer, back on this strand.
    void awaitAnswer() { m_state = State::Calling; }
    // Sends reply (the request's answer) and reads the next request unless it closes.
    void send(Reply reply);
    // Sends the access check's refusal, and logs it.
    void refuseWith(HttpReply refusal);
    // The signed-in caller of the request being answered, for its log line.
    void setCallLogin(std::string login) { m_callLogin = std::move(login); }
    // The object of the call under way, for the metrics: a served object, or nullptr with
    // name for the lookups.
    void setCallObject(const ServerObject* object, std::string_view name) {
        m_callObject = object;
        m_callObjectName = name;
    }
    // A line that names this connection's client; text must hold nothing unescaped from a request.
    // A log line about this connection: the client first (see client()), then text; a JSON
    // line carries the client and fields as fields of their own.
    void log(std::string_view text, std::vector<LogField> fields = {}) const;
    // The client as the log names it: the connection's address and port, or the address that a
    // trusted balancer gave for the request under way.
    [[nodiscard]] const std::string& client() const noexcept { return m_forwardedFor.empty() ? m_peer : m_forwardedFor; }

    // ---- the call scheduler (Scheduler.cpp) -------------------------------------------------
    // Runs work that needs the database as a call under a deadline: on this io thread when it
    // is cheap and another io thread is left free, otherwise on the worker pool; answered in
    // time with the ended result when it waits past its deadline, the server stops or its
    // client goes. Any handler that reads the database goes through here.
    // pool: where it runs when not here; budget: its deadline (none: the call deadline).
    void startWork(Call::Work work, Call::Ended ended, net::thread_pool& pool, Clock::time_point started,
                   bool cheap = false, std::optional<std::chrono::milliseconds> budget = std::nullopt);
    // The outcome of the call under way: logged, then sent or taken further, unless the client left.
    void finish(Outcome outcome, Clock::time_point started);
    void finish(Answer answer, Clock::time_point started) { finish(answered(std::move(answer)), started); }
    // While the request waits for work that only spends time (a password check), the connection
    // may be closed to make room as a connection waiting for a request may.
    void mayEvictWhileWaiting();
    // A call of this connection ended from outside (deadline, stop): its answer, on the strand.
    void answerEnded(const std::shared_ptr<Call>& call, db::CancelReason reason);
    // The server stops: the call under way, if any, is cancelled and answered so. Any thread.
    void endCallForStop();
    // Runs a checked call on the database, recording what it cost. Blocks.
    Answer run(const PreparedCall& call);
    // While a call runs, reads from the connection so that a client that leaves is noticed.
    void watchPeer();
    // Whether the client left while its request was being answered: nothing more to send.
    [[nodiscard]] bool clientGone() const { return m_clientGone; }
    void closeNow();

    // ---- the change feed (Stream.cpp) -------------------------------------------------------
    // Turns the connection into subscription's event stream: the head goes out now, then every
    // frame the hub queues, until the hub ends it, the client leaves or a write does not finish
    // within the write timeout. From then on the connection counts against the feed's limits,
    // not the connection caps, and is never idle.
    void startStream(feed::SubscriptionPtr subscription);
    // The hub has frames for the stream, or ended it (run on the strand).
    void streamPumpFromHub() { streamPump(); }

private:
    enum class State { Reading, Calling, Writing, Closing, Streaming };

    void begin();
    void handshake();
    void doRead();
    void armReadTimer();
    void onReadTimer(beast::error_code ec);
    void onRead(beast::error_code ec, std::size_t);
    void handleRequest(Request&& request);
    void replyAndClose(http::status status, std::string_view text);
    void refuse();
    void write();
    void onWrite(beast::error_code ec, std::size_t);
    void drainAndClose();
    void readDiscard();
    void shutdownAndClose();
    // Scheduler.cpp
    Outcome run(Call& call);
    void onWatch(beast::error_code ec, std::size_t n);
    beast::error_code peekGone();
    void armCallTimer(Clock::time_point deadline);  // under m_callMutex
    void onCallTimer(beast::error_code ec, unsigned generation);
    bool takeInlineSlot();
    void logCall(const CallRecord& record, Clock::time_point started) const;
    // Stream.cpp
    void streamPump();
    void streamWrite();
    void streamWatch();

    beast::tcp_stream m_stream;
    // TLS over m_stream when the server has a certificate; deadlines and closing stay m_stream's.
    std::optional<net::ssl::stream<beast::tcp_stream&>> m_tls;
    net::steady_timer m_readTimer;
    std::shared_ptr<Shared> m_shared;
    bool m_counted = true;
    const std::string m_address;
    const std::string m_peer;  // address and port, as the log names the client
    std::string m_forwardedFor;  // the client behind a trusted balancer, for the request under way
    std::string m_callLogin;   // the signed-in caller of the call under way, for its log line
    const ServerObject* m_callObject = nullptr;
    std::string_view m_callObjectName;
    std::atomic<std::int64_t> m_idleSince{0};
    // The call scheduler's state.
    // The call under way that needs the database: set and cleared on this strand under
    // m_callMutex, so that the deadline and a stopping server can read it from elsewhere.
    std::shared_ptr<Call> m_call;
    std::mutex m_callMutex;
    // Its deadline, on a strand of its own: it must fire while this strand is busy. It is
    // armed for the earliest deadline it must see and left to run out rather than cancelled
    // when a call ends: it then finds a later call, waits again for that one's deadline, or
    // rests until the next call (all under m_callMutex).
    net::strand<net::any_io_executor> m_timerStrand;
    net::steady_timer m_callTimer;
    bool m_callTimerArmed = false;
    Clock::time_point m_callTimerAt{};
    unsigned m_callTimerGeneration = 0;
    bool m_watching = false;
    bool m_readAfterWatch = false;
    bool m_clientGone = false;
    bool m_evictableWait = false;
    bool m_rewatch = false;  // a cancelled watch that the request's next step takes up again
    bool m_tlsDataPending = false;  // over TLS, the next request came while the call ran
    // The transport's.
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    // The answer being written, its head then its body; the memory stays for the next one.
    struct Outgoing {
        std::string head;
        std::string body;
    };
    Outgoing m_response;
    // The read deadline. Like the call's, its timer is left to run out: it looks at the
    // deadline of the read under way then, if any.
    Clock::time_point m_readDeadline{};
    bool m_readTimerArmed = false;
    State m_state = State::Reading;
    bool m_timedOut = false;
    bool m_keepAlive = true;
    bool m_drainAfterWrite = false;
    unsigned m_version = 11;
    std::size_t m_drained = 0;
    std::array<char, 4096> m_scratch{};
    // The stream's.
    feed::SubscriptionPtr m_subscription;
    std::string m_streamOut;
    bool m_streamWriting = false;
};

}  // namespace vor::appserver::serve
