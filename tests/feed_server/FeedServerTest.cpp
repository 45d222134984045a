// The change feed seen from the desktops' side of the wire, on SQLite (one instance) and on
// PostgreSQL (two instances on one database, each with its own listener): what a save
// announces, to whom, and when a stream ends. Expected events come from the fixture's rows.
#include "EventStream.h"
#include "tests/appserver/TestClient.h"
#include "tests/activity_server/ActivityFixture.h"

#include "appserver/activity/ActivityObject.h"
#include "appserver/feed/Announce.h"
#include "appserver/feed/PostgresListener.h"
#include "appserver/feed/Publisher.h"

#include <gtest/gtest.h>

#include <thread>

namespace vor::activity_test {
namespace {

using db::test::Backend;
using feed_test::EventStream;
using namespace std::chrono_literals;
namespace feed = appserver::feed;

// Generous: how fast is the benchmark's business; here only whether it arrives.
constexpr auto kArrival = 10s;

feed::RightsNow rightsOf(const std::string& url) {
    std::shared_ptr<db::UserStore> users = db::openUserStore(url, 1);
    return [users]() -> std::optional<std::unordered_map<std::string, std::vector<std::string>>> {
        std::unordered_map<std::string, std::vector<std::string>> out;
        for (const auto& u : users->users())
            if (u.enabled) out.emplace(u.login, u.branches);
        return out;
    };
}

bool waitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kArrival;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ChangeFeed : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        const std::string name = std::string("feed_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string clean;
        for (char c : name) clean += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
        m_url = db::test::freshDatabaseUrl(GetParam(), clean);
        if (m_url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        loadActivityFixture(m_url);
        db::openUserStore(m_url, 1)->addUser({"caio", auth::hashPassword(kPassword, auth::HashCost::minimal()), true, {"0002"}, {}});
        const auto configure = [url = m_url](appserver::ServerOptions& o) {
            o.feedRights = rightsOf(url);
            o.maxSubscribersPerUser = 2;
        };
        m_a = std::make_unique<Instance>(m_url, 2, configure);
        if (GetParam() == Backend::Postgres) {
            m_b = std::make_unique<Instance>(m_url, 2, configure);
            feed::ListenerOptions quick;
            quick.firstRetry = 50ms;
            m_listenA = std::make_unique<feed::PostgresListener>(m_url, m_a->server().feed(), quick);
            m_listenB = std::make_unique<feed::PostgresListener>(m_url, m_b->server().feed(), quick);
            ASSERT_TRUE(waitUntil([&] { return m_listenA->listening() && m_listenB->listening(); }));
            m_publisher = feed::postgresPublisher(m_url);
        } else {
            m_publisher = feed::localPublisher(m_a->server().feed());
        }
        appserver::activity::setSavedListener([p = m_publisher](const db::SavedActivity& saved) {
            for (const auto& e : feed::changeEvents(saved)) p->publish(e);
        });
    }
    void TearDown() override {
        appserver::activity::setSavedListener({});
        m_listenA.reset();
        m_listenB.reset();
    }
    // The instance a second planner's desktop is connected to: the other one where there are two.
    Instance& other() { return m_b ? *m_b : *m_a; }

    std::string m_url;
    std::unique_ptr<Instance> m_a, m_b;
    std::unique_ptr<feed::PostgresListener> m_listenA, m_listenB;
    feed::PublisherPtr m_publisher;
};

std::string activityEvent(const std::string& op, const std::string& activity, double start, double end) {
    wire::ChangeEvent e = wire::activityChanged("0001", op, "100", activity, start, end, start, end);
    return wire::encodeChangeEvent(e);
}

// Rule: a save on one instance reaches a planner of its branch on the other, after it committed,
// as the activity's event over the union of its old and new spans.
TEST_P(ChangeFeed, SaveReachesSubscriberOfTheOtherInstance) {
    EventStream bia(other().port(), other().signIn("bia"));
    ASSERT_EQ(bia.status(), 200);
    EXPECT_NE(bia.head().find("Content-Type: text/event-stream"), std::string::npos);
    // Activity 1 of OP1 was 08:00-10:00; moved to 09:00-11:00.
    const json r = m_a->save(m_a->signIn("ana"), "1", 1, "VIS", "OP1", "P", at(2024, 3, 11, 9), at(2024, 3, 11, 11));
    ASSERT_EQ(status(r), "ok") << r.dump();
    const auto event = bia.next(kArrival);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, activityEvent("OP1", "1", at(2024, 3, 11, 8), at(2024, 3, 11, 11)));
}

// Rule: an activity given to another operator is announced for both, so the screens of either
// fetch again.
TEST_P(ChangeFeed, ReassignedActivityIsAnnouncedForBothOperators) {
    EventStream bia(other().port(), other().signIn("bia"));
    ASSERT_EQ(bia.status(), 200);
    const json r = m_a->save(m_a->signIn("ana"), "2", 1, "VIS", "OP2", "A", at(2024, 3, 11, 10), at(2024, 3, 11, 12));
    ASSERT_EQ(status(r), "ok") << r.dump();
    const auto first = bia.next(kArrival);
    const auto second = bia.next(kArrival);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, activityEvent("OP2", "2", at(2024, 3, 11, 10), at(2024, 3, 11, 12)));
    EXPECT_EQ(*second, activityEvent("OP1", "2", at(2024, 3, 11, 10), at(2024, 3, 11, 12)));
}

