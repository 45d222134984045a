// Who may read, seen from the wire: a real server in-process on a loopback port with the real
// access check over users in a real SQLite file (and, for the instances test and the rules run
// on each store, a throw-away PostgreSQL). The module's methods answer from a database double;
// what is under test is who gets an answer. The clock is the test's, so expiry and lock-out
// need no waiting.
#include "appserver/Methods.h"
#include "appserver/Server.h"
#include "appserver/auth/Gate.h"
#include "appserver/db/UserStore.h"
#include "support/PostgresServer.h"
#include "tests/appserver/FakeDatabase.h"
#include "tests/appserver/TestClient.h"
#include "wire/MethodTable.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <sstream>
#include <thread>

namespace vor::auth {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::HttpAnswer;
using testing::TestConnection;

const std::string kObject = "/VOR00220.rdmPlanilhaOcup";
const std::string kPassword = "Segredo-Da-Ana-42";

// A clock the test moves by hand.
struct TestClock {
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1'800'000'000));
    std::mutex mutex;
    Clock::time_point get() {
        std::lock_guard lock(mutex);
        return now;
    }
    void advance(Clock::duration d) {
        std::lock_guard lock(mutex);
        now += d;
    }
};

std::string request(const std::string& target, const std::string& body, const std::vector<std::string>& headers) {
    std::string r = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string& h : headers) r += h + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return r;
}

HttpAnswer post(TestConnection& c, const std::string& target, const std::string& body,
                const std::vector<std::string>& headers) {
    EXPECT_TRUE(c.send(request(target, body, headers)));
    auto answer = c.read();
    if (!answer) throw std::runtime_error("no answer");
    return *answer;
}

std::string signInBody(const std::string& user, const std::string& password) {
    return json{{"user", user}, {"password", password}}.dump();
}

std::string callBody(const std::string& method, const std::string& params) {
    return R"({"jsonrpc":"2.0","id":3,"method":")" + method + R"(","params":[)" + params + "]}";
}

// One instance: a server, its access check and its own connections to the user store.
struct Instance {
    Instance(const std::string& url, TestClock& clock, std::vector<std::string>* log = nullptr) {
        GateOptions options;
        options.cost = HashCost::minimal();
        options.clock = [&clock] { return clock.get(); };
        if (log) options.log = [log, this](const std::string& line) {
            std::lock_guard lock(mutex);
            log->push_back(line);
        };
        gate = std::make_shared<Gate>(db::openUserStore(url, 1), options);
        appserver::ServerOptions server;
        server.port = 0;
        server.logCalls = log != nullptr;
        if (log) server.logSink = [log, this](const std::string& line) {
            std::lock_guard lock(mutex);
            log->push_back(line);
        };
        server.access = gate;
        server.readTimeout = 5s;
        // Lock-outs are counted by the gate on its own clock; the server's rate of sign-ins per
        // address, on the real one, is a test of its own.
        server.signInsPerMinute = 0;
        this->server = std::make_unique<appserver::Server>(server, std::make_shared<testing::FakeDatabase>());
    }
    [[nodiscard]] std::uint16_t port() const { return server->port(); }

    // Signs in; the token, or the answer's status as text when refused.
    std::string signIn(const std::string& user, const std::string& password) {
        TestConnection c(port());
        const auto a = post(c, "/session", signInBody(user, password), {"Content-Type: application/json"});
        if (a.status != 200) return std::to_string(a.status);
        return json::parse(a.body).at("token").get<std::string>();
    }
    HttpAnswer call(const std::string& token, const std::string& method = "GetResp",
                    const std::string& params = R"("0001")", const std::string& target = kObject) {
        TestConnection c(port());
        return post(c, target, callBody(method, params),
                    {"Content-Type: application/json", "Authorization: Bearer " + token});
    }

    std::mutex mutex;
    std::shared_ptr<Gate> gate;
    std::unique_ptr<appserver::Server> server;
};

std::string statusOf(const HttpAnswer& a) { return json::parse(a.body).at("result").at("status").get<std::string>(); }

