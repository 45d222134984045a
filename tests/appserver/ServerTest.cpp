// The server's network side against a database double: routes, keep-alive, concurrency, limits
// and stop. The bad-input table against a real database is in BadInputTest.cpp.
#include "FakeDatabase.h"
#include "../common/OpenAccess.h"
#include "TestClient.h"
#include "appserver/Methods.h"
#include "appserver/Server.h"
#include "appserver/Settings.h"
#include "appserver/serve/Reply.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace vor::appserver {
namespace {

using testing::FakeDatabase;
using testing::Gate;
using testing::TestConnection;
using namespace std::chrono_literals;

ServerOptions testOptions() {
    ServerOptions o;
    o.port = 0;
    o.readTimeout = 300ms;
    o.writeTimeout = 2s;
    o.stopGrace = 5s;
    o.logCalls = false;
    o.access = testing::openAccess();
    return o;
}

// A server on a free loopback port for the life of the fixture.
struct RunningServer {
    explicit RunningServer(ServerOptions options = testOptions())
        : database(std::make_shared<FakeDatabase>()), server(std::move(options), database) {}
    [[nodiscard]] std::uint16_t port() const { return server.port(); }
    std::shared_ptr<FakeDatabase> database;
    Server server;
};

const char* const kHora = R"({"jsonrpc":"2.0","id":1,"method":"GetHoraServidor","params":[]})";

std::string statusOf(const std::string& body) {
    return nlohmann::json::parse(body).at("result").at("status").get<std::string>();
}

// The server object is found at its path; any other object name is 404, so a wrong ServerName
// fails when the connection is opened.
TEST(ServerRoutes, ObjectExistsOnlyUnderItsName) {
    RunningServer s;
    TestConnection c(s.port());
    const auto found = c.call("GET", "/VOR00220.rdmPlanilhaOcup");
    EXPECT_EQ(found.status, 200);
    const auto description = nlohmann::json::parse(found.body);
    EXPECT_EQ(description.at("object"), "VOR00220.rdmPlanilhaOcup");
    EXPECT_EQ(description.at("methods").size(), 7u);
    for (const char* target : {"/VOR00220.rdmOutro", "/", "/VOR00220.rdmPlanilhaOcupX", "/vor00220.rdmplanilhaocup"})
        EXPECT_EQ(c.call("GET", target).status, 404) << target;
    EXPECT_EQ(c.call("POST", "/VOR00220.rdmOutro", kHora).status, 404);
    EXPECT_EQ(c.call("DELETE", "/VOR00220.rdmPlanilhaOcup").status, 405);
    // Still the same keep-alive connection after every answer above.
    EXPECT_EQ(c.post(kHora).status, 200);
}

// One keep-alive connection carries many calls, each answered in order.
TEST(ServerRoutes, KeepAliveConnectionCarriesManyCalls) {
    RunningServer s;
    TestConnection c(s.port());
    for (int i = 0; i < 50; ++i) {
        const auto a = c.post(R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":"GetResp","params":["0001"]})");
        ASSERT_EQ(a.status, 200);
        EXPECT_TRUE(a.keepAlive);
        EXPECT_EQ(nlohmann::json::parse(a.body).at("id"), i);
    }
    EXPECT_EQ(s.server.connectionCount(), 1);
}

// The arguments reach the database layer as the client typed them: kinds, by-reference flags,
// and bare values given the declared kind.
TEST(ServerRoutes, ArgumentsArriveAsSent) {
    ServerOptions o = testOptions();
    std::promise<wire::Request> seen;
    o.onCall = [&](const wire::Request& r) { seen.set_value(r); };
    RunningServer s(o);
    TestConnection c(s.port());
    const auto a = c.post(R"({"jsonrpc":"2.0","id":5,"method":"GetDiasAtividade","params":[
        "0001", {"type":"string","value":"123"}, {"type":"double","value":45361,"byref":true}, 45391]})");
    ASSERT_EQ(statusOf(a.body), "ok");
    const wire::Request r = seen.get_future().get();
    ASSERT_EQ(r.params.size(), 4u);
    EXPECT_FALSE(r.params[0].typed);
    EXPECT_EQ(r.params[1].text, "123");
    EXPECT_EQ(r.params[2].type, wire::ArgType::Double);
    EXPECT_TRUE(r.params[2].byRef);
    EXPECT_EQ(r.params[3].type, wire::ArgType::Double);
    EXPECT_EQ(r.params[3].number, 45391);
}

