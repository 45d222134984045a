// Which connections the server takes: a cap on all of them and one per client address. At
// either cap the connection that has waited longest for a request (of that address, at its own
// cap) is closed to make room; only when none waits is the new one refused.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vor::appserver::serve {

class Session;

class Admission {
public:
    // maxRefusals: how many refused connections may be answered 503 at once.
    Admission(int maxConnections, int maxPerAddress, int maxRefusals)
        : m_maxConnections(maxConnections), m_maxPerAddress(maxPerAddress), m_maxRefusals(maxRefusals) {}

    // Counts a new connection from address in, making room at a cap by evicting the connection
    // that has waited longest for a request. False when there is no room to make.
    [[nodiscard]] bool admit(const std::string& address);
    // A refused connection that may be answered 503: true while fewer than maxRefusals are,
    // then the caller must release it once answered; false: close it without a word.
    [[nodiscard]] bool takeRefusal();
    void releaseRefusal() noexcept { m_refusals.fetch_sub(1); }

    // An admitted connection starts, and is gone (from its destructor).
    void enter(Session* session, std::weak_ptr<Session> weak);
    void leave(Session* session, const std::string& address);
    // An evicted connection took a request before it closed: it stays, and counts again.
    void keep(Session* session);

    // Every connection open now, and their number.
    [[nodiscard]] std::vector<std::shared_ptr<Session>> live();
    [[nodiscard]] int count() const noexcept { return m_connections.load(); }

private:
    std::shared_ptr<Session> longestIdle(const std::string* address);  // under m_mutex
    void markClosing(Session* session);                                  // under m_mutex
    void unmarkClosing(Session* session);                                // under m_mutex

    struct Entry {
        std::weak_ptr<Session> weak;
        bool closingForRoom = false;
    };
    // Counted connections by client address, and of them those being closed to make room (which
    // no longer count against the caps: they are on their way out).
    struct AddressCount {
        int open = 0;
        int closing = 0;
    };
    const int m_maxConnections;
    const int m_maxPerAddress;
    const int m_maxRefusals;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_refusals{0};
    std::mutex m_mutex;
    std::unordered_map<Session*, Entry> m_sessions;
    std::unordered_map<std::string, AddressCount> m_perAddress;
    int m_closing = 0;  // all connections being closed to make room
};

}  // namespace vor::appserver::serve