// Where the users are kept: an SQLite file in dir, or a database of its own on a throw-away
// PostgreSQL server that the tests of this program share (started when first asked for).
enum class Store { Sqlite, Postgres };

std::string storeUrl(Store store, const testsupport::TempDir& dir) {
    if (store == Store::Sqlite) return "sqlite:" + (dir.path() / "users.db").string();
    static testsupport::PostgresServer postgres;
    static int databases = 0;
    return postgres.createDatabase("vorauth" + std::to_string(++databases));
}

std::string storeName(const ::testing::TestParamInfo<Store>& info) {
    return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
}

void PrintTo(Store store, std::ostream* out) { *out << (store == Store::Sqlite ? "SQLite" : "PostgreSQL"); }

class Access : public ::testing::Test {
protected:
    // The store the fixture's users live in.
    [[nodiscard]] virtual Store store() const { return Store::Sqlite; }

    void SetUp() override {
        m_url = storeUrl(store(), m_dir);
        m_users = db::openUserStore(m_url, 1);
        m_users->addUser({"ana", hashPassword(kPassword, HashCost::minimal()), true, {"0001", "0003"}});
        m_users->addUser({"rui", hashPassword("outra-senha", HashCost::minimal()), false, {"0001"}});
        m_instance = std::make_unique<Instance>(m_url, m_clock, &m_log);
    }
    Instance& server() { return *m_instance; }

    testsupport::TempDir m_dir{"vorauth-"};
    std::string m_url;
    std::unique_ptr<db::UserStore> m_users;
    TestClock m_clock;
    std::vector<std::string> m_log;
    std::unique_ptr<Instance> m_instance;
};

// The same fixture over each store, for the rules whose answers pass through the user store.
class AccessOnEachStore : public Access, public ::testing::WithParamInterface<Store> {
protected:
    [[nodiscard]] Store store() const override { return GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Stores, AccessOnEachStore, ::testing::Values(Store::Sqlite, Store::Postgres), storeName);

// A right password opens a session: a long random token and its expiry 12 hours on, and the
// token lets the user call.
TEST_F(Access, RightPasswordOpensASessionThatCalls) {
    TestConnection c(server().port());
    const auto a = post(c, "/session", signInBody("ana", kPassword), {"Content-Type: application/json"});
    ASSERT_EQ(a.status, 200) << a.body;
    const json answer = json::parse(a.body);
    const std::string token = answer.at("token");
    EXPECT_EQ(token.size(), 43u);
    EXPECT_EQ(answer.at("expiresAt"), "2027-01-15T20:00:00Z");  // 1,800,000,000 s + 12 h
    EXPECT_EQ(answer.at("branches"), json({"0001", "0003"}));
    EXPECT_NE(server().signIn("ana", kPassword), token) << "every sign-in gets a token of its own";
    EXPECT_EQ(statusOf(server().call(token)), "ok");
}

// A wrong password, an unknown user and a disabled user all get 401 with one and the same
// message, so the answer does not tell which logins exist.
TEST_F(Access, WrongCredentialsGetOneAndTheSameAnswer) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ana", "errada"}, {"ana", ""}, {"ninguem", kPassword}, {"rui", "outra-senha"}, {"ANA", kPassword}};
    std::set<std::string> bodies;
    for (const auto& [user, password] : cases) {
        TestConnection c(server().port());
        const auto a = post(c, "/session", signInBody(user, password), {"Content-Type: application/json"});
        EXPECT_EQ(a.status, 401) << user;
        bodies.insert(a.body);
    }
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(json::parse(*bodies.begin()).at("error").at("message"), "Usuário ou senha inválidos.");
}

// A sign-in body of another shape is 400, and the route takes nothing but POST.
TEST_F(Access, MalformedSignInIsRefused) {
    const std::vector<std::string> bodies = {
        "", "{", "[]", R"({"user":"ana"})", R"({"password":"x"})", R"({"user":1,"password":"x"})",
        R"({"user":"ana","password":null})", std::string(100, '[') + std::string(100, ']'),
    };
    for (const std::string& body : bodies) {
        TestConnection c(server().port());
        const auto a = post(c, "/session", body, {"Content-Type: application/json"});
        EXPECT_EQ(a.status, 400) << body;
        EXPECT_EQ(json::parse(a.body).at("error").at("code"), -32600);
    }
    TestConnection c(server().port());
    EXPECT_EQ(c.call("GET", "/session").status, 405);
}

