// One client, hostile or just busy, against a real server on a real database (SQLite, and a
// throw-away PostgreSQL whose table is locked from a second connection): every attack in the
// table is under way while a good call from another client must succeed, and then the attack's
// own outcome is checked.
#include "TestClient.h"
#include "appserver/Server.h"
#include "appserver/auth/Gate.h"
#include "appserver/auth/Secrets.h"
#include "appserver/db/UserStore.h"
#include "../common/ForwardingDatabase.h"
#include "../common/OpenAccess.h"
#include "appserver/db/CallContext.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "support/ChildProcess.h"
#include "support/PostgresServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace vor::appserver {
namespace {

using testing::TestConnection;
using namespace std::chrono_literals;

enum class Backend { Sqlite, Postgres };

// ---- the databases --------------------------------------------------------------------------

std::unique_ptr<testsupport::PostgresServer>& postgresSlot() {
    static std::unique_ptr<testsupport::PostgresServer> server;
    return server;
}

class PostgresEnvironment : public ::testing::Environment {
public:
    void TearDown() override { postgresSlot().reset(); }
};
[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

// The demo database of a backend, filled once per run; empty when PostgreSQL is not installed.
std::string demoUrl(Backend backend) {
    static testsupport::TempDir dir("vorattack-");
    static std::string sqlite, postgres;
    if (backend == Backend::Sqlite) {
        if (sqlite.empty()) {
            sqlite = "sqlite:" + (dir.path() / "demo.db").string();
            db::fillDemoData(sqlite, db::DemoOptions{7, 300});
        }
        return sqlite;
    }
    if (postgres.empty() && testsupport::postgresAvailable()) {
        postgresSlot() = std::make_unique<testsupport::PostgresServer>();
        postgres = postgresSlot()->url();
        db::fillDemoData(postgres, db::DemoOptions{7, 300});
    }
    return postgres;
}

// On SQLite, whose readers no lock of another connection holds up in WAL mode, a statement stuck
// in the database is played by this stand-in: GetAtividade blocks until its call is cancelled,
// then fails as the backend's interrupted statement does. Everything else is the real database.
class StuckAtividade final : public test::ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    std::atomic<bool> stuck{false};

    wire::Packet atividade(const std::string& b, const std::string& o, const db::Situations& s, double start,
                           double end) override {
        while (stuck) {
            const db::CallContext* call = db::currentCall();
            if (call == nullptr) break;
            call->check();
            std::this_thread::sleep_for(2ms);
        }
        return ForwardingDatabase::atividade(b, o, s, start, end);
    }
};

// The activity table locked: on PostgreSQL by a second connection holding ACCESS EXCLUSIVE in an
// open transaction, on SQLite by the stand-in above. Released on destruction.
class TableLock {
public:
    // sqlite: the stand-in, for the SQLite backend only.
    TableLock(Backend backend, const std::string& url, StuckAtividade* sqlite, const std::string& table = "ATIVTAREFA")
        : m_sqlite(sqlite) {
        if (backend == Backend::Sqlite) {
            m_sqlite->stuck = true;
            return;
        }
        m_conn = PQconnectdb(url.c_str());
        if (PQstatus(m_conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(m_conn));
        for (const std::string& sql : {std::string("BEGIN"), "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE"}) {
            PGresult* r = PQexec(m_conn, sql.c_str());
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok) throw std::runtime_error(PQerrorMessage(m_conn));
        }
    }
    ~TableLock() {
        if (m_sqlite) m_sqlite->stuck = false;
        if (m_conn) PQfinish(m_conn);  // ends the transaction, and the lock with it
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    StuckAtividade* m_sqlite;
    PGconn* m_conn = nullptr;
};

// Server processes of PostgreSQL that wait for a lock on behalf of vorserver: a statement that
// the server cancelled is no longer among them.
int postgresWaitingOnLocks(const std::string& url) {
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* r = PQexec(conn, "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'vorserver'"
                               " AND wait_event_type = 'Lock'");
    const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(conn);
    return n;
}

// Polls (bounded) until ready holds.
bool testingWaitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// ---- the calls ------------------------------------------------------------------------------

std::string call(const std::string& method, const std::string& params) {
    return R"({"jsonrpc":"2.0","id":11,"method":")" + method + R"(","params":[)" + params + "]}";
}
std::string post(const std::string& body) { return TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", body); }
const std::string kAtividade =
    call("GetAtividade", R"("0001","OP01        ","P","A","I","C",{"type":"datetime","value":45000},{"type":"datetime","value":46000})");
const std::string kResp = call("GetResp", R"("0001")");
const std::string kHora = call("GetHoraServidor", "");

nlohmann::json result(const testing::HttpAnswer& a) { return nlohmann::json::parse(a.body).at("result"); }

// ---- the table ------------------------------------------------------------------------------

// What each attack gets: the running server, the lock, the log and the calls that started.
struct Attack {
    Backend backend;
    std::string url;
    std::shared_ptr<StuckAtividade> database;
    std::unique_ptr<Server> server;
    std::mutex mutex;
    std::vector<std::string> lines;
    std::atomic<int> started{0};
    // With the real access check: its store, its own log lines, and a signed-in user's token.
    std::shared_ptr<db::UserStore> users;
    std::vector<std::string> gateLines;
    std::string token;
    std::shared_ptr<Access> access;

    [[nodiscard]] std::uint16_t port() const { return server->port(); }
    // request with the signed-in user's token, when there is one.
    [[nodiscard]] std::string authorized(std::string request) const {
        if (!token.empty()) request.insert(request.find("\r\n") + 2, "Authorization: Bearer " + token + "\r\n");
        return request;
    }
    [[nodiscard]] testing::HttpAnswer send(TestConnection& c, const std::string& request) const {
        if (!c.send(authorized(request))) throw std::runtime_error("the server closed the connection");
        auto answer = c.read();
        if (!answer) throw std::runtime_error("the server closed the connection without answering");
        return *answer;
    }
    // A sign-in from the address given (127.0.0.x); its answer.
    [[nodiscard]] testing::HttpAnswer signIn(const std::string& user, const std::string& password,
                                             const char* from = "127.0.0.9") const {
        TestConnection c(port(), 5s, from);
        return c.call("POST", "/session", signInBody(user, password));
    }
    static std::string signInBody(const std::string& user, const std::string& password) {
        return nlohmann::json{{"user", user}, {"password", password}}.dump();
    }
    [[nodiscard]] int gateLinesWith(const std::string& text) {
        std::lock_guard guard(mutex);
        return static_cast<int>(std::count_if(gateLines.begin(), gateLines.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    [[nodiscard]] std::unique_ptr<TableLock> lock(const std::string& table = "ATIVTAREFA") {
        return std::make_unique<TableLock>(backend, url, database.get(), table);
    }
    // The good call of another client: it must succeed while the attack is under way.
    void goodCallSucceeds() {
        TestConnection good(port());
        EXPECT_EQ(result(send(good, post(kHora))).at("status"), "ok");
        const auto resp = result(send(good, post(kResp)));
        EXPECT_EQ(resp.at("status"), "ok") << resp.dump();
    }
    [[nodiscard]] int linesWith(const std::string& text) {
        std::lock_guard guard(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // Waits (bounded) for count log lines holding text.
    [[nodiscard]] bool awaitLines(const std::string& text, int count = 1) {
        for (int i = 0; i < 1000; ++i) {
            if (linesWith(text) >= count) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

struct AttackCase {
    const char* name;
    std::function<void(ServerOptions&)> configure;
    std::function<void(Attack&)> run;
    int poolSize = 4;
    bool postgresOnly = false;  // needs a statement that holds a pooled connection while stuck
    // Served behind the real access check over the database's own users (the good calls signed
    // in), instead of one that lets everyone in.
    bool gate = false;
};

// An access check whose sign-in takes as long as the test holds it, or until its call is ended
// (deadline, the client gone, stop); everything else lets everyone in.
class HeldSignIn final : public Access {
public:
    std::atomic<bool> held{true};
    std::atomic<int> entered{0};
    std::optional<HttpReply> screen(const RequestHead&) override { return std::nullopt; }
    CallerPtr recall(const RequestHead&) override { return m_anyone; }
    std::variant<CallerPtr, HttpReply> identify(const RequestHead&) override { return m_anyone; }
    std::optional<std::string> refuseCall(const Caller&, const wire::MethodSpec*, const wire::Request&) override {
        return std::nullopt;
    }
    HttpReply signIn(const RequestHead&, std::string_view) override {
        ++entered;
        while (held) {
            if (const db::CallContext* call = db::currentCall(); call && call->stopReason() != db::CancelReason::None)
                return {503, R"({"error":"ended"})", {}};
            std::this_thread::sleep_for(2ms);
        }
        return {401, "{}", {}};
    }

private:
    CallerPtr m_anyone = std::make_shared<const Caller>();
};

std::shared_ptr<HeldSignIn> heldSignIn(ServerOptions& o) {
    auto access = std::make_shared<HeldSignIn>();
    o.access = access;
    return access;
}
HeldSignIn& heldOf(Attack& a) { return static_cast<HeldSignIn&>(*a.access); }

const std::string kSignInOfNobody = TestConnection::request("POST", "/session", R"({"user":"intruso","password":"x"})");

const std::vector<AttackCase>& attacks() {
    static const std::vector<AttackCase> table = {
        {"a query stuck on a lock is cancelled at its deadline", [](ServerOptions& o) { o.callDeadline = 400ms; },
         [](Attack& a) {
             auto lock = a.lock();
             TestConnection stuck(a.port());
             ASSERT_TRUE(stuck.send(post(kAtividade)));
             a.goodCallSucceeds();
             const auto answer = result(*stuck.read());
             EXPECT_EQ(answer.at("status"), "error");
             const std::string message = answer.at("message");
             EXPECT_NE(message.find("timeout"), std::string::npos) << message;
             EXPECT_NE(message.find("400 ms"), std::string::npos) << message;
             EXPECT_EQ(answer.value("kind", ""), "timeout") << answer;
             if (a.backend == Backend::Postgres) EXPECT_EQ(postgresWaitingOnLocks(a.url), 0);
         }},
        {"a call waits a bounded time for a pooled connection", [](ServerOptions& o) { o.callDeadline = 400ms; },
         [](Attack& a) {
             auto lock = a.lock();
             // The pool's only connection is held by a statement stuck on the lock, outside any
             // call (so under no deadline) until the lock goes.
             auto holder = std::async(std::launch::async, [&] {
                 return a.database->atividade("0001", "OP01", {"P", "A", "I", "C"}, 45000, 46000).rowCount();
             });
             ASSERT_TRUE(testingWaitFor([&] { return postgresWaitingOnLocks(a.url) == 1; }));
             TestConnection waiting(a.port());
             const auto resp = result(waiting.post(kResp));
             EXPECT_EQ(resp.at("status"), "error");
             EXPECT_NE(resp.at("message").get<std::string>().find("no database connection"), std::string::npos) << resp;
             EXPECT_NE(resp.at("message").get<std::string>().find("400 ms"), std::string::npos) << resp;
             // Busy with another call, not slow with this one: the desktop says so.
             EXPECT_EQ(resp.value("kind", ""), "busy") << resp;
             EXPECT_EQ(result(waiting.post(kHora)).at("status"), "ok");
             lock.reset();
             holder.get();
         },
         1, true},
        {"a lookup stuck on a lock is cancelled at its deadline", [](ServerOptions& o) { o.callDeadline = 400ms; },
         [](Attack& a) {
             auto lock = a.lock("CARGO");
             TestConnection stuck(a.port());
             ASSERT_TRUE(stuck.send(TestConnection::request(
                 "POST", "/dtmDBGeral",
                 R"({"jsonrpc":"2.0","id":3,"method":"Select","params":["SELECT\n  CDCARGO, NMCARGO\nFROM\n  CARGO\nORDER BY\n  NMCARGO"]})")));
             a.goodCallSucceeds();
             const auto answer = result(*stuck.read());
             EXPECT_EQ(answer.at("status"), "error");
             EXPECT_NE(answer.at("message").get<std::string>().find("timeout"), std::string::npos) << answer;
             EXPECT_EQ(answer.value("kind", ""), "timeout") << answer;
             EXPECT_EQ(postgresWaitingOnLocks(a.url), 0);
         },
         4, true},
        {"a stuck call whose client leaves is cancelled", [](ServerOptions& o) { o.callDeadline = 30s; },
         [](Attack& a) {
             auto lock = a.lock();
             {
                 TestConnection leaving(a.port());
                 ASSERT_TRUE(leaving.send(post(kAtividade)));
                 while (a.started < 1) std::this_thread::sleep_for(1ms);
             }
             a.goodCallSucceeds();
             // Long before its deadline: cancelled because its client went.
             EXPECT_TRUE(a.awaitLines("the client closed its connection"));
             if (a.backend == Backend::Postgres) EXPECT_EQ(postgresWaitingOnLocks(a.url), 0);
         }},
        {"abandoned calls behind a stuck one are never started",
         [](ServerOptions& o) {
             o.callDeadline = 30s;
             o.workerThreads = 1;
         },
         [](Attack& a) {
             auto lock = a.lock();
             auto running = std::make_unique<TestConnection>(a.port());
             ASSERT_TRUE(running->send(post(kAtividade)));
             while (a.started < 1) std::this_thread::sleep_for(1ms);
             {
                 std::vector<std::unique_ptr<TestConnection>> queued;
                 for (int i = 0; i < 5; ++i) {
                     queued.push_back(std::make_unique<TestConnection>(a.port()));
                     ASSERT_TRUE(queued.back()->send(post(kAtividade)));
                 }
             }
             EXPECT_TRUE(a.awaitLines("the client closed its connection", 5));
             running.reset();
             EXPECT_TRUE(a.awaitLines("the client closed its connection", 6));
             a.goodCallSucceeds();
             EXPECT_EQ(a.linesWith("GetAtividade"), 6);
             EXPECT_EQ(a.started, 1 + 1);  // the stuck one, and the good GetResp
         },
         1},
        {"data calls stuck on a lock hold up no sign-in, token lookup or call that needs no table",
         [](ServerOptions& o) {
             o.callDeadline = 20s;
             o.workerThreads = 2;
         },
         [](Attack& a) {
             auto lock = a.lock();
             std::vector<std::unique_ptr<TestConnection>> stuck;
             for (int i = 0; i < 2; ++i) {
                 stuck.push_back(std::make_unique<TestConnection>(a.port(), 30s));
                 ASSERT_TRUE(stuck.back()->send(a.authorized(post(kAtividade))));
             }
             ASSERT_TRUE(testingWaitFor([&] { return a.started >= 2; }));
             const auto signedIn = a.signIn("vigia", "senha-do-vigia");
             ASSERT_EQ(signedIn.status, 200) << signedIn.body;
             std::string token = nlohmann::json::parse(signedIn.body).at("token");
             TestConnection c(a.port(), 5s);
             std::string hora = post(kHora);
             hora.insert(hora.find("\r\n") + 2, "Authorization: Bearer " + token + "\r\n");
             ASSERT_TRUE(c.send(hora));
             EXPECT_EQ(result(*c.read()).at("status"), "ok");
             lock.reset();
         },
         4, false, true},
        {"a sign-in flood is bounded: over the pool and its queue, 503 at once, and signed-in users are served",
         [](ServerOptions& o) {
             o.signInThreads = 1;
             o.signInQueue = 2;
             o.signInsPerMinute = 0;
         },
         [](Attack& a) {
             std::vector<std::unique_ptr<TestConnection>> flood;
             for (int i = 0; i < 8; ++i) {
                 flood.push_back(std::make_unique<TestConnection>(a.port(), 30s));
                 ASSERT_TRUE(flood.back()->send(kSignInOfNobody));
             }
             a.goodCallSucceeds();
             std::map<int, int> statuses;
             for (auto& c : flood) ++statuses[c->read()->status];
             EXPECT_GE(statuses[503], 4) << statuses[401] << " checked";
             EXPECT_EQ(statuses[401] + statuses[503], 8);
         },
         4, false, true},
        {"sign-ins whose clients leave before they run are dropped",
         [](ServerOptions& o) {
             o.signInThreads = 1;
             o.signInsPerMinute = 0;
         },
         [](Attack& a) {
             {
                 std::vector<std::unique_ptr<TestConnection>> leaving;
                 for (int i = 0; i < 4; ++i) {
                     leaving.push_back(std::make_unique<TestConnection>(a.port()));
                     ASSERT_TRUE(leaving.back()->send(kSignInOfNobody));
                 }
             }
             std::this_thread::sleep_for(50ms);
             // Behind whatever of theirs still runs: answered once every one of them is done with.
             EXPECT_EQ(a.signIn("intruso", "y").status, 401);
             EXPECT_LE(a.gateLinesWith("sign-in refused for intruso"), 1 + 1);
         },
         4, false, true},
        {"one address may sign in only so often; another is not held back by it",
         [](ServerOptions& o) {
             // One more a minute: however slow the checks, the burst is not refilled meanwhile.
             o.signInsPerMinute = 1;
             o.signInBurst = 3;
         },
         [](Attack& a) {
             for (int i = 0; i < 3; ++i) EXPECT_EQ(a.signIn("intruso", "x", "127.0.0.4").status, 401) << i;
             const auto limited = a.signIn("intruso", "x", "127.0.0.4");
             EXPECT_EQ(limited.status, 429);
             EXPECT_EQ(nlohmann::json::parse(limited.body).at("error").at("code"), -32000);
             EXPECT_EQ(a.signIn("intruso", "x", "127.0.0.5").status, 401);
             a.goodCallSucceeds();
         },
         4, false, true},
        {"a connection waiting on a sign-in is closed to make room for a new one",
         [](ServerOptions& o) {
             heldSignIn(o);
             o.maxConnections = 4;
             o.signInThreads = 1;
         },
         [](Attack& a) {
             std::vector<std::unique_ptr<TestConnection>> waiting;
             for (int i = 0; i < 4; ++i) {
                 waiting.push_back(std::make_unique<TestConnection>(a.port(), 5s));
                 ASSERT_TRUE(waiting.back()->send(kSignInOfNobody));
             }
             ASSERT_TRUE(testingWaitFor([&] { return heldOf(a).entered == 1; }));
             a.goodCallSucceeds();
             EXPECT_TRUE(a.awaitLines("closed while it waited for a sign-in"));
             heldOf(a).held = false;
         }},
        {"a sign-in that takes past the call deadline is answered then",
         [](ServerOptions& o) {
             heldSignIn(o);
             o.callDeadline = 300ms;
         },
         [](Attack& a) {
             TestConnection c(a.port(), 5s);
             ASSERT_TRUE(c.send(kSignInOfNobody));
             const auto answer = c.read();
             ASSERT_TRUE(answer);
             EXPECT_EQ(answer->status, 503);
             heldOf(a).held = false;
             a.goodCallSucceeds();
         }},
        {"with the sessions' table locked, token lookups, sign-ins and the health probe end at their deadlines",
         [](ServerOptions& o) {
             o.callDeadline = 400ms;
             o.healthTimeout = 400ms;
         },
         [](Attack& a) {
             auto lock = a.lock("VORSESSAO");
             TestConnection c(a.port(), 5s);
             EXPECT_EQ(a.send(c, post(kHora)).status, 503);
             EXPECT_EQ(a.signIn("vigia", "senha-do-vigia").status, 503);
             EXPECT_EQ(c.call("GET", "/health").status, 503);
             lock.reset();
             EXPECT_TRUE(testingWaitFor([&] { return postgresWaitingOnLocks(a.url) == 0; }));
             EXPECT_EQ(c.call("GET", "/health").status, 200);
         },
         4, true, true},
        {"a selection of 100,000 codes is refused before the database", {},
         [](Attack& a) {
             std::string codes;
             for (int i = 0; i < 100'000; ++i) codes += (i ? ",'" : "'") + std::to_string(i) + "'";
             TestConnection attacker(a.port());
             const auto answer = result(attacker.post(call("GetRespFiltroKal", R"("0001","T",")" + codes + R"(","T")")));
             a.goodCallSucceeds();
             EXPECT_EQ(answer.at("status"), "error");
             EXPECT_NE(answer.at("message").get<std::string>().find("5000"), std::string::npos) << answer;
             EXPECT_EQ(a.started, 1);  // only the good GetResp reached the database
         }},
        {"connections that send nothing do not lock others out",
         [](ServerOptions& o) {
             o.maxConnections = 16;
             o.readTimeout = 30s;
         },
         [](Attack& a) {
             std::vector<std::unique_ptr<TestConnection>> idle;
             for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<TestConnection>(a.port()));
             a.goodCallSucceeds();
         }},
        {"large bodies in a loop do not hold up other clients", [](ServerOptions& o) { o.maxBodyBytes = 2u << 20; },
         [](Attack& a) {
             std::string args = R"("0001")";
             for (int i = 0; i < 35'000; ++i) args += R"(,"0001")";
             const std::string big = post(call("GetResp", args));
             std::atomic<bool> done{false};
             std::vector<std::thread> attackers;
             std::atomic<int> answered{0};
             for (int t = 0; t < 2; ++t)
                 attackers.emplace_back([&] {
                     TestConnection c(a.port(), 30s);
                     while (!done) {
                         if (!c.send(big) || !c.read()) break;
                         ++answered;
                     }
                 });
             while (answered < 1) std::this_thread::sleep_for(1ms);
             for (int i = 0; i < 10; ++i) a.goodCallSucceeds();
             done = true;
             for (auto& t : attackers) t.join();
         }},
        {"NUL in a text argument is an invalid parameter", {},
         [](Attack& a) {
             TestConnection c(a.port());
             const auto body = nlohmann::json::parse(c.post(call("GetResp", R"("0001\u0000")")).body);
             EXPECT_EQ(body.at("error").at("code"), -32602) << body;
             const auto filter = nlohmann::json::parse(
                 c.post(call("GetRespFiltroVor", R"("0001","T","'01\u0000'","T")")).body);
             EXPECT_EQ(filter.at("error").at("code"), -32602) << filter;
             a.goodCallSucceeds();
             EXPECT_EQ(a.started, 1);
         }},
        {"stop cancels a call blocked in the database and tells its client",
         [](ServerOptions& o) {
             o.callDeadline = 60s;
             o.stopGrace = 100ms;
         },
         [](Attack& a) {
             auto lock = a.lock();
             TestConnection stuck(a.port());
             ASSERT_TRUE(stuck.send(post(kAtividade)));
             while (a.started < 1) std::this_thread::sleep_for(1ms);
             a.goodCallSucceeds();
             auto stopped = std::async(std::launch::async, [&] { a.server->stop(); });
             const auto answer = result(*stuck.read());
             EXPECT_EQ(answer.at("status"), "error");
             EXPECT_NE(answer.at("message").get<std::string>().find("stopping"), std::string::npos) << answer;
             EXPECT_EQ(answer.value("kind", ""), "stopping") << answer;
             // Returns with the lock still held: the stop did not wait for the database.
             EXPECT_EQ(stopped.wait_for(20s), std::future_status::ready);
         }},
    };
    return table;
}

class Attacks : public ::testing::TestWithParam<Backend> {};

// Every attack of the table leaves the server to the other clients, and gets its own clear end.
TEST_P(Attacks, EachAttackLeavesTheServerToTheOthers) {
    const std::string url = demoUrl(GetParam());
    if (url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
    for (const AttackCase& c : attacks()) {
        SCOPED_TRACE(c.name);
        if (c.postgresOnly && GetParam() != Backend::Postgres) continue;
        Attack a;
        a.backend = GetParam();
        a.url = url;
        a.database = std::make_shared<StuckAtividade>(std::shared_ptr<db::Database>(db::openDatabase(url, c.poolSize)));
        ServerOptions o;
        o.access = vor::testing::openAccess();

        o.port = 0;
        o.readTimeout = 5s;
        o.writeTimeout = 5s;
        o.stopGrace = 2s;
        o.logSink = [&a](const std::string& line) {
            std::lock_guard guard(a.mutex);
            a.lines.push_back(line);
        };
        o.onCall = [&a](const wire::Request& r) {
            if (r.method != "GetHoraServidor") ++a.started;
        };
        if (c.gate) {
            a.users = db::openUserStore(url, 4);
            if (!a.users->user("vigia"))
                a.users->addUser({"vigia", auth::hashPassword("senha-do-vigia", auth::HashCost::minimal()), true, {"0001"}});
            (void)a.users->unlockLogin("intruso");
            auth::GateOptions gate;
            gate.recheck = 0ms;  // every call asks the store: the lookups are under test too
            gate.log = [&a](const std::string& line) {
                std::lock_guard guard(a.mutex);
                a.gateLines.push_back(line);
            };
            o.access = std::make_shared<auth::Gate>(a.users, gate);
        }
        if (c.configure) c.configure(o);
        a.access = o.access;
        a.server = std::make_unique<Server>(o, a.database);
        if (c.gate) {
            const auto signedIn = a.signIn("vigia", "senha-do-vigia");
            ASSERT_EQ(signedIn.status, 200) << signedIn.body;
            a.token = nlohmann::json::parse(signedIn.body).at("token");
        }
        c.run(a);
        a.server->stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Attacks, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "Postgres"; });

// A method name made to look like log lines (a newline, a fake "ok" line, a terminal escape)
// stays inside its own line, escaped, and the line names the client's address.
TEST(AttackLog, RequestTextCannotForgeLogLines) {
    std::mutex mutex;
    std::vector<std::string> lines;
    ServerOptions o;
    o.access = vor::testing::openAccess();

    o.port = 0;
    o.logSink = [&](const std::string& line) {
        std::lock_guard guard(mutex);
        lines.push_back(line);
    };
    Server server(o, std::shared_ptr<db::Database>(db::openDatabase(demoUrl(Backend::Sqlite), 1)));
    TestConnection c(server.port(), 10s, "127.0.0.5");
    const std::string forged = "GetResp\\nvorserver: GetResp 0.100 ms 2 rows ok\\u001b[2J\\r";
    const auto answer = nlohmann::json::parse(c.post(R"({"jsonrpc":"2.0","id":1,"method":")" + forged + R"(","params":[]})").body);
    EXPECT_EQ(answer.at("error").at("code"), -32601);
    server.stop();
    std::lock_guard guard(mutex);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines[0];
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    for (const char ch : line.substr(0, line.size() - 1)) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << line;
    EXPECT_NE(line.find("127.0.0.5:"), std::string::npos) << line;
    EXPECT_NE(line.find("\\x0a"), std::string::npos) << line;
    EXPECT_NE(line.find("error -32601"), std::string::npos) << line;
}

// A database failure's cause is in the server's log, and only there: the client gets the plain
// message.
TEST(AttackLog, DatabaseFailureCauseIsLoggedNotSent) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "broken.db").string();
    db::fillDemoData("sqlite:" + path, db::DemoOptions{7, 50});
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE ATIVTAREFA", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    std::mutex mutex;
    std::vector<std::string> lines;
    ServerOptions o;
    o.access = vor::testing::openAccess();

    o.port = 0;
    o.logSink = [&](const std::string& line) {
        std::lock_guard guard(mutex);
        lines.push_back(line);
    };
    Server server(o, std::shared_ptr<db::Database>(db::openDatabase("sqlite:" + path, 1)));
    TestConnection c(server.port());
    const auto answer = result(c.post(kAtividade));
    server.stop();
    EXPECT_EQ(answer.at("status"), "error");
    EXPECT_EQ(answer.at("message"), "query failed");
    std::lock_guard guard(mutex);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("GetAtividade"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no such table"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace vor::appserver

namespace vor::appserver {
namespace {

// A PostgreSQL URL that vorserver cannot use (yet) does not stop it: it starts, with the
// database's own reason in its log (never the password), not just "database unavailable".
TEST(PostgresStart, WrongPasswordOrPortIsLoggedWithItsCause) {
    const std::string url = demoUrl(Backend::Postgres);
    if (url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
    const std::string port = std::to_string(postgresSlot()->port());
    struct Case {
        std::string url, cause;
    };
    const Case cases[] = {
        {"postgresql://postgres:Wr0ngSecret@127.0.0.1:" + port + "/vortest", "password authentication failed"},
        {"postgresql://postgres:Wr0ngSecret@127.0.0.1:" + std::to_string(test::freePort()) + "/vortest",
         "Connection refused"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        const auto log = dir.path() / "vorserver.log";
        std::filesystem::remove(log);
        test::ChildProcess server(VOR_SERVER_BINARY, {"--listen", "127.0.0.1:0"}, {{"VOR_DB", c.url}}, log);
        const auto logged = [&] {
            std::stringstream t;
            t << std::ifstream(log).rdbuf();
            return t.str();
        };
        ASSERT_TRUE(test::waitUntil([&] { return logged().find("serving VOR00220") != std::string::npos || !server.running(); }, 20s));
        EXPECT_TRUE(server.running()) << logged();
        server.stop();
        const std::string text = logged();
        EXPECT_NE(text.find("database unavailable ("), std::string::npos) << text;
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        EXPECT_EQ(text.find("Wr0ngSecret"), std::string::npos) << text;
    }
}

// The executable lets only signed-in users call: a user of this test's own in the database at
// url, signed in at the server on port; returns the request with its bearer token.
std::string signedIn(const std::string& url, std::uint16_t port, const std::string& request) {
    const std::string password = "senha-do-teste-de-parada";
    auto users = db::openUserStore(url, 1);
    if (!users->user("parada"))
        users->addUser({"parada", auth::hashPassword(password, auth::HashCost::minimal()), true, {"0001"}});
    TestConnection c(port, 30s);
    EXPECT_TRUE(c.send(TestConnection::request("POST", "/session", R"({"user":"parada","password":")" + password + "\"}")));
    const auto answer = c.read();
    if (!answer) return request;
    const std::string token = nlohmann::json::parse(answer->body).at("token").get<std::string>();
    std::string out = request;
    out.insert(out.find("\r\n") + 2, "Authorization: Bearer " + token + "\r\n");
    return out;
}

// SIGTERM ends vorserver within its bound while a call is blocked on a lock that is never
// released: the call is cancelled in the database and its client told so, and the process
// exits cleanly with the lock still held.
TEST(PostgresStart, SigtermWithACallBlockedInTheDatabaseIsBounded) {
    const std::string url = demoUrl(Backend::Postgres);
    if (url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
    testsupport::TempDir dir;
    const std::uint16_t port = test::freePort();
    test::ChildProcess server(VOR_SERVER_BINARY,
                              {"--listen", "127.0.0.1:" + std::to_string(port), "--call-deadline-ms", "60000",
                               "--stop-grace-ms", "200"},
                              {{"VOR_DB", url}}, dir.path() / "vorserver.log");
    ASSERT_TRUE(test::waitUntil([&] { return test::accepts(port); }, 20s)) << test::tailOf(dir.path() / "vorserver.log");
    TableLock lock(Backend::Postgres, url, nullptr);
    TestConnection stuck(port, 30s);
    ASSERT_TRUE(stuck.send(signedIn(url, port, post(kAtividade))));
    ASSERT_TRUE(testingWaitFor([&] { return postgresWaitingOnLocks(url) == 1; }));
    ::kill(server.pid(), SIGTERM);
    const auto answer = stuck.read();
    ASSERT_TRUE(answer);
    EXPECT_NE(result(*answer).at("message").get<std::string>().find("stopping"), std::string::npos) << answer->body;
    // Bounded by the stop grace and the cancelled calls' wait, far below the unit's 20 s.
    EXPECT_TRUE(test::waitUntil([&] { return !server.running(); }, 15s));
    EXPECT_EQ(server.status(), 0) << test::tailOf(dir.path() / "vorserver.log");
    EXPECT_EQ(postgresWaitingOnLocks(url), 0);
}

// SIGTERM ends vorserver within its bound while sign-ins wait on the sessions' table, locked
// and never released: they are cancelled in the database like any call.
TEST(PostgresStart, SigtermWithSignInsStuckInTheDatabaseIsBounded) {
    const std::string url = demoUrl(Backend::Postgres);
    if (url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
    testsupport::TempDir dir;
    const std::uint16_t port = test::freePort();
    test::ChildProcess server(VOR_SERVER_BINARY,
                              {"--listen", "127.0.0.1:" + std::to_string(port), "--call-deadline-ms", "60000",
                               "--stop-grace-ms", "200"},
                              {{"VOR_DB", url}}, dir.path() / "vorserver.log");
    ASSERT_TRUE(test::waitUntil([&] { return test::accepts(port); }, 20s)) << test::tailOf(dir.path() / "vorserver.log");
    (void)signedIn(url, port, post(kHora));  // the user exists, and the server has its hash's cost in hand
    TableLock lock(Backend::Postgres, url, nullptr, "VORSESSAO");
    std::vector<std::unique_ptr<TestConnection>> pending;
    for (int i = 0; i < 6; ++i) {
        pending.push_back(std::make_unique<TestConnection>(port, 30s));
        ASSERT_TRUE(pending.back()->send(
            TestConnection::request("POST", "/session", R"({"user":"parada","password":"senha-do-teste-de-parada"})")));
    }
    ASSERT_TRUE(testingWaitFor([&] { return postgresWaitingOnLocks(url) >= 1; }));
    ::kill(server.pid(), SIGTERM);
    EXPECT_TRUE(test::waitUntil([&] { return !server.running(); }, 8s)) << test::tailOf(dir.path() / "vorserver.log");
    EXPECT_EQ(server.status(), 0) << test::tailOf(dir.path() / "vorserver.log");
    EXPECT_EQ(postgresWaitingOnLocks(url), 0);
}

// A database file that other users of the machine may read (a copy made with the sqlite3 tool
// keeps the mode it was made with) is named in a warning at start.
TEST(ExecutableStart, DatabaseFileOthersCanReadIsWarnedAbout) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "copia.db").string();
    db::fillDemoData("sqlite:" + path, db::DemoOptions{7, 50});
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    const std::uint16_t port = test::freePort();
    const auto log = dir.path() / "vorserver.log";
    test::ChildProcess server(VOR_SERVER_BINARY, {"--listen", "127.0.0.1:" + std::to_string(port)},
                              {{"VOR_DB", "sqlite:" + path}}, log);
    ASSERT_TRUE(test::waitUntil([&] { return test::accepts(port); }, 20s)) << test::tailOf(log);
    ::kill(server.pid(), SIGTERM);
    ASSERT_TRUE(test::waitUntil([&] { return !server.running(); }, 15s));
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_NE(text.str().find("warning: " + path + " can be read by other users"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find(path + "-wal can be read"), std::string::npos) << "the server's own side files are its own";
}

}  // namespace
}  // namespace vor::appserver
