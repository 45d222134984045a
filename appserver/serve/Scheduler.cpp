#include "Scheduler.h"

#include "Session.h"

#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>

namespace vor::appserver::serve {

namespace {

// While a call runs, bytes that arrive on its connection are kept for the next request up to
// this; beyond, the connection is no longer watched until the answer is sent.
constexpr std::size_t kWatchBytes = 4096;
constexpr std::size_t kMaxWatchedBytes = 64u << 10;

// Every method of every object with its slot, in the order of their addresses.
std::vector<std::pair<const MethodSpec*, std::size_t>> servedMethods() {
    std::vector<std::pair<const MethodSpec*, std::size_t>> methods;
    for (const ServerObject* object : serverObjects())
        for (const MethodSpec& m : object->methods()) methods.emplace_back(&m, methods.size());
    std::sort(methods.begin(), methods.end());
    return methods;
}

}  // namespace

std::size_t CallCosts::slot(const MethodSpec* method) const {
    const auto at = std::lower_bound(m_methods.begin(), m_methods.end(), method,
                                     [](const auto& entry, const MethodSpec* m) { return std::less<>()(entry.first, m); });
    const bool served = at != m_methods.end() && at->first == method;
    assert(served && "a method of a served object");
    return served ? at->second : m_methods.size();
}

CallCosts::CallCosts() : m_methods(servedMethods()), m_micros(m_methods.size()) {
    // Unknown until measured: the first calls of a method go to the pool.
    for (auto& c : m_micros) c.store(kInlineBelow.count() * 4, std::memory_order_relaxed);
}

bool CallCosts::cheap(const MethodSpec* method) const {
    const std::size_t i = slot(method);
    return i < m_micros.size() && m_micros[i].load(std::memory_order_relaxed) < kInlineBelow.count();
}

void CallCosts::record(const MethodSpec* method, Clock::duration took) {
    const std::size_t i = slot(method);
    if (i >= m_micros.size()) return;  // of no served object: never measured
    auto& average = m_micros[i];
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    const auto old = average.load(std::memory_order_relaxed);
    // A moving average that a single slow call pushes over the line at once.
    average.store(micros >= kInlineBelow.count() ? std::max(micros, old) : old - old / 4 + micros / 4,
                  std::memory_order_relaxed);
}

void endCall(const std::shared_ptr<Call>& call, db::CancelReason reason) {
    call->context.cancel(reason);
    if (!call->claim(Call::Queued, Call::Done)) return;
    if (auto session = call->session.lock()) session->answerEnded(call, reason);
}

void Session::answerEnded(const std::shared_ptr<Call>& call, db::CancelReason reason) {
    net::post(m_stream.get_executor(), [self = shared_from_this(), call, reason] {
        if (self->m_call != call) return;
        self->finish(call->ended(reason, call->context.message(reason)), call->started);
    });
}

void Session::startWork(Call::Work work, Call::Ended ended, net::thread_pool& pool, Clock::time_point started,
                        bool cheap, std::optional<std::chrono::milliseconds> budget) {
    assert(m_state == State::Calling);
    Shared& shared = *m_shared;
    auto call = std::make_shared<Call>(std::move(work), std::move(ended), budget.value_or(options().callDeadline),
                                       started, weak_from_this());
    {
        std::lock_guard lock(m_callMutex);
        m_call = call;
        armCallTimer(call->context.deadline());
    }
    // Its request was read before the server began stopping, but it starts after the calls
    // under way were cancelled: it gets the same answer they did. (The call is published
    // before the flag is read and stop sets the flag before it walks the calls, so one of the
    // two always ends it.)
    if (shared.cancellingCalls.load()) endCall(call, db::CancelReason::Stopping);
    if (cheap && takeInlineSlot()) {
        if (!call->claim(Call::Queued, Call::Running)) {
            // Its deadline passed already; that answer is on its way.
            shared.inlineSlots.fetch_add(1, std::memory_order_release);
            return;
        }
        Outcome outcome = run(*call);
        shared.inlineSlots.fetch_add(1, std::memory_order_release);
        call->phase = Call::Done;
        return finish(std::move(outcome), started);
    }
    // Database calls block. Those that are not known to be quick run on a pool, the data calls'
    // sized like the database's connection pool, so the io threads go on serving every other
    // connection while a query runs; the answer comes back to this connection's strand. A
    // call that was answered while it waited for a thread (deadline, stop, client gone) is
    // not started. (A call run at once above is not watched: its own strand could not hear.)
    if (!m_watching) watchPeer();
    net::post(pool, [self = shared_from_this(), call]() {
        if (!call->claim(Call::Queued, Call::Running)) return;
        Outcome outcome = self->run(*call);
        call->phase = Call::Done;
        net::post(self->m_stream.get_executor(), [self, outcome = std::move(outcome), started = call->started]() mutable {
            self->finish(std::move(outcome), started);
        });
    });
}

void Session::finish(Outcome outcome, Clock::time_point started) {
    if (m_state != State::Calling) return;  // answered already
    if (m_call) {
        std::lock_guard lock(m_callMutex);
        m_call.reset();
    }
    if (m_evictableWait) {
        m_evictableWait = false;
        clearIdle();
        m_shared->admission.keep(this);
    }
    if (outcome.record) {
        logCall(*outcome.record, started);
        if (!m_callObjectName.empty()) {
            const auto* declared = m_callObject ? findMethod(m_callObject->methods(), outcome.record->method) : nullptr;
            const std::string_view method = m_callObject == nullptr ? std::string_view("Select")
                                            : declared            ? std::string_view(outcome.record->method)
                                                                  : std::string_view("other");
            m_shared->metrics.call(m_callObjectName, method, outcome.record->outcome,
                                   std::chrono::duration<double>(Clock::now() - started).count());
        }
    }
    m_callObject = nullptr;
    m_callObjectName = {};
    if (m_clientGone) {
        m_callLogin.clear();
        return closeNow();
    }
    if (outcome.next) {
        // The next step watches the client in its own way (a call) or not at all (a stream,
        // which reads the connection itself): this watch ends here, and a call takes it up again.
        if (m_watching) {
            m_rewatch = true;
            beast::error_code ec;
            m_stream.socket().cancel(ec);
        }
        return outcome.next();
    }
    m_callLogin.clear();
    send(std::move(outcome.reply));
}

// One timer serves the connection's calls, one at a time. A timer armed for an earlier call's
// deadline fires early for this one and waits again; only a deadline sooner than the armed one
// (a shorter budget) re-arms it at once.
void Session::armCallTimer(Clock::time_point deadline) {
    if (m_callTimerArmed && m_callTimerAt <= deadline) return;
    m_callTimerArmed = true;
    m_callTimerAt = deadline;
    m_callTimer.expires_at(deadline);
    m_callTimer.async_wait([weak = weak_from_this(), generation = ++m_callTimerGeneration](beast::error_code ec) {
        if (auto self = weak.lock()) self->onCallTimer(ec, generation);
    });
}

void Session::onCallTimer(beast::error_code ec, unsigned generation) {
    std::shared_ptr<Call> due;
    {
        std::lock_guard lock(m_callMutex);
        if (generation != m_callTimerGeneration) return;  // re-armed since: a newer wait stands
        m_callTimerArmed = false;
        if (ec || !m_call) return;  // the next call arms it again
        if (Clock::now() < m_call->context.deadline()) return armCallTimer(m_call->context.deadline());
        due = m_call;
    }
    // A call answered meanwhile is no longer queued: ending it only cancels what is left.
    endCall(due, db::CancelReason::Deadline);
}

void Session::endCallForStop() {
    std::shared_ptr<Call> call;
    {
        std::lock_guard lock(m_callMutex);
        call = m_call;
    }
    if (call) endCall(call, db::CancelReason::Stopping);
}

void Session::mayEvictWhileWaiting() {
    assert(m_state == State::Calling);
    m_evictableWait = true;
    m_idleSince.store(steadyNanos(), std::memory_order_relaxed);
}

// While a call runs, reads from its connection: a client that closes gets its call dropped
// (not started, or cancelled in the database) instead of computed for nobody. Bytes of a
// next request sent early are kept for it.
void Session::watchPeer() {
    // One watch at a time: a request's stages (its token's lookup, then its call) share it.
    if (m_watching || m_tlsDataPending || m_buffer.size() >= kMaxWatchedBytes) return;
    m_watching = true;
    if (m_tls) {
        // A read under way on a TLS stream cannot be cancelled without harm to the stream, so
        // over TLS the socket is only waited on, and what came is looked at without taking it.
        m_stream.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
            self->onWatch(ec ? ec : self->peekGone(), 0);
        });
        return;
    }
    m_stream.socket().async_read_some(m_buffer.prepare(kWatchBytes),
                                      [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                          self->onWatch(ec, n);
                                      });
}