// A call without a valid token is HTTP 401 with a JSON-RPC error body, and never reaches the
// database; the object check stays open.
TEST_F(Access, CallsWithoutAValidTokenAre401) {
    const std::string token = server().signIn("ana", kPassword);
    const std::vector<std::vector<std::string>> cases = {
        {"Content-Type: application/json"},
        {"Content-Type: application/json", "Authorization: Bearer"},
        {"Content-Type: application/json", "Authorization: Bearer " + std::string(43, 'A')},
        {"Content-Type: application/json", "Authorization: Basic YW5hOlNlZ3JlZG8="},
        {"Content-Type: application/json", "Authorization: Bearer " + token.substr(1)},
    };
    for (const auto& headers : cases) {
        TestConnection c(server().port());
        const auto a = post(c, kObject, callBody("GetResp", R"("0001")"), headers);
        EXPECT_EQ(a.status, 401) << headers.back();
        const json body = json::parse(a.body);
        EXPECT_EQ(body.at("jsonrpc"), "2.0");
        EXPECT_EQ(body.at("error").at("code"), -32001);
        EXPECT_FALSE(body.contains("result"));
    }
    TestConnection c(server().port());
    EXPECT_EQ(c.call("GET", kObject).status, 200);
}

// A call for a branch the user was not given is a failed result with no data, on every method
// that takes a branch; the user's own branches answer.
TEST_F(Access, BranchNotGivenIsRefusedOnEveryMethod) {
    const std::string token = server().signIn("ana", kPassword);
    const std::map<std::string, std::string> rest = {
        {"GetResp", ""},
        {"GetAtividade", R"(,"000001","P","A","I","C",45361,45362)"},
        {"GetDiasAtividade", R"(,"000001",45361,45362)"},
        {"GetAtiviGeral", R"(,"000001","P","A","I","C")"},
        {"GetRespFiltroVor", R"(,"T","T","T")"},
        {"GetRespFiltroKal", R"(,"T","T","T")"},
    };
    for (const wire::MethodSpec& m : wire::methodTable()) {
        const std::string method(m.name);
        SCOPED_TRACE(method);
        if (m.params.empty()) {
            EXPECT_EQ(statusOf(server().call(token, method, "")), "ok");
            continue;
        }
        ASSERT_TRUE(rest.count(method)) << "a method this test does not know";
        const json refused = json::parse(server().call(token, method, R"("0002")" + rest.at(method)).body);
        EXPECT_EQ(refused.at("result").at("status"), "error");
        EXPECT_EQ(refused.at("result").at("message"), "Acesso negado à filial 0002.");
        EXPECT_FALSE(refused.at("result").contains("packet"));
        EXPECT_EQ(statusOf(server().call(token, method, R"("0003")" + rest.at(method))), "ok");
    }
}