// Rule: a user hears only of the branches granted: caio (0002 only) does not hear the save in
// 0001; the first event he hears is the next one of his own branch.
TEST_P(ChangeFeed, UserOfAnotherBranchHearsNothing) {
    EventStream caio(other().port(), other().signIn("caio"));
    ASSERT_EQ(caio.status(), 200);
    const json r = m_a->save(m_a->signIn("ana"), "1", 1, "VIS", "OP1", "A", at(2024, 3, 11, 8), at(2024, 3, 11, 10));
    ASSERT_EQ(status(r), "ok") << r.dump();
    wire::ChangeEvent import;
    import.kind = wire::ChangeEvent::Kind::Import;
    import.branch = "0002";
    m_publisher->publish(import);
    const auto event = caio.next(kArrival);
    ASSERT_TRUE(event);
    EXPECT_EQ(*event, R"({"kind":"import","branch":"0002"})");
}

// Rule: without a valid token the feed is 401, from a browser 403, and it speaks only
// text/event-stream; each refusal is an answer, not a stream.
TEST_P(ChangeFeed, RefusesWhoMayNotListen) {
    const std::string token = m_a->signIn("bia");
    struct Case {
        std::string token;
        std::string extra;
        int status;
    } cases[] = {
        {"", "Accept: text/event-stream\r\n", 401},
        {"not-a-token", "Accept: text/event-stream\r\n", 401},
        {token, "Accept: text/event-stream\r\nOrigin: https://example.com\r\n", 403},
        {token, "Accept: application/json\r\n", 406},
        {token, "Accept: text/event-stream\r\n", 200},
    };
    for (const Case& c : cases) {
        EventStream s(m_a->port(), c.token, c.extra);
        EXPECT_EQ(s.status(), c.status) << c.token << " " << c.extra;
    }
}

// Rule: one user holds at most the per-user number of streams on an instance; over it 503,
// while another user is still let in.
TEST_P(ChangeFeed, StreamsOfOneUserAreLimited) {
    const std::string ana = m_a->signIn("ana");
    EventStream one(m_a->port(), ana), two(m_a->port(), ana), three(m_a->port(), ana);
    EXPECT_EQ(one.status(), 200);
    EXPECT_EQ(two.status(), 200);
    EXPECT_EQ(three.status(), 503);
    EventStream bia(m_a->port(), m_a->signIn("bia"));
    EXPECT_EQ(bia.status(), 200);
}

