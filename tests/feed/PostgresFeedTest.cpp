// Instances on one PostgreSQL database learn each other's changes through its notifications.
#include "appserver/feed/PostgresListener.h"
#include "support/PostgresServer.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace vor::appserver::feed;
using namespace std::chrono_literals;

namespace {

// Generous: the figure that matters is the benchmark's; here only that it arrives at all.
constexpr auto kArrival = 10s;

struct Stream {
    std::mutex mutex;
    std::condition_variable woken;
    std::vector<std::string> frames;
    SubscriptionPtr subscription;
    void attach(FeedHub& hub, std::vector<std::string> branches) {
        auto r = hub.subscribe("ana", std::move(branches), [this] {
            std::lock_guard lock(mutex);
            for (const Frame& f : subscription->take()) frames.push_back(*f);
            woken.notify_all();
        });
        subscription = std::get<SubscriptionPtr>(r);
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return woken.wait_for(lock, kArrival, [&] { return frames.size() >= count; });
    }
    bool waitEnded() {
        std::unique_lock lock(mutex);
        return woken.wait_for(lock, kArrival, [&] { return subscription->ended() != EndReason::None; });
    }
};

bool waitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kArrival;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

vor::wire::ChangeEvent changeOf(const std::string& branch) {
    return vor::wire::activityChanged(branch, "000123", "10", "1", 45361.5, 45361.75, 45362.5, 45362.75);
}

class PostgresFeedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (vor::testsupport::postgresAvailable()) s_pg = new vor::testsupport::PostgresServer();
    }
    static void TearDownTestSuite() {
        delete s_pg;
        s_pg = nullptr;
    }
    void SetUp() override {
        if (!s_pg) GTEST_SKIP() << "PostgreSQL is not installed";
    }
    static vor::testsupport::PostgresServer* s_pg;
};
vor::testsupport::PostgresServer* PostgresFeedTest::s_pg = nullptr;

}  // namespace

// A change announced by one instance reaches the streams of both, its own and the other's, and
// only those of its branch.
TEST_F(PostgresFeedTest, ChangeReachesEveryInstance) {
    auto hubA = std::make_shared<FeedHub>();
    auto hubB = std::make_shared<FeedHub>();
    PostgresListener a(s_pg->url(), hubA), b(s_pg->url(), hubB);
    ASSERT_TRUE(waitUntil([&] { return a.listening() && b.listening(); }));
    Stream onA, onB, otherBranch;
    onA.attach(*hubA, {"0001"});
    onB.attach(*hubB, {"0001"});
    otherBranch.attach(*hubB, {"0002"});
    auto publisher = postgresPublisher(s_pg->url());
    publisher->publish(changeOf("0001"));
    publisher->publish(changeOf("0002"));
    const std::string expected = "data: " + vor::wire::encodeChangeEvent(changeOf("0001")) + "\n\n";
    ASSERT_TRUE(onA.waitFor(1));
    ASSERT_TRUE(onB.waitFor(1));
    ASSERT_TRUE(otherBranch.waitFor(1));
    EXPECT_EQ(onA.frames.front(), expected);
    EXPECT_EQ(onB.frames.front(), expected);
    EXPECT_EQ(onB.frames.size(), 1u);
    EXPECT_NE(otherBranch.frames.front(), expected);
}

// A notification that is no change event (anyone with the database may send one) is dropped.
TEST_F(PostgresFeedTest, ForeignNotificationIsDropped) {
    auto hub = std::make_shared<FeedHub>();
    PostgresListener listener(s_pg->url(), hub);
    ASSERT_TRUE(waitUntil([&] { return listener.listening(); }));
    Stream stream;
    stream.attach(*hub, {"0001"});
    std::string why;
    PGconn* conn = PQconnectdb(s_pg->url().c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
    PQclear(PQexec(conn, (std::string("NOTIFY ") + kChannel + ", '{\"kind\":\"drop table\"}'").c_str()));
    PQfinish(conn);
    postgresPublisher(s_pg->url())->publish(changeOf("0001"));
    ASSERT_TRUE(stream.waitFor(1));
    EXPECT_EQ(stream.frames.size(), 1u);
    EXPECT_NE(stream.frames.front().find("\"kind\":\"activity\""), std::string::npos);
}

// When the database goes away and comes back the listener connects again by itself and ends the
// streams (their desktops fetch again what they missed); changes after that arrive again. The
// publisher, too, recovers on its own.
TEST_F(PostgresFeedTest, ListenerReconnectsAndEndsStreams) {
    auto hub = std::make_shared<FeedHub>();
    ListenerOptions options;
    options.firstRetry = 50ms;
    options.maxRetry = 200ms;
    PostgresListener listener(s_pg->url(), hub, options);
    ASSERT_TRUE(waitUntil([&] { return listener.listening(); }));
    auto publisher = postgresPublisher(s_pg->url());
    publisher->publish(changeOf("0001"));  // opens the publisher's connection before the restart
    Stream before;
    before.attach(*hub, {"0001"});
    s_pg->restart();
    ASSERT_TRUE(before.waitEnded());
    EXPECT_EQ(before.subscription->ended(), EndReason::Replaced);
    EXPECT_GE(listener.connects(), 2);
    hub->unsubscribe(before.subscription);
    Stream after;
    after.attach(*hub, {"0001"});
    publisher->publish(changeOf("0001"));
    ASSERT_TRUE(after.waitFor(1));
}