// Every method of every object the server serves holds the branch argument its table declares
// against the caller's rights, whatever the object: a branch not given is refused with no data,
// a given one is let through, and each call's log line names the caller.
TEST_F(Access, EveryServedMethodChecksItsDeclaredBranch) {
    const std::string token = server().signIn("ana", kPassword);
    std::size_t checked = 0;
    for (const appserver::ServerObject* object : appserver::serverObjects()) {
        const std::string target = "/" + std::string(object->name);
        for (const wire::MethodSpec& m : object->methods()) {
            const std::string method(m.name);
            SCOPED_TRACE(target + " " + method);
            if (!m.branch.present()) {
                EXPECT_TRUE(m.params.empty()) << "a method that reads no branch takes no argument that could name one";
                continue;
            }
            ASSERT_LT(m.branch.index(), m.params.size());
            ASSERT_EQ(m.params[m.branch.index()].type, wire::ArgType::String);
            const auto paramsWith = [&](const std::string& branch) {
                std::string params;
                for (std::size_t i = 0; i < m.params.size(); ++i) {
                    if (i) params += ",";
                    if (i == m.branch.index()) params += "\"" + branch + "\"";
                    else if (m.params[i].type == wire::ArgType::String) params += R"("T")";
                    else params += "45361";
                }
                return params;
            };
            const json refused = json::parse(server().call(token, method, paramsWith("0002"), target).body);
            EXPECT_EQ(refused.at("result").at("status"), "error");
            EXPECT_EQ(refused.at("result").at("message"), "Acesso negado à filial 0002.");
            EXPECT_FALSE(refused.at("result").contains("packet"));
            const json allowed = json::parse(server().call(token, method, paramsWith("0003"), target).body);
            ASSERT_TRUE(allowed.contains("result")) << allowed.dump();
            EXPECT_NE(allowed.at("result").value("message", ""), "Acesso negado à filial 0003.");
            ++checked;
        }
    }
    EXPECT_GE(checked, 10u) << "the walk reached every object's methods";
    std::lock_guard lock(server().mutex);
    const auto named = std::count_if(m_log.begin(), m_log.end(), [](const std::string& line) {
        return line.find(" ana GetHorasLivres ") != std::string::npos;
    });
    EXPECT_EQ(named, 2) << "each call's line names its caller";
}

// The check refuses a method that the addressed object does not declare: it has no branch
// argument to check, so it is no call to let through.
TEST_F(Access, UndeclaredMethodIsRefusedByTheCheck) {
    const appserver::Caller ana{"ana", {"0001", "0003"}};
    wire::Request call;
    call.method = "GetAtividadeImpressao";
    call.params.push_back(wire::Argument::string("0001"));
    EXPECT_TRUE(server().gate->refuseCall(ana, nullptr, call).has_value());
    const wire::MethodSpec* declared = wire::findMethod("GetResp");
    ASSERT_NE(declared, nullptr);
    EXPECT_FALSE(server().gate->refuseCall(ana, declared, call).has_value());
}

// A browser page cannot call: an Origin header is refused, and so is a body that is not
// declared JSON (which a page could send without asking first).
TEST_F(Access, OriginAndContentTypeAreRefused) {
    const std::string token = server().signIn("ana", kPassword);
    const std::string bearer = "Authorization: Bearer " + token;
    struct Case {
        std::string target;
        std::vector<std::string> headers;
        int status;
    };
    const std::vector<Case> cases = {
        {kObject, {"Content-Type: application/json", bearer, "Origin: https://pagina.example"}, 403},
        {kObject, {"Content-Type: application/json", bearer, "Origin: null"}, 403},
        {kObject, {"Content-Type: text/plain", bearer}, 415},
        {kObject, {"Content-Type: application/x-www-form-urlencoded", bearer}, 415},
        {kObject, {bearer}, 415},
        {kObject, {"Content-Type: Application/JSON; charset=utf-8", bearer}, 200},
        {"/session", {"Content-Type: application/json", "Origin: https://pagina.example"}, 403},
        {"/session", {"Content-Type: text/plain"}, 415},
    };
    for (const Case& c : cases) {
        TestConnection connection(server().port());
        const std::string body = c.target == kObject ? callBody("GetResp", R"("0001")") : signInBody("ana", kPassword);
        const auto a = post(connection, c.target, body, c.headers);
        EXPECT_EQ(a.status, c.status) << c.target << " " << c.headers.front() << " " << c.headers.back();
        if (c.status != 200) {
            EXPECT_TRUE(json::parse(a.body).contains("error"));
        }
    }
}