// Rule: a disabled user's stream ends (soon after the administrator's command, on every instance).
TEST_P(ChangeFeed, DisabledUsersStreamEnds) {
    EventStream bia(other().port(), other().signIn("bia"));
    EventStream ana(other().port(), other().signIn("ana"));
    ASSERT_EQ(bia.status(), 200);
    ASSERT_EQ(ana.status(), 200);
    ASSERT_TRUE(db::openUserStore(m_url, 1)->setEnabled("bia", false));
    EXPECT_TRUE(bia.endedWithin(kArrival));
    const json r = m_a->save(m_a->signIn("ana"), "1", 1, "VIS", "OP1", "A", at(2024, 3, 11, 8), at(2024, 3, 11, 10));
    ASSERT_EQ(status(r), "ok") << r.dump();
    EXPECT_TRUE(ana.next(kArrival));
}

// Rule: stopping the server (SIGTERM) ends the streams at once rather than waiting for them.
TEST_P(ChangeFeed, StopEndsTheStreams) {
    EventStream bia(m_a->port(), m_a->signIn("bia"));
    ASSERT_EQ(bia.status(), 200);
    m_a->server().stop();
    // Closed by the time stop() returns, not when the server object goes.
    EXPECT_TRUE(bia.endedWithin(100ms));
}

// The number /metrics gives for the instance's open event streams; -1 when it gives none.
int openStreams(std::uint16_t port) {
    testing::TestConnection c(port);
    const auto answer = c.call("GET", "/metrics");
    const std::string name = "\nvorserver_open_streams ";
    const auto at = answer.body.find(name);
    if (answer.status != 200 || at == std::string::npos) return -1;
    return std::stoi(answer.body.substr(at + name.size()));
}

// Rule: /metrics counts the event streams open now: one while a desktop listens, none once it
// has gone (the server learns that when it reads the stream's end, so the count is read again
// until it has).
TEST_P(ChangeFeed, MetricsCountOpenStreams) {
    EXPECT_EQ(openStreams(m_a->port()), 0);
    {
        EventStream bia(m_a->port(), m_a->signIn("bia"));
        ASSERT_EQ(bia.status(), 200);
        EXPECT_EQ(openStreams(m_a->port()), 1);
        EventStream refused(m_a->port(), "");
        ASSERT_EQ(refused.status(), 401);
        EXPECT_EQ(openStreams(m_a->port()), 1);
    }
    EXPECT_TRUE(waitUntil([&] { return openStreams(m_a->port()) == 0; })) << openStreams(m_a->port());
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangeFeed, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         db::test::backendName);

// Rule: a live stream is no idle connection: at the connection cap the server makes room by
// closing an idle one, never a stream, and streams do not count against the cap at all.
TEST(ChangeFeedAdmission, LiveStreamIsNotIdle) {
    const std::string url = db::test::freshDatabaseUrl(Backend::Sqlite, "feed_admission");
    loadActivityFixture(url);
    Instance instance(url, 2, [](appserver::ServerOptions& o) {
        o.maxConnections = 2;
        o.maxConnectionsPerAddress = 2;
    });
    const std::string token = instance.signIn("bia");
    EventStream a(instance.port(), token), b(instance.port(), token);
    ASSERT_EQ(a.status(), 200);
    ASSERT_EQ(b.status(), 200);
    for (int i = 0; i < 3; ++i) {
        testing::TestConnection idle(instance.port());
        testing::TestConnection c(instance.port());
        EXPECT_EQ(c.call("GET", "/health").status, 200);
    }
    instance.server().feed()->publish(wire::activityChanged("0001", "OP1", "100", "1", 1, 2, 1, 2));
    EXPECT_TRUE(a.next(kArrival));
    EXPECT_TRUE(b.next(kArrival));
}

}  // namespace
}  // namespace vor::activity_test