// What the client sent over TLS while its call runs: the end of the connection (its close or a
// TLS alert, which is a close as well) is an error; a record of data (its next request, sent
// early) stops the watch, as no more can be learnt without reading it.
beast::error_code Session::peekGone() {
    std::uint8_t head[1];
    const ssize_t n = ::recv(m_stream.socket().native_handle(), head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    constexpr std::uint8_t kTlsAlert = 21;
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || (n == 1 && head[0] == kTlsAlert))
        return net::error::eof;
    m_tlsDataPending = n == 1;
    return {};
}

void Session::onWatch(beast::error_code ec, std::size_t n) {
    m_watching = false;
    m_buffer.commit(n);
    if (m_state == State::Calling && !ec) {
        if (m_tlsDataPending) return;  // the next request waits to be read in turn
        return watchPeer();
    }
    if (m_state == State::Calling && ec != net::error::operation_aborted) {
        m_clientGone = true;
        m_keepAlive = false;
        if (m_call) endCall(m_call, db::CancelReason::ClientGone);
        return;
    }
    if (m_rewatch) {
        m_rewatch = false;
        if (m_state == State::Calling) return watchPeer();
    }
    // The answer went out while this read was being cancelled: the next request is read now.
    if (m_readAfterWatch) {
        m_readAfterWatch = false;
        doRead();
    }
}