// Ten failed sign-ins for one login within five minutes lock it: further tries are 429, even
// with the right password, for five minutes; then the right password works again.
TEST_F(Access, TenFailuresLockTheLoginForFiveMinutes) {
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(server().signIn("ana", "errada"), "401") << i;
        m_clock.advance(20s);
    }
    TestConnection c(server().port());
    const auto locked = post(c, "/session", signInBody("ana", kPassword), {"Content-Type: application/json"});
    EXPECT_EQ(locked.status, 429);
    EXPECT_EQ(json::parse(locked.body).at("error").at("code"), -32004);
    EXPECT_EQ(server().signIn("rui", "outra-senha"), "401") << "another login is not locked by ana's failures";
    m_clock.advance(299s - 20s);
    EXPECT_EQ(server().signIn("ana", kPassword), "429");
    m_clock.advance(2s);
    EXPECT_EQ(server().signIn("ana", kPassword).size(), 43u);
}

// Failures spread over more than five minutes do not lock the login.
TEST_F(Access, FailuresOutsideTheWindowDoNotLock) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(server().signIn("ana", "errada"), "401");
    m_clock.advance(301s);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(server().signIn("ana", "errada"), "401");
    EXPECT_EQ(server().signIn("ana", kPassword).size(), 43u);
}

// ---- the lock-out's count, straight at the gate --------------------------------------------------

appserver::RequestHead signInHead(const std::string& address) {
    appserver::RequestHead head;
    head.contentType = "application/json";
    head.address = address;
    return head;
}

// A lock-out holds for the client address that earned it: the same login signs in from another
// address, and the administrator's unlock ends it at once.
TEST_F(Access, LockOutHoldsForTheAddressThatEarnedIt) {
    Gate& gate = *server().gate;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gate.signIn(signInHead("10.0.0.1"), signInBody("ana", "errada")).status, 401) << i;
    EXPECT_EQ(gate.signIn(signInHead("10.0.0.1"), signInBody("ana", kPassword)).status, 429);
    EXPECT_EQ(gate.signIn(signInHead("10.0.0.2"), signInBody("ana", kPassword)).status, 200);
    EXPECT_EQ(gate.signIn(signInHead("10.0.0.1"), signInBody("ana", kPassword)).status, 429) << "still locked there";
    EXPECT_TRUE(m_users->unlockLogin("ana"));
    EXPECT_EQ(gate.signIn(signInHead("10.0.0.1"), signInBody("ana", kPassword)).status, 200);
    EXPECT_FALSE(m_users->unlockLogin("ana")) << "the good sign-in left nothing to unlock";
}

// Guesses that arrive all at once are counted before any is checked: of 30 parallel wrong
// tries no more than the limit of 10 get a check (a 401), the rest are refused as locked, and
// the right password that comes after the batch finds the lock held. (A right password inside
// the batch would end the streak it belongs to, by design, and make the count depend on when
// its check ran: the batch holds only guesses.)
TEST_F(Access, ParallelGuessesAreCountedBeforeTheyAreChecked) {
    GateOptions options;
    options.cost = HashCost::minimal();
    options.clock = [this] { return m_clock.get(); };
    Gate gate(db::openUserStore(m_url, 8), options);
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::map<int, int> statuses;
    for (int i = 0; i < 30; ++i)
        threads.emplace_back([&, i] {
            const int status = gate.signIn(signInHead("10.0.0.7"), signInBody("ana", "errada" + std::to_string(i))).status;
            std::lock_guard lock(mutex);
            ++statuses[status];
        });
    for (auto& t : threads) t.join();
    EXPECT_LE(statuses[401], 10) << statuses[401] << " checked";
    EXPECT_EQ(statuses[401] + statuses[429], 30);
    EXPECT_EQ(gate.signIn(signInHead("10.0.0.7"), signInBody("ana", kPassword)).status, 429);
}

// The records of attempts last about one window: a day's flood of guessed logins does not stay
// in the table for the next sign-ins to pay for.
TEST_F(Access, OldAttemptsArePurged) {
    Gate& gate = *server().gate;
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(gate.signIn(signInHead("10.0.0.3"), signInBody("palpite" + std::to_string(i), "x")).status, 401);
    m_clock.advance(5min + 5min + 61s);
    EXPECT_EQ(gate.signIn(signInHead("10.0.0.3"), signInBody("outro", "x")).status, 401);
    const std::string path = m_url.substr(7);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT DSLOGIN FROM VORTENTATIVAENTRADA", -1, &stmt, nullptr), SQLITE_OK);
    std::vector<std::string> logins;
    while (sqlite3_step(stmt) == SQLITE_ROW) logins.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    EXPECT_EQ(logins, std::vector<std::string>{"outro"});
}

