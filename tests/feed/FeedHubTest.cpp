// The subscribers of one instance: who hears what, the limits, and how streams end.
#include "appserver/feed/FeedHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vor::appserver::feed;
using namespace std::chrono_literals;
using vor::wire::ChangeEvent;

namespace {

// A stream as the server runs one: woken from any thread, it takes what waits.
struct Stream {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    SubscriptionPtr subscription;

    std::function<void()> wake() {
        return [this] {
            std::lock_guard lock(mutex);
            ++wakes;
            woken.notify_all();
        };
    }
    // Waits for a wake-up after the count seen; false when none came within timeout.
    bool waitWake(int seen, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return woken.wait_for(lock, timeout, [&] { return wakes > seen; });
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const Frame& f : subscription->take()) out.push_back(*f);
        return out;
    }
};

SubscriptionPtr subscribed(FeedHub& hub, Stream& stream, const std::string& login, std::vector<std::string> branches) {
    auto result = hub.subscribe(login, std::move(branches), stream.wake());
    EXPECT_TRUE(std::holds_alternative<SubscriptionPtr>(result));
    stream.subscription = std::get<SubscriptionPtr>(result);
    return stream.subscription;
}

ChangeEvent changeOf(const std::string& branch, const std::string& op = "000123") {
    return vor::wire::activityChanged(branch, op, "10", "1", 45361.5, 45361.75, 45361.5, 45361.75);
}

std::string frameOf(const ChangeEvent& e) { return "data: " + vor::wire::encodeChangeEvent(e) + "\n\n"; }

}  // namespace

// A user hears only of the branches granted; one of another branch hears nothing.
TEST(FeedHubTest, UserHearsOnlyGrantedBranches) {
    FeedHub hub;
    Stream ana, bia;
    subscribed(hub, ana, "ana", {"0001", "0002"});
    subscribed(hub, bia, "bia", {"0003"});
    hub.publish(changeOf("0001"));
    hub.publish(changeOf("0002", "9"));
    EXPECT_EQ(ana.texts(), (std::vector<std::string>{frameOf(changeOf("0001")), frameOf(changeOf("0002", "9"))}));
    EXPECT_TRUE(bia.texts().empty());
    EXPECT_EQ(bia.wakes, 0);
}

// Over the limits of the instance or of one user a new stream is refused; one that left frees
// its place.
TEST(FeedHubTest, LimitsPerInstanceAndPerUser) {
    HubOptions options;
    options.maxSubscribers = 3;
    options.maxPerUser = 2;
    FeedHub hub(options);
    Stream s[4];
    subscribed(hub, s[0], "ana", {"0001"});
    subscribed(hub, s[1], "ana", {"0001"});
    EXPECT_EQ(std::get<Refusal>(hub.subscribe("ana", {"0001"}, s[2].wake())), Refusal::UserFull);
    subscribed(hub, s[2], "bia", {"0001"});
    EXPECT_EQ(std::get<Refusal>(hub.subscribe("caio", {"0001"}, s[3].wake())), Refusal::InstanceFull);
    hub.unsubscribe(s[0].subscription);
    EXPECT_EQ(hub.subscriberCount(), 2u);
    subscribed(hub, s[3], "ana", {"0001"});
}

// A subscriber that does not read is dropped once its queue passes the bound, and what it had
// not read goes with it; the others go on hearing.
TEST(FeedHubTest, SubscriberThatDoesNotReadIsDropped) {
    HubOptions options;
    options.maxQueued = 4;
    FeedHub hub(options);
    Stream slow, quick;
    subscribed(hub, slow, "ana", {"0001"});
    subscribed(hub, quick, "bia", {"0001"});
    for (int i = 0; i < 5; ++i) {
        hub.publish(changeOf("0001", std::to_string(i)));
        EXPECT_EQ(quick.texts().size(), 1u);
    }
    EXPECT_EQ(slow.subscription->ended(), EndReason::Overflow);
    EXPECT_TRUE(slow.texts().empty());
    EXPECT_EQ(quick.subscription->ended(), EndReason::None);
}