bool Session::takeInlineSlot() {
    int free = m_shared->inlineSlots.load(std::memory_order_relaxed);
    while (free > 0)
        if (m_shared->inlineSlots.compare_exchange_weak(free, free - 1, std::memory_order_acquire)) return true;
    return false;
}

Answer Session::run(const PreparedCall& call) {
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
Outcome Session::run(Call& call) {
    db::CallScope scope(call.context);
    if (const db::CancelReason r = call.context.stopReason(); r != db::CancelReason::None)
        return call.ended(r, call.context.message(r));
    return call.work();
}

void Session::logCall(const CallRecord& record, Clock::time_point started) const {
    if (!options().logCalls) return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::string method = record.method.empty() ? "-" : escapeForLog(record.method);
    if (method.size() > 200) method = method.substr(0, 200) + "...";
    char figures[96];
    std::snprintf(figures, sizeof figures, " %.3f ms %zu rows ", ms, record.rows);
    // Whose call it was: a login is of a restricted alphabet, escaped all the same.
    const std::string login = m_callLogin.empty() ? std::string("-") : escapeForLog(m_callLogin);
    std::string text = login + " " + method + figures + record.outcome;
    if (!record.detail.empty()) text += " (" + escapeForLog(record.detail) + ")";
    std::vector<LogField> fields = {{"login", login},
                                    {"method", method},
                                    {"ms", {}, ms, true},
                                    {"rows", {}, static_cast<double>(record.rows), true},
                                    {"outcome", record.outcome}};
    if (!record.detail.empty()) fields.push_back({"detail", escapeForLog(record.detail)});
    log(text, std::move(fields));
}

}  // namespace vor::appserver::serve
