// The change feed's subscribers on one instance: who listens (a signed-in user with the branches
// granted), what each has not yet been sent, and the limits that keep one instance's memory
// bounded however many desktops listen and however slowly they read. Knows nothing of sockets:
// a stream hands a wake-up function and takes its frames when woken.
#pragma once

#include "wire/ChangeEvent.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vor::appserver::feed {

// One frame of the stream, shared by every subscriber it goes to.
using Frame = std::shared_ptr<const std::string>;

// The frame of one event: "data: JSON\n\n".
[[nodiscard]] Frame eventFrame(const wire::ChangeEvent& event);

// Enabled users and the branches each was given, as the user store says now; nothing when the
// store could not be asked (the streams are then left as they are).
using RightsNow = std::function<std::optional<std::unordered_map<std::string, std::vector<std::string>>>()>;

struct HubOptions {
    std::size_t maxSubscribers = 10'000;  // on this instance
    std::size_t maxPerUser = 8;           // streams of one login on this instance
    // Frames waiting for one subscriber; one more and it is dropped (its desktop fetches again
    // when it reconnects), so a desktop that stopped reading costs at most this.
    std::size_t maxQueued = 256;
    // A comment frame goes to every stream this often, so proxies and clients see it alive.
    std::chrono::milliseconds keepAlive{15'000};
    // How often the users of the open streams are checked against the store: a disabled user's
    // stream ends, a branch taken away is heard no more. Only while there are streams.
    std::chrono::milliseconds recheck{500};
    RightsNow rights;  // empty: never rechecked
};

// Why a stream ends.
enum class EndReason { None, Closed, Overflow, Disabled, Replaced };

// One stream's side of the hub. Every member may be called from any thread.
class Subscription {
public:
    Subscription(std::string login, std::vector<std::string> branches, std::function<void()> wake);
    // The frames waiting, in order, and empties the queue.
    [[nodiscard]] std::vector<Frame> take();
    // Why the stream is to end, or None while it lives. Once set it stays.
    [[nodiscard]] EndReason ended() const;
    [[nodiscard]] const std::string& login() const noexcept { return m_login; }
    [[nodiscard]] bool hears(const std::string& branch) const;

private:
    friend class FeedHub;
    // Queues frame unless the stream ended; false when it overflowed with it (it then ends).
    bool push(const Frame& frame, std::size_t maxQueued);
    void end(EndReason reason);
    void setBranches(std::vector<std::string> branches);

    const std::string m_login;
    const std::function<void()> m_wake;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_branches;
    std::deque<Frame> m_queue;
    EndReason m_ended = EndReason::None;
};
using SubscriptionPtr = std::shared_ptr<Subscription>;

// Why a subscription was refused (the stream answers 503 for the first two).
enum class Refusal { InstanceFull, UserFull, Closed };

class FeedHub {
public:
    explicit FeedHub(HubOptions options = {});
    // Ends every stream, as close() does.
    ~FeedHub();
    FeedHub(const FeedHub&) = delete;
    FeedHub& operator=(const FeedHub&) = delete;

    // A new stream for login, hearing of branches. wake is called from any thread, without the
    // hub's locks, whenever frames wait or the stream is to end; it must only schedule the
    // stream's work (it must not call back into the hub). Refused over the limits or once
    // closed.
    [[nodiscard]] std::variant<SubscriptionPtr, Refusal> subscribe(std::string login, std::vector<std::string> branches,
                                                                   std::function<void()> wake);
    // The stream is gone (its client left, or it ended): frees its places.
    void unsubscribe(const SubscriptionPtr& subscription);
    // Queues the event for every stream that hears of its branch. Called after the change
    // committed, from any thread; never blocks on a stream.
    void publish(const wire::ChangeEvent& event);
    // Ends every stream (as for the server's stop) and refuses new ones. Idempotent.
    void close();
    // Ends every stream but keeps accepting: the feed may have missed changes (the instances'
    // link was down), and a desktop that reconnects fetches again.
    void endAll();

    [[nodiscard]] std::size_t subscriberCount() const;

private:
    void tick();
    void recheck();
    void broadcast(const Frame& frame, const std::string* branch);

    HubOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    std::unordered_map<Subscription*, SubscriptionPtr> m_subscribers;
    std::unordered_map<std::string, std::size_t> m_perUser;
    std::thread m_ticker;  // keep-alive comments and rights rechecks
};

}  // namespace vor::appserver::feed
