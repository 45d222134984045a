/*
 * Fans change events out to open streams: publish builds one frame, broadcast queues it on each
 * stream that hears its branch, and the stream is then woken to collect it with take. Ending a
 * stream follows the same path, with a reason set first and the wake-up after it. A ticker thread
 * adds keep-alive frames and refreshes rights. The hub's mutex guards its two maps and m_closed,
 * and each stream's mutex guards its queue, reason and branches. Where both are held the hub's is
 * taken first, and wake-ups run with neither held.
 */
#include "FeedHub.h"

#include <algorithm>
#include <cassert>

namespace vor::appserver::feed {

using Clock = std::chrono::steady_clock;

Frame eventFrame(const wire::ChangeEvent& event) {
    return std::make_shared<const std::string>("data: " + wire::encodeChangeEvent(event) + "\n\n");
}

namespace {
// A line that starts with a colon is a comment in the event-stream format, so clients skip it. One
// string is built on first use and shared by every stream.
const Frame& keepAliveFrame() {
    static const Frame frame = std::make_shared<const std::string>(":\n\n");
    return frame;
}
}  // namespace

Subscription::Subscription(std::string login, std::vector<std::string> branches, std::function<void()> wake)
    : m_login(std::move(login)), m_wake(std::move(wake)), m_branches(std::move(branches)) {}

std::vector<Frame> Subscription::take() {
    std::lock_guard lock(m_mutex);
    std::vector<Frame> frames(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
    m_queue.clear();
    return frames;
}

EndReason Subscription::ended() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

bool Subscription::hears(const std::string& branch) const {
    std::lock_guard lock(m_mutex);
    return std::find(m_branches.begin(), m_branches.end(), branch) != m_branches.end();
}

bool Subscription::push(const Frame& frame, std::size_t maxQueued) {
    std::lock_guard lock(m_mutex);
    // An ended stream takes no more frames, but that is not an overflow, hence true.
    if (m_ended != EndReason::None) return true;
    // With maxQueued 256, the 257th waiting frame finds 256 queued, empties the queue and ends the
    // stream.
    if (m_queue.size() >= maxQueued) {
        // What it has not read goes too: it fetches everything again when it reconnects.
        m_queue.clear();
        m_ended = EndReason::Overflow;
        return false;
    }
    m_queue.push_back(frame);
    return true;
}

void Subscription::end(EndReason reason) {
    std::lock_guard lock(m_mutex);
    // The first reason wins: a stream that overflowed still reports Overflow when the hub closes
    // later.
    if (m_ended == EndReason::None) m_ended = reason;
}

void Subscription::setBranches(std::vector<std::string> branches) {
    std::lock_guard lock(m_mutex);
    m_branches = std::move(branches);
}

FeedHub::FeedHub(HubOptions options) : m_options(std::move(options)) {
    m_ticker = std::thread([this] { tick(); });
}

FeedHub::~FeedHub() {
    close();
    if (m_ticker.joinable()) m_ticker.join();
}

std::variant<SubscriptionPtr, Refusal> FeedHub::subscribe(std::string login, std::vector<std::string> branches,
                                                          std::function<void()> wake) {
    std::lock_guard lock(m_mutex);
    if (m_closed) return Refusal::Closed;
    if (m_subscribers.size() >= m_options.maxSubscribers) return Refusal::InstanceFull;
    // Creates a zero count for a login's first stream. The lookup must come before login is moved
    // into the subscription.
    std::size_t& mine = m_perUser[login];
    if (mine >= m_options.maxPerUser) return Refusal::UserFull;
    ++mine;
    auto subscription = std::make_shared<Subscription>(std::move(login), std::move(branches), std::move(wake));
    m_subscribers.emplace(subscription.get(), subscription);
    m_changed.notify_all();  // the ticker sleeps for good while nobody listens
    return subscription;
}

void FeedHub::unsubscribe(const SubscriptionPtr& subscription) {
    if (!subscription) return;
    std::lock_guard lock(m_mutex);
    // A second call for the same stream stops here, so the login's count cannot drop twice.
    if (m_subscribers.erase(subscription.get()) == 0) return;
    if (auto it = m_perUser.find(subscription->login()); it != m_perUser.end() && --it->second == 0) m_perUser.erase(it);
}

void FeedHub::broadcast(const Frame& frame, const std::string* branch) {
    std::vector<SubscriptionPtr> woken;
    {
        std::lock_guard lock(m_mutex);
        woken.reserve(m_subscribers.size());
        for (const auto& [raw, subscription] : m_subscribers) {
            if (branch && !subscription->hears(*branch)) continue;
            (void)subscription->push(frame, m_options.maxQueued);
            // A stream that this push ended is woken as well, since that is how it learns of the
            // overflow.
            woken.push_back(subscription);
        }
    }
    // The copied pointers keep each stream alive even if it is unsubscribed before its turn.
    for (const auto& s : woken) s->m_wake();
}

void FeedHub::publish(const wire::ChangeEvent& event) { broadcast(eventFrame(event), &event.branch); }

void FeedHub::endAll() {
    std::vector<SubscriptionPtr> all;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [raw, subscription] : m_subscribers) all.push_back(subscription);
    }
    for (const auto& s : all) {
        s->end(EndReason::Replaced);
        s->m_wake();
    }
}