// The log has one line per call with method, duration, rows and outcome, and never an argument.
TEST(ServerRoutes, LogLineNamesTheCallNeverItsArguments) {
    ServerOptions o = testOptions();
    o.logCalls = true;
    std::mutex mutex;
    std::vector<std::string> lines;
    o.logSink = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    RunningServer s(o);
    TestConnection c(s.port());
    (void)c.post(R"({"jsonrpc":"2.0","id":1,"method":"GetResp","params":["SECRET-BRANCH"]})");
    (void)c.post(R"({"jsonrpc":"2.0","id":2,"method":"GetResp","params":["SECRET-1","SECRET-2"]})");
    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("GetResp"), std::string::npos);
    EXPECT_NE(lines[0].find(" ms 2 rows ok"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("error -32602"), std::string::npos) << lines[1];
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
        EXPECT_EQ(line.find("Ana Beatriz"), std::string::npos) << line;
        EXPECT_EQ(line.back(), '\n');
    }
}

// A query that blocks holds up neither the io threads nor other connections' calls.
TEST(ServerConcurrency, SlowQueryDoesNotStallOtherConnections) {
    ServerOptions o = testOptions();
    o.ioThreads = 1;
    o.workerThreads = 2;
    o.readTimeout = 10s;
    RunningServer s(o);
    Gate gate;
    s.database->before = [&](const char* method) {
        if (std::string_view(method) == "GetAtividade") gate.wait();
    };
    TestConnection slow(s.port());
    ASSERT_TRUE(slow.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup",
        R"({"jsonrpc":"2.0","id":1,"method":"GetAtividade","params":["0001","1","P","","","",45361,45362]})")));
    ASSERT_TRUE(gate.awaitWaiting(1));
    TestConnection other(s.port());
    EXPECT_EQ(statusOf(other.post(kHora).body), "ok");
    gate.open();
    const auto answer = slow.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(statusOf(answer->body), "ok");
}