// A failure of the user store's database reaches the log with the database's own words, as a
// call's does; the client gets the plain 503.
TEST_F(Access, StoreFailureCauseIsLogged) {
    const std::string path = m_url.substr(7);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE VORSESSAO", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const auto answer = server().gate->signIn(signInHead("10.0.0.4"), signInBody("ana", kPassword));
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body.find("VORSESSAO"), std::string::npos) << answer.body;
    std::lock_guard lock(server().mutex);
    EXPECT_TRUE(std::any_of(m_log.begin(), m_log.end(),
                            [](const std::string& l) { return l.find("no such table: VORSESSAO") != std::string::npos; }))
        << ::testing::PrintToString(m_log);
}

// A session ends 12 hours after its sign-in: the token is then refused with 401.
TEST_F(Access, SessionExpiresAfterTwelveHours) {
    const std::string token = server().signIn("ana", kPassword);
    m_clock.advance(12h - 1s);
    EXPECT_EQ(statusOf(server().call(token)), "ok");
    m_clock.advance(1s);
    EXPECT_EQ(server().call(token).status, 401);
}

// A new password ends the sessions opened with the old one (a thief's among them).
TEST_F(Access, NewPasswordEndsOpenSessions) {
    const std::string token = server().signIn("ana", kPassword);
    EXPECT_EQ(statusOf(server().call(token)), "ok");
    ASSERT_TRUE(m_users->setPasswordHash("ana", hashPassword("Nova-Senha-7", HashCost::minimal())));
    m_clock.advance(1s);
    EXPECT_EQ(server().call(token).status, 401);
    EXPECT_EQ(server().signIn("ana", kPassword), "401");
    EXPECT_EQ(statusOf(server().call(server().signIn("ana", "Nova-Senha-7"))), "ok");
}

// A user changes their own password with the old one: the answer is a new session, every
// session of the old password ends, and only the new password signs in. A wrong old password,
// a short new one or no session changes nothing.
TEST_P(AccessOnEachStore, UsersChangeTheirOwnPasswordWithTheOldOne) {
    const std::string token = server().signIn("ana", kPassword);
    const std::string other = server().signIn("ana", kPassword);
    const auto change = [&](const std::string& bearer, const std::string& old, const std::string& fresh) {
        TestConnection c(server().port());
        return post(c, "/session/password", json{{"password", old}, {"newPassword", fresh}}.dump(),
                    {"Content-Type: application/json", "Authorization: Bearer " + bearer});
    };
    const struct {
        std::string bearer, old, fresh;
        int status;
        const char* message;
    } refused[] = {
        {token, "errada", "Senha-Nova-Boa-1", 403, "A senha atual não confere."},
        {token, kPassword, "curta", 400, "A nova senha deve ter de 10 caracteres a 1024 bytes."},
        {std::string(43, 'A'), kPassword, "Senha-Nova-Boa-1", 401, "Sessão inválida ou expirada; entre novamente."},
    };
    for (const auto& r : refused) {
        const HttpAnswer a = change(r.bearer, r.old, r.fresh);
        EXPECT_EQ(a.status, r.status) << a.body;
        EXPECT_EQ(json::parse(a.body).at("error").at("message"), r.message);
    }
    EXPECT_EQ(statusOf(server().call(token)), "ok");

    const HttpAnswer done = change(token, kPassword, "Senha-Nova-Boa-1");
    ASSERT_EQ(done.status, 200) << done.body;
    const std::string renewed = json::parse(done.body).at("token");
    EXPECT_EQ(statusOf(server().call(renewed)), "ok");
    m_clock.advance(1s);
    EXPECT_EQ(server().call(token).status, 401);
    EXPECT_EQ(server().call(other).status, 401);
    EXPECT_EQ(server().signIn("ana", kPassword), "401");
    EXPECT_NE(server().signIn("ana", "Senha-Nova-Boa-1"), "401");
}

