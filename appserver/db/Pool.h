// A fixed-size pool of database connections: one connection per concurrent call, created on
// first need, handed back when the call ends. A caller that finds every connection busy waits,
// within a call no longer than the call may (see CallContext).
#pragma once

#include "appserver/db/CallContext.h"
#include "appserver/db/Stats.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vor::db::detail {

template <class Connection>
class Pool {
public:
    using Factory = std::function<std::unique_ptr<Connection>()>;

    // size >= 1. The factory opens one connection and throws when it cannot.
    Pool(int size, Factory factory) : m_size(size), m_factory(std::move(factory)) { assert(m_size >= 1); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // A connection held for the duration of one call; it returns to the pool on destruction.
    class Lease {
    public:
        Lease(Pool& pool, std::unique_ptr<Connection> c) : m_pool(&pool), m_connection(std::move(c)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (m_connection) m_pool->giveBack(std::move(m_connection));
        }
        [[nodiscard]] Connection& operator*() const noexcept { return *m_connection; }
        [[nodiscard]] Connection* operator->() const noexcept { return m_connection.get(); }

    private:
        Pool* m_pool = nullptr;
        std::unique_ptr<Connection> m_connection;
    };

    // Waits for an idle connection or opens a new one while fewer than size exist. Throws what
    // the factory throws; the slot is then free for the next caller. Within a call the wait
    // ends with CallCancelled at the call's deadline or when it is cancelled.
    [[nodiscard]] Lease acquire() {
        std::unique_lock lock(m_mutex);
        const CallContext* call = currentCall();
        const auto ready = [&] { return !m_idle.empty() || m_open < m_size; };
        if (!ready()) g_poolWaits.fetch_add(1, std::memory_order_relaxed);
        if (call == nullptr) {
            m_available.wait(lock, ready);
        } else {
            // A cancellation does not signal this wait, so it looks again every little while.
            constexpr std::chrono::milliseconds kPoll{20};
            while (!ready()) {
                if (const CancelReason r = call->stopReason(); r == CancelReason::Deadline) {
                    throw NoConnectionInTime("timeout: no database connection came free within the call's deadline of " +
                                             std::to_string(call->budget().count()) + " ms");
                } else if (r != CancelReason::None) {
                    throw CallCancelled(r, call->message(r));
                }
                m_available.wait_until(lock, std::min(call->deadline(), CallContext::Clock::now() + kPoll));
            }
        }
        if (!m_idle.empty()) {
            auto c = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(c));
        }
        ++m_open;
        lock.unlock();
        try {
            return Lease(*this, m_factory());
        } catch (...) {
            lock.lock();
            --m_open;
            m_available.notify_one();
            throw;
        }
    }

private:
    void giveBack(std::unique_ptr<Connection> c) {
        {
            std::lock_guard lock(m_mutex);
            m_idle.push_back(std::move(c));
        }
        m_available.notify_one();
    }

    int m_size = 1;
    Factory m_factory;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<Connection>> m_idle;
    int m_open = 0;
};

}  // namespace vor::db::detail