// A call that has been quick runs on the io thread that read it, but never on the last free io
// thread: when such a call blocks after all (and another one beside it), other connections are
// still served.
TEST(ServerConcurrency, QuickCallThatTurnsSlowDoesNotStallOtherConnections) {
    ServerOptions o = testOptions();
    o.ioThreads = 2;
    o.workerThreads = 2;
    o.readTimeout = 10s;
    RunningServer s(o);
    Gate gate;
    std::atomic<bool> gated{false};
    s.database->before = [&](const char* method) {
        if (gated && std::string_view(method) == "GetAtividade") gate.wait();
    };
    const std::string atividade =
        R"({"jsonrpc":"2.0","id":1,"method":"GetAtividade","params":["0001","1","P","","","",45361,45362]})";
    {
        TestConnection warm(s.port());
        for (int i = 0; i < 50; ++i) ASSERT_EQ(statusOf(warm.post(atividade).body), "ok");
    }
    gated = true;
    TestConnection slow1(s.port()), slow2(s.port());
    ASSERT_TRUE(slow1.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", atividade)));
    ASSERT_TRUE(slow2.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", atividade)));
    ASSERT_TRUE(gate.awaitWaiting(2));
    TestConnection other(s.port());
    EXPECT_EQ(statusOf(other.post(kHora).body), "ok");
    gate.open();
    for (TestConnection* c : {&slow1, &slow2}) {
        const auto answer = c->read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(statusOf(answer->body), "ok");
    }
}

// A client that drips its request byte by byte does not hold up another client's call.
TEST(ServerConcurrency, DrippingClientDoesNotStallOthers) {
    ServerOptions o = testOptions();
    o.ioThreads = 1;
    o.readTimeout = 10s;
    RunningServer s(o);
    const std::string request = TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", kHora);
    TestConnection drip(s.port());
    // Half the request, then a full call on another connection, then the rest.
    const std::size_t half = request.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        ASSERT_TRUE(drip.send(request.substr(i, 1)));
        if (i % 16 == 0) std::this_thread::sleep_for(2ms);
    }
    TestConnection other(s.port());
    EXPECT_EQ(statusOf(other.post(kHora).body), "ok");
    ASSERT_TRUE(drip.send(request.substr(half)));
    const auto answer = drip.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(statusOf(answer->body), "ok");
}

const std::string kGetResp = R"({"jsonrpc":"2.0","id":2,"method":"GetResp","params":["0001"]})";

// At the cap, with every connection busy with a call, a new connection is answered 503 and
// closed; the busy ones get their answers.
TEST(ServerLimits, ConnectionsOverTheCapAreRefusedWhenNoneIsIdle) {
    ServerOptions o = testOptions();
    o.maxConnections = 2;
    o.readTimeout = 10s;
    RunningServer s(o);
    Gate gate;
    s.database->before = [&](const char* method) {
        if (std::string_view(method) == "GetResp") gate.wait();
    };
    TestConnection a(s.port()), b(s.port());
    ASSERT_TRUE(a.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", kGetResp)));
    ASSERT_TRUE(b.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", kGetResp)));
    ASSERT_TRUE(gate.awaitWaiting(2));
    {
        TestConnection extra(s.port());
        const auto refused = extra.read();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        EXPECT_TRUE(extra.closedByServer());
    }
    gate.open();
    for (TestConnection* c : {&a, &b}) {
        const auto answer = c->read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(statusOf(answer->body), "ok");
    }
}

// Connections that wait for a request give way at the cap, longest-waiting first: idle clients
// cannot lock a new one out, and a connection that just made a call keeps its place.
TEST(ServerLimits, IdleConnectionsGiveWayAtTheCap) {
    ServerOptions o = testOptions();
    o.maxConnections = 3;
    o.readTimeout = 10s;
    RunningServer s(o);
    TestConnection oldest(s.port());
    ASSERT_EQ(oldest.post(kHora).status, 200);
    TestConnection idle(s.port());
    ASSERT_EQ(idle.post(kHora).status, 200);
    TestConnection active(s.port());
    ASSERT_EQ(active.post(kHora).status, 200);
    ASSERT_EQ(idle.post(kHora).status, 200);  // oldest is now the one idle longest

    TestConnection newcomer(s.port());
    EXPECT_EQ(statusOf(newcomer.post(kHora).body), "ok");
    EXPECT_TRUE(oldest.closedByServer());
    EXPECT_EQ(statusOf(idle.post(kHora).body), "ok");
    EXPECT_EQ(statusOf(active.post(kHora).body), "ok");
}

// One address holds at most its own cap: beyond it, its own idle connections give way (or it is
// refused), while another address is served.
TEST(ServerLimits, OneAddressHoldsAtMostItsCap) {
    ServerOptions o = testOptions();
    o.maxConnections = 10;
    o.maxConnectionsPerAddress = 2;
    o.readTimeout = 10s;
    RunningServer s(o);
    Gate gate;
    s.database->before = [&](const char* method) {
        if (std::string_view(method) == "GetResp") gate.wait();
    };
    TestConnection idle(s.port(), 10s, "127.0.0.2");
    TestConnection busy(s.port(), 10s, "127.0.0.2");
    ASSERT_TRUE(busy.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", kGetResp)));
    ASSERT_TRUE(gate.awaitWaiting(1));
    // At its cap: its idle connection makes room.
    TestConnection third(s.port(), 10s, "127.0.0.2");
    ASSERT_TRUE(third.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", kGetResp)));
    ASSERT_TRUE(gate.awaitWaiting(2));
    EXPECT_TRUE(idle.closedByServer());
    {
        // Still at its cap, with nothing idle: refused.
        TestConnection fourth(s.port(), 10s, "127.0.0.2");
        const auto refused = fourth.read();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        // Another address is served.
        TestConnection other(s.port(), 10s, "127.0.0.3");
        EXPECT_EQ(statusOf(other.post(kHora).body), "ok");
    }
    gate.open();
    for (TestConnection* c : {&busy, &third}) {
        const auto answer = c->read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(statusOf(answer->body), "ok");
    }
}

// A client that does not read its answer is cut off at the write deadline; others are served
// meanwhile.
TEST(ServerLimits, ClientThatDoesNotReadIsCutOffAtTheWriteDeadline) {
    ServerOptions o = testOptions();
    o.ioThreads = 1;
    o.writeTimeout = 300ms;
    o.readTimeout = 10s;
    RunningServer s(o);
    s.database->diasRows = 250'000;  // some 50 MB: more than the socket buffers hold
    TestConnection stalled(s.port());
    ASSERT_TRUE(stalled.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup",
        R"({"jsonrpc":"2.0","id":1,"method":"GetDiasAtividade","params":["0001","1",45361,45362]})")));
    TestConnection other(s.port());
    EXPECT_EQ(statusOf(other.post(kHora).body), "ok");
    // The stalled connection goes; a bounded wait for it, no figure about speed.
    for (int i = 0; i < 1000 && s.server.connectionCount() > 1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(s.server.connectionCount(), 1);
    EXPECT_EQ(statusOf(other.post(kHora).body), "ok");
}

// stop() lets a call under way finish and deliver its answer, and closes idle connections.
TEST(ServerStop, CallUnderWayFinishesOnStop) {
    ServerOptions o = testOptions();
    o.readTimeout = 10s;
    RunningServer s(o);
    Gate gate;
    s.database->before = [&](const char* method) {
        if (std::string_view(method) == "GetResp") gate.wait();
    };
    TestConnection idle(s.port());
    EXPECT_EQ(idle.post(kHora).status, 200);
    TestConnection busy(s.port());
    ASSERT_TRUE(busy.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup",
                                                  R"({"jsonrpc":"2.0","id":2,"method":"GetResp","params":["0001"]})")));
    ASSERT_TRUE(gate.awaitWaiting(1));
    auto stopped = std::async(std::launch::async, [&] { s.server.stop(); });
    EXPECT_TRUE(idle.closedByServer());
    gate.open();
    const auto answer = busy.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(statusOf(answer->body), "ok");
    EXPECT_FALSE(answer->keepAlive);
    stopped.get();
    EXPECT_EQ(s.server.connectionCount(), 0);
}

// Lets every caller through, but looks each token up in the "database" (never from memory),
// and each lookup waits at the gate.
class GatedTokenLookups final : public Access {
public:
    explicit GatedTokenLookups(Gate& gate) : m_gate(gate) {}
    std::optional<HttpReply> screen(const RequestHead&) override { return std::nullopt; }
    CallerPtr recall(const RequestHead&) override { return nullptr; }
    std::variant<CallerPtr, HttpReply> identify(const RequestHead&) override {
        m_gate.wait();
        return std::make_shared<const Caller>();
    }
    std::optional<std::string> refuseCall(const Caller&, const wire::MethodSpec*, const wire::Request&) override {
        return std::nullopt;
    }
    HttpReply signIn(const RequestHead&, std::string_view) override { return {404, "{}", {}}; }

private:
    Gate& m_gate;
};

// A call read before stop() is under way even while its token is still being looked up: it is
// served within the grace, as a balancer that passed it on expects, not refused.
TEST(ServerStop, CallReadBeforeStopIsServedAfterItsTokenLookup) {
    Gate gate;
    ServerOptions o = testOptions();
    o.readTimeout = 10s;
    o.access = std::make_shared<GatedTokenLookups>(gate);
    RunningServer s(o);
    TestConnection idle(s.port());
    TestConnection busy(s.port());
    ASSERT_TRUE(busy.send(TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup",
                                                  R"({"jsonrpc":"2.0","id":2,"method":"GetResp","params":["0001"]})")));
    ASSERT_TRUE(gate.awaitWaiting(1));
    auto stopped = std::async(std::launch::async, [&] { s.server.stop(); });
    EXPECT_TRUE(idle.closedByServer());  // the stop has begun
    gate.open();
    const auto answer = busy.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(statusOf(answer->body), "ok") << answer->body;
    EXPECT_FALSE(answer->keepAlive);
    stopped.get();
}

// ---------------------------------------------------------------------------------------------

// A failure in the database reaches the client as a failed result; only the database layer's own
// errors keep their text, anything else could carry SQL or data and says "internal error".
TEST(CallDispatch, DatabaseFailuresBecomeFailedResultsWithoutDetails) {
    struct Case {
        std::function<void()> fail;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[] { throw db::DatabaseError("query failed"); }, "query failed"},
        {[] { throw db::SelectionError("the team list does not parse"); }, "the team list does not parse"},
        {[] { throw std::runtime_error("no such column: SELECT NMSECRETO FROM OPERADOR"); }, "internal error"},
        {[] { throw 42; }, "internal error"},
    };
    FakeDatabase database;
    for (const Case& c : cases) {
        database.before = [&](const char*) { c.fail(); };
        const Answer a = answerCall(R"({"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]})", database, {});
        const auto body = nlohmann::json::parse(a.body);
        EXPECT_EQ(body.at("result").at("status"), "error");
        EXPECT_EQ(body.at("result").at("message"), c.message);
        EXPECT_EQ(a.record.outcome, "failed");
    }
}