// Behind a balancer named in trustedProxies the log names the client the balancer names; from
// any other address the forwarded headers are the client's own words and are ignored. JSON
// lines carry the same as fields.
class ClientAddress : public ::testing::TestWithParam<Store> {};
INSTANTIATE_TEST_SUITE_P(Stores, ClientAddress, ::testing::Values(Store::Sqlite, Store::Postgres), storeName);

TEST_P(ClientAddress, ForwardedHeadersCountOnlyFromTrustedProxies) {
    testsupport::TempDir dir("vorauth-");
    const std::string url = storeUrl(GetParam(), dir);
    db::openUserStore(url, 1)->addUser({"ana", hashPassword(kPassword, HashCost::minimal()), true, {"0001"}});
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        std::vector<std::string> log;
        std::mutex mutex;
        GateOptions gateOptions;
        gateOptions.cost = HashCost::minimal();
        appserver::ServerOptions options;
        options.port = 0;
        options.logJson = true;
        options.logSink = [&](const std::string& line) {
            std::lock_guard lock(mutex);
            log.push_back(line);
        };
        if (trusted) options.trustedProxies = {"127.0.0.1"};
        options.access = std::make_shared<Gate>(db::openUserStore(url, 1), gateOptions);
        appserver::Server server(options, std::make_shared<testing::FakeDatabase>());
        TestConnection c(server.port());
        const auto signedIn = post(c, "/session", signInBody("ana", kPassword), {"Content-Type: application/json"});
        const std::string token = json::parse(signedIn.body).at("token");
        const struct {
            std::vector<std::string> headers;
            std::string client;  // when trusted
        } cases[] = {
            {{"X-Real-IP: 203.0.113.7"}, "203.0.113.7"},
            {{"X-Forwarded-For: 198.51.100.1, 203.0.113.9"}, "203.0.113.9"},
            {{"X-Forwarded-For: 2001:db8::5"}, "2001:db8::5"},
            {{"X-Real-IP: not-an-address\r\nX-Forwarded-For: also not"}, ""},
        };
        for (const auto& k : cases) {
            std::vector<std::string> headers = {"Content-Type: application/json", "Authorization: Bearer " + token};
            headers.insert(headers.end(), k.headers.begin(), k.headers.end());
            (void)post(c, kObject, callBody("GetResp", R"("0001")"), headers);
            std::lock_guard lock(mutex);
            ASSERT_FALSE(log.empty());
            const json line = json::parse(log.back());
            EXPECT_EQ(line.at("program"), "vorserver");
            EXPECT_EQ(line.at("login"), "ana");
            EXPECT_EQ(line.at("method"), "GetResp");
            EXPECT_EQ(line.at("outcome"), "ok");
            EXPECT_TRUE(line.at("ms").is_number());
            const std::string client = line.at("client");
            if (trusted && !k.client.empty()) EXPECT_EQ(client, k.client);
            else EXPECT_TRUE(client.starts_with("127.0.0.1:")) << client;
        }
    }
}

