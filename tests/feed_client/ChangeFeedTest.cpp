// The host's subscription: what it asks, what it hands on, and how it comes back.
#include "SseServer.h"
#include "framework/ChangeFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vor::fw::ChangeFeed;
using vor::fw::ChangeFeedOptions;
using vor::test::SseServer;

namespace {

constexpr int kWaitMs = 10'000;

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kWaitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

ChangeFeedOptions quick() {
    ChangeFeedOptions o;
    o.firstRetry = 50ms;
    o.maxRetry = 200ms;
    return o;
}

const char* const kEvent =
    R"(data: {"kind":"activity","branch":"0001","operator":"000123","task":"10","activity":"2","start":45361.5,"end":45361.75})"
    "\n\n";

}  // namespace

// The subscription asks for the event stream with the session's token, and each event reaches
// the window as the change it describes; comment lines do not.
TEST(ChangeFeedTest, EventsArriveWithTheSessionsToken) {
    SseServer server;
    server.next({200, {":\n\n", kEvent, ": keep-alive\n\n", "data: {\"kind\":\"import\",\n", "data: \"branch\":\"0002\"}\n\n"}});
    ChangeFeed feed(nullptr, quick());
    QSignalSpy changed(&feed, &ChangeFeed::changed);
    feed.start("127.0.0.1", server.port(), "tok-123");
    ASSERT_TRUE(waitFor([&] { return changed.size() == 2; }));
    const auto first = changed.at(0).at(0).value<vor::wire::ChangeEvent>();
    EXPECT_EQ(first.operatorCode, "000123");
    EXPECT_EQ(first.task, "10");
    EXPECT_DOUBLE_EQ(first.end, 45361.75);
    const auto second = changed.at(1).at(0).value<vor::wire::ChangeEvent>();
    EXPECT_EQ(second.kind, vor::wire::ChangeEvent::Kind::Import);
    EXPECT_EQ(second.branch, "0002");
    const std::string head = server.heads().front();
    EXPECT_EQ(head.rfind("GET /events HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("Authorization: Bearer tok-123\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Accept: text/event-stream\r\n"), std::string::npos) << head;
}

// A stream that drops is opened again by itself, and once back the screens are told, once, to
// fetch again; the first stream tells nothing (the screens have just fetched).
TEST(ChangeFeedTest, DroppedStreamIsResumedAndSaysSoOnce) {
    SseServer server;
    ChangeFeed feed(nullptr, quick());
    QSignalSpy resumed(&feed, &ChangeFeed::resumed);
    QSignalSpy dropped(&feed, &ChangeFeed::dropped);
    QSignalSpy changed(&feed, &ChangeFeed::changed);
    feed.start("127.0.0.1", server.port(), "t");
    ASSERT_TRUE(waitFor([&] { return feed.live(); }));
    EXPECT_EQ(resumed.size(), 0);
    server.dropAll();
    ASSERT_TRUE(waitFor([&] { return server.heads().size() == 2 && feed.live(); }));
    ASSERT_TRUE(waitFor([&] { return resumed.size() == 1; }));
    EXPECT_EQ(dropped.size(), 1);
    server.broadcast(kEvent);
    ASSERT_TRUE(waitFor([&] { return changed.size() == 1; }));
    EXPECT_EQ(resumed.size(), 1);
}

// A server that accepts the stream and then says nothing, not even the keep-alive comment, is
// taken for gone: the feed replaces the stream.
TEST(ChangeFeedTest, SilentStreamIsReplaced) {
    SseServer server;
    ChangeFeedOptions options = quick();
    options.silence = 300ms;
    ChangeFeed feed(nullptr, options);
    QSignalSpy resumed(&feed, &ChangeFeed::resumed);
    feed.start("127.0.0.1", server.port(), "t");
    ASSERT_TRUE(server.waitRequests(2, std::chrono::milliseconds(kWaitMs)));
    ASSERT_TRUE(waitFor([&] { return resumed.size() >= 1; }));
}

// A refused token (or a server that is not there) is tried again later, growing the wait, and
// no change is made up meanwhile; the token set after signing in again is the one sent.
TEST(ChangeFeedTest, RefusedStreamIsTriedAgainWithTheNewToken) {
    SseServer server;
    server.next({401, {}, true});
    server.next({401, {}, true});
    ChangeFeed feed(nullptr, quick());
    QSignalSpy changed(&feed, &ChangeFeed::changed);
    QSignalSpy resumed(&feed, &ChangeFeed::resumed);
    feed.start("127.0.0.1", server.port(), "old");
    ASSERT_TRUE(server.waitRequests(2, std::chrono::milliseconds(kWaitMs)));
    feed.setToken("new");
    ASSERT_TRUE(waitFor([&] { return feed.live(); }));
    EXPECT_NE(server.heads().back().find("Bearer new\r\n"), std::string::npos);
    EXPECT_EQ(changed.size(), 0);
    ASSERT_TRUE(waitFor([&] { return resumed.size() == 1; }));
    EXPECT_EQ(feed.connects(), 1);
}

// Stopping ends the subscription at once, also while it waits to try again.
TEST(ChangeFeedTest, StopEndsAtOnce) {
    ChangeFeedOptions options;
    options.firstRetry = 30s;  // a wait that stop must cut short
    ChangeFeed feed(nullptr, options);
    feed.start("127.0.0.1", 1, "t");  // nobody listens on port 1
    std::this_thread::sleep_for(50ms);
    QElapsedTimer t;
    t.start();
    feed.stop();
    EXPECT_LT(t.elapsed(), 5000);
    SseServer server;
    ChangeFeed live(nullptr, quick());
    live.start("127.0.0.1", server.port(), "t");
    ASSERT_TRUE(waitFor([&] { return live.live(); }));
    live.stop();
    EXPECT_FALSE(live.live());
}