// Flags win over environment variables, which win over the defaults.
TEST(ServerSettings, FlagsOverEnvironmentOverDefaults) {
    const auto env = [](const char* name) -> const char* {
        if (std::string_view(name) == "VOR_LISTEN") return "127.0.0.1:9000";
        if (std::string_view(name) == "VOR_THREADS") return "3";
        if (std::string_view(name) == "VOR_DB") return "sqlite:/tmp/env.db";
        return nullptr;
    };
    const Settings d = parseSettings({}, [](const char*) -> const char* { return nullptr; });
    EXPECT_EQ(d.server.port, 8220);
    EXPECT_EQ(d.databaseUrl, "sqlite:vor00220.db");
    const Settings e = parseSettings({}, env);
    EXPECT_EQ(e.server.port, 9000);
    EXPECT_EQ(e.server.ioThreads, 3);
    const Settings f = parseSettings({"--threads", "5", "--db=postgresql://x", "--read-timeout-ms", "250"}, env);
    EXPECT_EQ(f.server.ioThreads, 5);
    EXPECT_EQ(f.databaseUrl, "postgresql://x");
    EXPECT_EQ(f.server.readTimeout, 250ms);
    EXPECT_EQ(f.server.port, 9000);
    EXPECT_TRUE(d.server.logTimestamps);
    EXPECT_FALSE(d.databaseGiven);
    EXPECT_TRUE(e.databaseGiven);
    const Settings g = parseSettings({"--call-deadline-ms", "750", "--max-codes=40", "--max-connections-per-address", "9",
                                      "--stop-grace-ms", "0"},
                                     [](const char* name) -> const char* {
                                         return std::string_view(name) == "JOURNAL_STREAM" ? "8:99" : nullptr;
                                     });
    EXPECT_EQ(g.server.callDeadline, 750ms);
    EXPECT_EQ(g.server.maxCodes, 40u);
    EXPECT_EQ(g.server.maxConnectionsPerAddress, 9);
    EXPECT_EQ(g.server.stopGrace, 0ms);
    EXPECT_FALSE(g.server.logTimestamps);  // the journal stamps lines itself
    // The change feed's limits: 10,000 streams and 8 of one user unless told otherwise.
    EXPECT_EQ(d.server.maxSubscribers, 10'000u);
    EXPECT_EQ(d.server.maxSubscribersPerUser, 8u);
    const Settings h = parseSettings({"--max-subscribers=20000"}, [](const char* name) -> const char* {
        return std::string_view(name) == "VOR_MAX_SUBSCRIBERS_PER_USER" ? "3" : nullptr;
    });
    EXPECT_EQ(h.server.maxSubscribers, 20'000u);
    EXPECT_EQ(h.server.maxSubscribersPerUser, 3u);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--max-subscribers", "0"}, {"--max-subscribers-per-user", "0"},
             {"--call-deadline-ms", "0"}, {"--max-codes", "0"}, {"--max-connections-per-address", "0"},
             {"--threads"}, {"--threads", "0"}, {"--listen", "8220"}, {"--bogus", "1"}, {"extra"}, {"--max-body", "-1"}})
        EXPECT_THROW((void)parseSettings(bad, env), std::invalid_argument) << bad[0];
}