// A disabled user's stream ends within a second; a branch taken away is heard no more.
TEST(FeedHubTest, DisabledUserStreamEndsAndRevokedBranchGoesQuiet) {
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<std::string>> users{{"ana", {"0001"}}, {"bia", {"0001", "0002"}}};
    HubOptions options;
    options.recheck = 100ms;
    options.rights = [&]() -> std::optional<std::unordered_map<std::string, std::vector<std::string>>> {
        std::lock_guard lock(mutex);
        return users;
    };
    FeedHub hub(options);
    Stream ana, bia;
    subscribed(hub, ana, "ana", {"0001"});
    subscribed(hub, bia, "bia", {"0001", "0002"});
    {
        std::lock_guard lock(mutex);
        users.erase("ana");
        users["bia"] = {"0001"};
    }
    ASSERT_TRUE(ana.waitWake(0, 1s));
    EXPECT_EQ(ana.subscription->ended(), EndReason::Disabled);
    // The recheck that ended ana's stream also narrowed bia's.
    hub.publish(changeOf("0002"));
    EXPECT_TRUE(bia.texts().empty());
    EXPECT_EQ(bia.subscription->ended(), EndReason::None);
}

// A store that cannot be asked leaves the streams as they are.
TEST(FeedHubTest, StoreThatFailsLeavesStreams) {
    std::atomic<int> asked{0};
    HubOptions options;
    options.recheck = 20ms;
    options.rights = [&]() -> std::optional<std::unordered_map<std::string, std::vector<std::string>>> {
        ++asked;
        return std::nullopt;
    };
    FeedHub hub(options);
    Stream ana;
    subscribed(hub, ana, "ana", {"0001"});
    while (asked < 3) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(ana.subscription->ended(), EndReason::None);
}

// Every stream gets a comment line at the keep-alive interval, and nothing else happens while
// nobody listens.
TEST(FeedHubTest, KeepAliveCommentReachesEveryStream) {
    HubOptions options;
    options.keepAlive = 50ms;
    FeedHub hub(options);
    Stream ana, bia;
    subscribed(hub, ana, "ana", {"0001"});
    subscribed(hub, bia, "bia", {"0003"});
    ASSERT_TRUE(ana.waitWake(0, 2s));
    ASSERT_TRUE(bia.waitWake(0, 2s));
    EXPECT_EQ(ana.texts().front(), ":\n\n");
    EXPECT_EQ(bia.texts().front(), ":\n\n");
}

// Closing (the server's stop) ends every stream at once and refuses new ones.
TEST(FeedHubTest, CloseEndsEveryStream) {
    FeedHub hub;
    Stream ana, bia;
    subscribed(hub, ana, "ana", {"0001"});
    subscribed(hub, bia, "bia", {"0001"});
    hub.close();
    EXPECT_EQ(ana.subscription->ended(), EndReason::Closed);
    EXPECT_EQ(bia.subscription->ended(), EndReason::Closed);
    EXPECT_GE(ana.wakes, 1);
    Stream late;
    EXPECT_EQ(std::get<Refusal>(hub.subscribe("ana", {"0001"}, late.wake())), Refusal::Closed);
    hub.publish(changeOf("0001"));
    EXPECT_TRUE(ana.texts().empty());
}

// Publishing from many threads at once loses no event and keeps each thread's order.
TEST(FeedHubTest, PublishersOnManyThreadsLoseNothing) {
    HubOptions options;
    options.maxQueued = 100'000;
    FeedHub hub(options);
    Stream ana;
    subscribed(hub, ana, "ana", {"0001"});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) hub.publish(changeOf("0001", std::to_string(t * 1000 + i)));
        });
    for (auto& th : threads) th.join();
    std::vector<int> last(4, -1);
    int count = 0;
    for (const std::string& text : ana.texts()) {
        const auto at = text.find("\"operator\":\"") + 12;
        const int n = std::stoi(text.substr(at));
        EXPECT_GT(n % 1000, last[n / 1000]);
        last[n / 1000] = n % 1000;
        ++count;
    }
    EXPECT_EQ(count, 2000);
}
