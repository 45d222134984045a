// The server's two services beside the remote data module: the host's lookups (dtmDBGeral),
// which run only the statements the server knows, and GET /health for balancers and monitors.
#include "FakeDatabase.h"
#include "TestClient.h"
#include "appserver/Lookups.h"
#include "appserver/Server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace vor::appserver {
namespace {

using testing::FakeDatabase;
using testing::Gate;
using testing::TestConnection;
using namespace std::chrono_literals;

struct RunningServer {
    explicit RunningServer(std::chrono::milliseconds healthTimeout = 2s) : database(std::make_shared<FakeDatabase>()) {
        ServerOptions o;
        o.port = 0;
        o.logCalls = false;
        o.healthTimeout = healthTimeout;
        o.stopGrace = 1s;
        server = std::make_unique<Server>(o, database);
        database->before = [this](const char* method) {
            if (std::string_view(method) == "lookup") ++lookups;
        };
    }
    [[nodiscard]] std::uint16_t port() const { return server->port(); }
    std::shared_ptr<FakeDatabase> database;
    std::unique_ptr<Server> server;
    std::atomic<int> lookups{0};
};

std::string selectBody(std::string_view sql) {
    return nlohmann::json{{"jsonrpc", "2.0"}, {"id", 3}, {"method", "Select"}, {"params", {sql}}}.dump();
}

const char* const kDepartments = "SELECT\n  CDDEPTO, NMDEPTO\nFROM\n  DEPARTAMENTO\nORDER BY\n   CDDEPTO\n \n ";

// The host's shared data module is an object of its own on the server, found by its name.
TEST(Lookups, ObjectIsServedUnderItsName) {
    RunningServer s;
    TestConnection c(s.port());
    const auto found = c.call("GET", "/dtmDBGeral");
    ASSERT_EQ(found.status, 200);
    EXPECT_EQ(nlohmann::json::parse(found.body), nlohmann::json::parse(R"({"object":"dtmDBGeral","methods":["Select"]})"));
    EXPECT_EQ(c.call("GET", "/dtmDBGeralX").status, 404);
    EXPECT_EQ(c.call("DELETE", "/dtmDBGeral").status, 405);
}

// A statement the server knows is answered with its rows as a data packet.
TEST(Lookups, KnownStatementIsAnsweredWithAPacket) {
    RunningServer s;
    TestConnection c(s.port());
    const auto answer = c.call("POST", "/dtmDBGeral", selectBody(kDepartments));
    ASSERT_EQ(answer.status, 200);
    const auto result = nlohmann::json::parse(answer.body).at("result");
    EXPECT_EQ(result.at("status"), "ok");
    EXPECT_EQ(result.at("packet").at("rows"), nlohmann::json::parse(R"([["ADM","Administração"]])"));
    EXPECT_EQ(s.lookups, 1);
}

// Every statement of the filter's queries, in each of their variants, and the sibling screens'
// one-line forms stand for their lookups; one character more or less is another statement.
TEST(Lookups, StatementsAreMatchedExactly) {
    struct Case {
        const char* sql;
        std::optional<db::Lookup> which;
    };
    const Case cases[] = {
        {kDepartments, db::Lookup::Departments},
        {"SELECT\n  CDDEPTO, NMDEPTO\nFROM\n  DEPARTAMENTO\nORDER BY\n  CDDEPTO\n \n \n ", db::Lookup::Departments},
        {"SELECT\n  CDEQUIPETRAB, NMEQUIPETRAB\nFROM\n  EQUIPETRAB\nORDER BY\n  NMEQUIPETRAB\n ", db::Lookup::Teams},
        {"SELECT\n  CDCARGO, NMCARGO\nFROM\n  CARGO\nORDER BY\n  NMCARGO", db::Lookup::JobTitles},
        {"SELECT\n  CDDEPTO, NMDEPTO\nFROM\n  DEPARTAMENTO\nORDER BY\n   CDDEPTO\n \n", std::nullopt},
        {"select\n  CDDEPTO, NMDEPTO\nFROM\n  DEPARTAMENTO\nORDER BY\n   CDDEPTO\n \n ", std::nullopt},
        {"SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO", db::Lookup::Departments},
        {"SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY  CDDEPTO", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(knownStatement(c.sql), c.which) << c.sql;
}

// Whatever else arrives is refused before the database sees it: other statements, a known one
// with more after it, other methods, other arguments.
TEST(Lookups, AnythingElseIsRefusedWithoutTouchingTheDatabase) {
    RunningServer s;
    TestConnection c(s.port());
    const std::string withMore = std::string(kDepartments) + ";\nDELETE FROM CARGO";
    const struct {
        std::string body;
        const char* expect;  // "failed", or the JSON-RPC error code
    } cases[] = {
        {selectBody("SELECT CDOPERADOR, NMOPERADOR FROM OPERADOR"), "failed"},
        {selectBody(withMore), "failed"},
        {selectBody("DROP TABLE CARGO"), "failed"},
        {R"({"jsonrpc":"2.0","id":3,"method":"Exec","params":["DROP TABLE CARGO"]})", "-32601"},
        {R"({"jsonrpc":"2.0","id":3,"method":"Select","params":[]})", "-32602"},
        {R"({"jsonrpc":"2.0","id":3,"method":"Select","params":[1]})", "-32602"},
        {R"({"jsonrpc":"2.0","id":3,"method":"Select","params":["a","b"]})", "-32602"},
        {"{not json", "-32700"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.body);
        const auto answer = c.call("POST", "/dtmDBGeral", k.body);
        ASSERT_EQ(answer.status, 200);
        const auto json = nlohmann::json::parse(answer.body);
        if (std::string_view(k.expect) == "failed") {
            EXPECT_EQ(json.at("result").at("status"), "error");
            EXPECT_EQ(json.at("result").at("message"), "this server does not run that statement");
        } else {
            EXPECT_EQ(std::to_string(json.at("error").at("code").get<int>()), k.expect);
        }
    }
    EXPECT_EQ(s.lookups, 0);
    // The connection goes on serving.
    EXPECT_EQ(nlohmann::json::parse(c.call("POST", "/dtmDBGeral", selectBody(kDepartments)).body).at("result").at("status"), "ok");
}

// A lookup the database fails is a failed result with the database layer's plain message.
TEST(Lookups, DatabaseFailureIsAFailedResult) {
    RunningServer s;
    s.database->before = [](const char*) { throw db::DatabaseError("database unavailable"); };
    TestConnection c(s.port());
    const auto result = nlohmann::json::parse(c.call("POST", "/dtmDBGeral", selectBody(kDepartments)).body).at("result");
    EXPECT_EQ(result.at("status"), "error");
    EXPECT_EQ(result.at("message"), "database unavailable");
}

// /health answers 200 when the database answers, and says nothing more than that.
TEST(Health, UpWhenTheDatabaseAnswers) {
    RunningServer s;
    TestConnection c(s.port());
    const auto answer = c.call("GET", "/health");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"status":"ok"})");
    EXPECT_EQ(c.call("POST", "/health", "{}").status, 405);
}

// A database that fails its probe makes the instance unhealthy: 503, no cause in the body.
TEST(Health, DownWhenTheDatabaseFails) {
    RunningServer s;
    s.database->before = [](const char*) { throw db::DatabaseError("database unavailable"); };
    TestConnection c(s.port());
    const auto answer = c.call("GET", "/health");
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, R"({"status":"unavailable"})");
}

// A database that does not answer at all: 503 once the deadline passes, while the probe still
// waits; the next check is 503 too until the probe returns, then 200 again.
TEST(Health, DownWhenTheDatabaseStaysSilentPastTheDeadline) {
    RunningServer s(100ms);
    Gate gate;
    std::atomic<bool> first{true};
    s.database->before = [&](const char* method) {
        if (std::string_view(method) == "ping" && first.exchange(false)) gate.wait();
    };
    TestConnection c(s.port());
    EXPECT_EQ(c.call("GET", "/health").status, 503);
    ASSERT_TRUE(gate.awaitWaiting(1));
    EXPECT_EQ(c.call("GET", "/health").status, 503);
    gate.open();
    // The held probe returns in its own time; once it has, the check asks the database again.
    int status = 0;
    for (int i = 0; i < 200 && status != 200; ++i) {
        status = c.call("GET", "/health").status;
        if (status != 200) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace vor::appserver