// An answer's head is what Beast writes for the same message: the status line, the reply's own
// fields in their order (a name set twice keeps its later value), then Server, Content-Type,
// the Connection that the version and keep-alive call for, and Content-Length.
TEST(ServerReplies, HeadIsWhatBeastWritesForTheSameAnswer) {
    namespace http = boost::beast::http;
    const auto beastWrites = [](const serve::Reply& reply, unsigned version, bool keepAlive) {
        http::response<http::string_body> response;
        for (const auto& [name, value] : reply.headers) response.set(name, value);
        response.result(reply.status);
        response.version(reply.close ? 11 : version);
        response.set(http::field::server, "vorserver");
        response.set(http::field::content_type, reply.json ? "application/json" : "text/plain");
        response.keep_alive(keepAlive && !reply.close);
        response.body() = reply.body;
        response.prepare_payload();
        std::ostringstream out;
        out << response;
        return out.str();
    };
    serve::Reply twice = serve::tooManyReply("devagar", 3);
    twice.headers.emplace_back("retry-after", "7");
    twice.headers.emplace_back("WWW-Authenticate", "Bearer");
    const serve::Reply replies[] = {
        serve::jsonReply(http::status::ok, R"({"jsonrpc":"2.0","id":1,"result":{}})"),
        serve::jsonReply(http::status::not_found, R"({"error":"no such server object"})"),
        serve::textReply(http::status::ok, "vorserver_calls_total 3\n"),
        serve::jsonReply(http::status::ok, ""),
        serve::methodNotAllowed("GET, POST"),
        serve::unavailableReply("ocupado"),
        twice,
        serve::closingReply(http::status::payload_too_large, "the request body is over the limit"),
        serve::connectionRefused(),
    };
    for (const serve::Reply& reply : replies)
        for (const unsigned version : {10u, 11u})
            for (const bool keepAlive : {true, false}) {
                std::string head;
                serve::writeHead(reply, version, keepAlive, head);
                EXPECT_EQ(head + reply.body, beastWrites(reply, version, keepAlive))
                    << static_cast<int>(reply.status) << " HTTP/" << version << (keepAlive ? " keep-alive" : " close");
            }
}

}  // namespace
}  // namespace vor::appserver