void FeedHub::close() {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        m_changed.notify_all();
    }
    // With m_closed already set, subscribe adds nobody, so this copy misses no stream.
    std::vector<SubscriptionPtr> all;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [raw, subscription] : m_subscribers) all.push_back(subscription);
    }
    for (const auto& s : all) {
        s->end(EndReason::Closed);
        s->m_wake();
    }
}

std::size_t FeedHub::subscriberCount() const {
    std::lock_guard lock(m_mutex);
    return m_subscribers.size();
}

void FeedHub::recheck() {
    if (!m_options.rights) return;
    const auto rights = m_options.rights();
    // No answer from the store leaves streams alone, whereas an empty map would end them all as
    // Disabled.
    if (!rights) return;
    std::vector<SubscriptionPtr> ended;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [raw, subscription] : m_subscribers) {
            const auto it = rights->find(subscription->login());
            if (it == rights->end()) {
                subscription->end(EndReason::Disabled);
                ended.push_back(subscription);
            } else {
                subscription->setBranches(it->second);
            }
        }
    }
    for (const auto& s : ended) s->m_wake();
}

void FeedHub::tick() {
    auto nextKeepAlive = Clock::now() + m_options.keepAlive;
    auto nextRecheck = Clock::now() + m_options.recheck;
    std::unique_lock lock(m_mutex);
    while (!m_closed) {
        if (m_subscribers.empty()) {
            // Nobody listens: no wake-ups at all until somebody does.
            m_changed.wait(lock, [this] { return m_closed || !m_subscribers.empty(); });
            nextKeepAlive = Clock::now() + m_options.keepAlive;
            nextRecheck = Clock::now() + m_options.recheck;
            continue;
        }
        const auto next = m_options.rights ? std::min(nextKeepAlive, nextRecheck) : nextKeepAlive;
        m_changed.wait_until(lock, next);
        if (m_closed) break;
        const auto now = Clock::now();
        if (m_options.rights && now >= nextRecheck) {
            // Both recheck and broadcast lock m_mutex themselves, and the rights query may be
            // slow, so the ticker lets go of it first.
            lock.unlock();
            recheck();
            lock.lock();
            // Counted from the end of the check: with a 500 ms interval, a check taking 200 ms
            // makes the next one due 700 ms after this one began.
            nextRecheck = Clock::now() + m_options.recheck;
        }
        // now predates the recheck, so a keep-alive that fell due during it goes out on the next
        // pass, whose wait returns at once.
        if (now >= nextKeepAlive) {
            lock.unlock();
            broadcast(keepAliveFrame(), nullptr);
            lock.lock();
            nextKeepAlive = Clock::now() + m_options.keepAlive;
        }
    }
}

}  // namespace vor::appserver::feed
