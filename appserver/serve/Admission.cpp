/*
 * Keeps the connection counts behind the two caps and picks which waiting session gives way to a
 * new one. A session chosen by admit is marked as closing and stops counting at once, then either
 * leaves or is kept and counts again. The maps and the closing counts change only under the mutex;
 * the totals of connections and refusals are atomics.
 */
#include "Admission.h"

#include "Session.h"

namespace vor::appserver::serve {

bool Admission::admit(const std::string& address) {
    // Held outside the locked block so that evict() runs with the mutex released; leave() and
    // keep() lock the same non-recursive mutex.
    std::shared_ptr<Session> victim;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_perAddress.find(address);
        const int fromAddress = it == m_perAddress.end() ? 0 : it->second.open - it->second.closing;
        const int total = m_connections.load() - m_closing;
        // The address's own cap goes first, since only closing one of its own connections lowers
        // its count.
        if (fromAddress >= m_maxPerAddress) {
            victim = longestIdle(&address);
        } else if (total >= m_maxConnections) {
            victim = longestIdle(nullptr);
        }
        const bool full = fromAddress >= m_maxPerAddress || total >= m_maxConnections;
        // Refuses before any count has changed, so a refused connection must not be passed to
        // leave().
        if (full && !victim) return false;
        if (victim) markClosing(victim.get());
        ++m_perAddress[address].open;
        m_connections.fetch_add(1);
    }
    // The victim's count goes when it has closed: until then the server is over its cap by
    // the connections being closed, never by more.
    if (victim) victim->evict();
    return true;
}

// Adds first and undoes it on failure, so simultaneous callers cannot share the last place: with a
// maximum of 2, the third sees 2 and steps back.
bool Admission::takeRefusal() {
    if (m_refusals.fetch_add(1) < m_maxRefusals) return true;
    m_refusals.fetch_sub(1);
    return false;
}

void Admission::enter(Session* session, std::weak_ptr<Session> weak) {
    std::lock_guard lock(m_mutex);
    m_sessions.emplace(session, Entry{std::move(weak)});
}

void Admission::leave(Session* session, const std::string& address) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_sessions.find(session); it != m_sessions.end()) {
        // Must come before both erasures: unmarkClosing indexes the maps with [], which would
        // create the entries anew.
        if (it->second.closingForRoom) unmarkClosing(session);
        m_sessions.erase(it);
    }
    m_connections.fetch_sub(1);
    if (auto it = m_perAddress.find(address); it != m_perAddress.end() && --it->second.open <= 0)
        m_perAddress.erase(it);
}

void Admission::keep(Session* session) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_sessions.find(session); it != m_sessions.end() && it->second.closingForRoom)
        unmarkClosing(session);
}

std::vector<std::shared_ptr<Session>> Admission::live() {
    std::vector<std::shared_ptr<Session>> sessions;
    std::lock_guard lock(m_mutex);
    for (auto& [ptr, entry] : m_sessions)
        if (auto s = entry.weak.lock()) sessions.push_back(std::move(s));
    return sessions;
}

std::shared_ptr<Session> Admission::longestIdle(const std::string* address) {
    std::shared_ptr<Session> best;
    std::int64_t bestSince = 0;
    for (auto& [ptr, entry] : m_sessions) {
        const std::int64_t since = ptr->idleSince();
        // Zero marks a session that is not waiting; otherwise the smallest time has waited
        // longest.
        if (since == 0 || (best && since >= bestSince) || (address && ptr->address() != *address)) continue;
        if (auto s = entry.weak.lock()) {
            best = std::move(s);
            bestSince = since;
        }
    }
    return best;
}

void Admission::markClosing(Session* session) {
    session->clearIdle();
    m_sessions[session].closingForRoom = true;
    ++m_closing;
    ++m_perAddress[session->address()].closing;
}

// Call only for a marked session, as both callers check; otherwise the closing counts would drop
// below the truth.
void Admission::unmarkClosing(Session* session) {
    m_sessions[session].closingForRoom = false;
    --m_closing;
    --m_perAddress[session->address()].closing;
}

}  // namespace vor::appserver::serve
