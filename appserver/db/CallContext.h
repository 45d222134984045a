// The deadline and cancellation of one call, shared between the thread that runs the call and
// the threads that may end it (its deadline timer, the connection that notices its client gone,
// a server that stops). The database layer finds the context of the call it serves through
// currentCall(), so no method signature carries it and any handler can run under one.
#pragma once

#include "appserver/db/Database.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vor::db {

enum class CancelReason { None, Deadline, ClientGone, Stopping };

class CallContext {
public:
    using Clock = std::chrono::steady_clock;

    // A call that must end within budget from now.
    explicit CallContext(std::chrono::milliseconds budget) : m_budget(budget), m_deadline(Clock::now() + budget) {}
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;

    [[nodiscard]] Clock::time_point deadline() const noexcept { return m_deadline; }
    [[nodiscard]] std::chrono::milliseconds budget() const noexcept { return m_budget; }

    // Why the call must stop now: the reason it was cancelled with, Deadline once the deadline
    // has passed, otherwise None. Cheap enough for a progress callback.
    [[nodiscard]] CancelReason stopReason() const noexcept {
        const CancelReason r = m_reason.load(std::memory_order_acquire);
        if (r != CancelReason::None) return r;
        return Clock::now() >= m_deadline ? CancelReason::Deadline : CancelReason::None;
    }

    // Ends the call from any thread: the first reason given stays, and the statement running
    // now (see Interruption) is interrupted. Never throws.
    void cancel(CancelReason reason) noexcept {
        CancelReason none = CancelReason::None;
        if (reason == CancelReason::None || !m_reason.compare_exchange_strong(none, reason)) return;
        std::lock_guard lock(m_mutex);
        if (m_interrupt) {
            try {
                m_interrupt();
            } catch (...) {
            }
        }
    }

    // The text a client gets for a call ended for reason.
    [[nodiscard]] std::string message(CancelReason reason) const {
        switch (reason) {
            case CancelReason::Deadline:
                return "timeout: the call took longer than its deadline of " + std::to_string(m_budget.count()) +
                       " ms and was cancelled";
            case CancelReason::ClientGone: return "cancelled: the client closed its connection";
            case CancelReason::Stopping: return "cancelled: the server is stopping";
            case CancelReason::None: break;
        }
        return "cancelled";
    }

    // Throws CallCancelled when the call must stop (stopReason() is not None).
    inline void check() const;

    // While one lives, cancel() runs its function: how a backend stops a statement that blocks
    // this thread (PQcancel, for one). The function must be safe to run from another thread.
    class Interruption {
    public:
        Interruption(CallContext& call, std::function<void()> interrupt) : m_call(call) {
            std::lock_guard lock(m_call.m_mutex);
            m_call.m_interrupt = std::move(interrupt);
        }
        ~Interruption() {
            std::lock_guard lock(m_call.m_mutex);
            m_call.m_interrupt = nullptr;
        }
        Interruption(const Interruption&) = delete;
        Interruption& operator=(const Interruption&) = delete;

    private:
        CallContext& m_call;
    };

private:
    std::chrono::milliseconds m_budget;
    Clock::time_point m_deadline;
    std::atomic<CancelReason> m_reason{CancelReason::None};
    std::mutex m_mutex;
    std::function<void()> m_interrupt;
};

// A call ended before its work was done: past its deadline, its client gone, or the server
// stopping. The message is the one the client gets.
class CallCancelled : public DatabaseError {
public:
    CallCancelled(CancelReason reason, const std::string& message) : DatabaseError(message), m_reason(reason) {}
    [[nodiscard]] CancelReason reason() const noexcept { return m_reason; }

private:
    CancelReason m_reason;
};

// A call whose deadline passed while it waited for a database connection: the server was busy
// with other calls, not slow with this one.
class NoConnectionInTime : public CallCancelled {
public:
    explicit NoConnectionInTime(const std::string& message) : CallCancelled(CancelReason::Deadline, message) {}
};

inline void CallContext::check() const {
    if (const CancelReason r = stopReason(); r != CancelReason::None) throw CallCancelled(r, message(r));
}

namespace detail {
inline thread_local CallContext* t_currentCall = nullptr;
}

// The context of the call that this thread runs now; null outside a call (start-up, loading).
[[nodiscard]] inline CallContext* currentCall() noexcept { return detail::t_currentCall; }

// Makes call the current one of this thread for the scope's life.
class CallScope {
public:
    explicit CallScope(CallContext& call) : m_previous(detail::t_currentCall) { detail::t_currentCall = &call; }
    ~CallScope() { detail::t_currentCall = m_previous; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    CallContext* m_previous;
};

}  // namespace vor::db