// GET /metrics counts what happened, in Prometheus' text format, with no sign-in: calls by
// object, method (an undeclared one as "other") and outcome with their latency, sign-ins by
// result, refusals, the connections open now, and the versions.
TEST_P(AccessOnEachStore, MetricsCountCallsSignInsAndRefusals) {
    const std::string token = server().signIn("ana", kPassword);
    EXPECT_EQ(server().signIn("ana", "errada"), "401");
    (void)server().call(token);
    (void)server().call(token);
    (void)server().call(token, "Frobnicate", "");
    (void)server().call(std::string(43, 'A'));
    // The server learns of a closed connection when it reads its end: until then the calls'
    // connections still count as open, so the reading is taken again until only its own is.
    HttpAnswer a;
    std::map<std::string, std::string> samples;
    for (int attempt = 0; attempt < 100; ++attempt) {
        TestConnection c(server().port());
        a = c.call("GET", "/metrics");
        ASSERT_EQ(a.status, 200);
        samples.clear();
        std::istringstream lines(a.body);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#') samples[line.substr(0, line.rfind(' '))] = line.substr(line.rfind(' ') + 1);
        if (samples["vorserver_open_connections"] == "1") break;
        std::this_thread::sleep_for(20ms);
    }
    const std::string object = "object=\"VOR00220.rdmPlanilhaOcup\"";
    const std::map<std::string, std::string> expected = {
        {"vorserver_calls_total{" + object + ",method=\"GetResp\",outcome=\"ok\"}", "2"},
        {"vorserver_call_duration_seconds_count{" + object + ",method=\"GetResp\"}", "2"},
        {"vorserver_call_duration_seconds_bucket{" + object + ",method=\"GetResp\",le=\"+Inf\"}", "2"},
        {"vorserver_sign_ins_total{result=\"ok\"}", "1"},
        {"vorserver_sign_ins_total{result=\"refused\"}", "1"},
        {"vorserver_refusals_total{status=\"401\"}", "1"},
        {"vorserver_open_connections", "1"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(samples[name], value) << name << "\n" << a.body;
    const bool other = std::any_of(samples.begin(), samples.end(), [&](const auto& s) {
        return s.first.starts_with("vorserver_calls_total{" + object + ",method=\"other\"");
    });
    EXPECT_TRUE(other) << a.body;
    EXPECT_EQ(a.body.find("Frobnicate"), std::string::npos) << "a client's method name became a label";
    EXPECT_NE(a.body.find("vorserver_build_info{version=\""), std::string::npos);
    EXPECT_EQ(a.body.find("ana"), std::string::npos) << "a login is in the metrics";
}

// The password is in no log line and nowhere in the database's files, and neither is the token.
TEST_F(Access, PasswordAndTokenAreWrittenNowhere) {
    const std::string token = server().signIn("ana", kPassword);
    EXPECT_EQ(server().signIn("ana", kPassword + "x"), "401");
    EXPECT_EQ(statusOf(server().call(token)), "ok");
    {
        std::lock_guard lock(server().mutex);
        ASSERT_FALSE(m_log.empty());
        for (const std::string& line : m_log) {
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
            EXPECT_EQ(line.find(token), std::string::npos) << line;
        }
    }
    m_instance.reset();
    m_users.reset();
    std::string bytes;
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(m_dir.path() / (std::string("users.db") + suffix), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes += s.str();
    }
    ASSERT_NE(bytes.find("argon2id"), std::string::npos) << "the hash is where the test looks";
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
    EXPECT_EQ(bytes.find(token), std::string::npos);
}

// Sessions live in the database: a token from one instance works on another, and disabling the
// user on one ends the session on every instance within a second.
TEST(Instances, DisableOnOneInstanceIsSeenByAnother) {
    ASSERT_TRUE(testsupport::postgresAvailable()) << "PostgreSQL's server programs are missing";
    testsupport::PostgresServer postgres;
    const std::string url = postgres.createDatabase("vorauth");
    auto admin = db::openUserStore(url, 1);
    admin->addUser({"ana", hashPassword(kPassword, HashCost::minimal()), true, {"0001"}});
    TestClock clock;
    Instance first(url, clock), second(url, clock);

    const std::string token = first.signIn("ana", kPassword);
    ASSERT_EQ(token.size(), 43u);
    EXPECT_EQ(statusOf(second.call(token)), "ok");
    EXPECT_EQ(statusOf(first.call(token)), "ok");

    ASSERT_TRUE(admin->setEnabled("ana", false));
    clock.advance(1s);
    EXPECT_EQ(second.call(token).status, 401);
    EXPECT_EQ(first.call(token).status, 401);
    EXPECT_EQ(first.signIn("ana", kPassword), "401");
    ASSERT_TRUE(admin->setEnabled("ana", true));
    EXPECT_EQ(second.call(token).status, 401) << "enabling again opens no ended session";
    EXPECT_EQ(second.signIn("ana", kPassword).size(), 43u);
}

}  // namespace
}  // namespace vor::auth
