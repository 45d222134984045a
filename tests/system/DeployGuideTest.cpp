// The deployment guide followed as written: the command lines of docs/deploy.md that need no
// person at the keyboard run here as they stand, with only the machine's particulars replaced
// (the install prefix, the database's port, the instances' and nginx's ports). The roles and the
// database that the guide has root create interactively are made by the test on a throw-away
// PostgreSQL; the two instances start as the installed unit file starts them; nginx runs the
// installed sample configuration. At the end the real host, given nothing but the balancer's
// address, shows the imported operators.
#include "Processes.h"
#include "Session.h"

#include <QCoreApplication>
#include "common/QtMain.h"
#include "support/PostgresServer.h"
#include "host/Settings.h"
#include "framework/Exceptions.h"
#include "framework/SignIn.h"

#include <libpq-fe.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace vor::systest {
namespace {

namespace fs = std::filesystem;

// The planner's password as the guide's user block reads it.
constexpr const char* kPlannerPassword = "senha-da-ana";
using namespace std::chrono_literals;

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The code blocks of the guide that follow a "<!-- guide-test: NAME -->" line, by name.
std::map<std::string, std::string> guideBlocks() {
    const std::string guide = readAll(fs::path(VOR_SOURCE_DIR) / "docs" / "deploy.md");
    static const std::regex block("<!-- guide-test: ([a-z-]+) -->\\n```[a-z]*\\n([\\s\\S]*?)```");
    std::map<std::string, std::string> out;
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), block); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = (*it)[2];
    return out;
}

void superuserExec(const std::string& url, const std::string& sql) {
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* r = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string message = PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!ok) throw std::runtime_error(sql + ": " + message);
}

class DeployGuide : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Balancer::kBinary)) << "nginx is missing (scripts/packages.sh lists it)";
        ASSERT_TRUE(testsupport::postgresAvailable()) << "PostgreSQL's server programs are missing";
        m_blocks = guideBlocks();
        for (const char* name : {"install", "migrate", "import", "health", "through-nginx"})
            ASSERT_TRUE(m_blocks.count(name)) << "the guide has no block marked " << name;
        m_postgres = std::make_unique<testsupport::PostgresServer>();
        // What the guide has root do with createuser --pwprompt and createdb.
        superuserExec(m_postgres->url(), "CREATE ROLE vorowner LOGIN PASSWORD 'owner-pw'");
        superuserExec(m_postgres->url(), "CREATE ROLE vorserver LOGIN PASSWORD 'server-pw'");
        superuserExec(m_postgres->url(), "CREATE DATABASE vor00220 OWNER vorowner");
        // The .pgpass lines of the guide, in a file of the test's own.
        const std::string db = "127.0.0.1:" + std::to_string(m_postgres->port()) + ":vor00220:";
        std::ofstream(dir() / "pgpass") << db << "vorowner:owner-pw\n" << db << "vorserver:server-pw\n";
        fs::permissions(dir() / "pgpass", fs::perms::owner_read | fs::perms::owner_write);
        m_ports = {{"8220", freePort()}, {"8221", freePort()}, {"8222", freePort()}};
    }

    void TearDown() override {
        if (HasFailure())
            for (const char* log : {"guide.log", "vorserver-1.log", "vorserver-2.log", "nginx/error.log"})
                std::fprintf(stderr, "---- %s\n%s", log, tailOf(dir() / log, 30).c_str());
        m_session.reset();
        m_nginx.reset();
        m_instances.clear();
        m_postgres.reset();
    }

    [[nodiscard]] fs::path dir() const { return m_dir.path(); }
    [[nodiscard]] fs::path prefix() const { return dir() / "prefix"; }

    // The machine's particulars in place of the guide's.
    [[nodiscard]] std::string localise(std::string text) const {
        text = std::regex_replace(text, std::regex("/opt/vor00220"), prefix().string());
        text = std::regex_replace(text, std::regex("/etc/vor00220/tls"), (dir() / "tls").string());
        text = std::regex_replace(text, std::regex("/etc/vor00220/vorhost\\.ini"), (dir() / "vorhost.ini").string());
        text = std::regex_replace(text, std::regex("/root/vor-ca"), (dir() / "ca").string());
        text = std::regex_replace(text, std::regex("127\\.0\\.0\\.1:5432"), "127.0.0.1:" + std::to_string(m_postgres->port()));
        text = std::regex_replace(text, std::regex("cmake --install build"), "cmake --install " VOR_BINARY_DIR);
        for (const auto& [guidePort, port] : m_ports)
            text = std::regex_replace(text, std::regex("\\b" + guidePort + "\\b"), std::to_string(port));
        return text;
    }

    // Runs a block of the guide with bash, stopping at its first failing line; returns its output.
    std::string run(const std::string& name) {
        const fs::path script = dir() / (name + ".sh");
        std::ofstream(script) << "set -euo pipefail\n" << localise(m_blocks.at(name));
        const fs::path log = dir() / (name + ".out");
        runToEnd("/bin/bash", {script.string()}, env(), log, 120s);
        const std::string out = readAll(log);
        std::ofstream(dir() / "guide.log", std::ios::app) << "---- " << name << "\n" << out;
        return out;
    }

    // The HTTP status of GET /health on the instance the guide calls guidePort.
    std::string healthStatus(const std::string& guidePort) {
        const fs::path log = dir() / ("health-" + std::to_string(++m_checks) + ".out");
        runToEnd("/usr/bin/curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                                    "http://127.0.0.1:" + std::to_string(m_ports.at(guidePort)) + "/health"},
                 {}, log, 20s);
        return readAll(log);
    }

    [[nodiscard]] std::map<std::string, std::string> env() const {
        return {{"PGPASSFILE", (dir() / "pgpass").string()}, {"VOR_DB", ""}, {"PLANNER_PASSWORD", kPlannerPassword}};
    }

    // Starts an instance as the installed unit does: its Environment= lines with the instance
    // name for %i, the installed env file, and its ExecStart. The port was only free when it was
    // picked: another program may hold it by now. So the instance is up once its own log says it
    // serves the port (a connection there might reach that other program), and one that could
    // not listen moves to another port while nothing refers to it yet (nginx not started).
    void startInstance(const std::string& guidePort, const fs::path& log) {
        const std::string unit = readAll(prefix() / "share" / "vor00220" / "vorserver@.service");
        for (int attempt = 1;; ++attempt) {
            const std::string port = std::to_string(m_ports.at(guidePort));
            std::map<std::string, std::string> vars = env();
            std::string program;
            std::istringstream lines(unit);
            for (std::string line; std::getline(lines, line);) {
                line = std::regex_replace(line, std::regex("%i"), port);
                if (line.rfind("Environment=", 0) == 0) {
                    const std::string kv = line.substr(12);
                    vars[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
                } else if (line.rfind("ExecStart=", 0) == 0) {
                    program = line.substr(10);
                }
            }
            // The env file as the guide installs it, with this machine's database port.
            std::istringstream envFile(localise(readAll(prefix() / "share" / "vor00220" / "vorserver.env")));
            for (std::string line; std::getline(envFile, line);)
                if (!line.empty() && line[0] != '#') vars[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
            ASSERT_EQ(program, (prefix() / "bin" / "vorserver").string()) << "the unit does not start the installed server";
            const std::uintmax_t before = fs::exists(log) ? fs::file_size(log) : 0;  // the log is appended to
            const auto output = [&] { return readAll(log).substr(before); };
            const std::regex serving("serving \\S+ on 127\\.0\\.0\\.1:" + port + " ");
            auto& instance = m_instances[guidePort];
            instance = std::make_unique<ChildProcess>(program, std::vector<std::string>{}, vars, log, SIGTERM);
            if (waitUntil([&] { return std::regex_search(output(), serving) || !instance->running(); }, 20s) &&
                instance->running())
                return;
            const bool portTaken = output().find("Address already in use") != std::string::npos;
            ASSERT_TRUE(portTaken && !m_nginx && attempt < 5) << "instance " << guidePort << " did not start:\n" << output();
            instance->stop();
            m_ports[guidePort] = freePort();
        }
    }

    // nginx with the installed sample configuration, inside a main configuration of the test's.
    // Its port too may have been taken since it was picked: nginx then exits at once, and
    // another port is tried (nothing refers to it before nginx runs).
    void startNginx() {
        const fs::path d = dir() / "nginx";
        fs::create_directories(d / "tmp");
        const std::string s = d.string();
        const std::vector<std::string> args = {"-p", s, "-e", s + "/error.log", "-c", s + "/nginx.conf"};
        for (int attempt = 1;; ++attempt) {
            std::ofstream(d / "vorserver.conf", std::ios::trunc)
                << localise(readAll(prefix() / "share" / "vor00220" / "nginx-vorserver.conf"));
            std::ofstream conf(d / "nginx.conf", std::ios::trunc);
            if (::geteuid() == 0) conf << "user root;\n";
            conf << "worker_processes 1;\npid " << s << "/nginx.pid;\nerror_log " << s << "/error.log info;\n"
                 << "events { worker_connections 256; }\nhttp {\n  access_log " << s << "/access.log;\n"
                 << "  client_body_temp_path " << s << "/tmp/body;\n  proxy_temp_path " << s << "/tmp/proxy;\n"
                 << "  fastcgi_temp_path " << s << "/tmp/fastcgi;\n  uwsgi_temp_path " << s << "/tmp/uwsgi;\n"
                 << "  scgi_temp_path " << s << "/tmp/scgi;\n  include " << s << "/vorserver.conf;\n}\n";
            conf.close();
            std::vector<std::string> check = args;
            check.push_back("-t");
            runToEnd(Balancer::kBinary, check, {}, d / "nginx-t.out", 20s);
            std::vector<std::string> serve = args;
            serve.insert(serve.end(), {"-g", "daemon off;"});
            fs::remove(d / "nginx.pid");
            m_nginx = std::make_unique<ChildProcess>(Balancer::kBinary, serve, std::map<std::string, std::string>{},
                                                     d / "nginx.out", SIGTERM);
            // nginx writes its pid file once it holds every listening socket.
            const auto port = m_ports.at("8220");
            if (waitUntil([&] { return (fs::exists(d / "nginx.pid") && accepts(port)) || !m_nginx->running(); }, 10s) &&
                m_nginx->running())
                return;
            m_nginx.reset();
            ASSERT_LT(attempt, 5) << "nginx did not start:\n" << tailOf(d / "error.log");
            m_ports["8220"] = freePort();
        }
    }

    // The guide's sections 2 to 5 without their checks: two instances behind nginx, with the
    // sample data and the planner ana.
    void upBehindNginx() {
        for (const char* block : {"install", "migrate", "import", "user", "certificate"}) run(block);
        startInstance("8221", dir() / "vorserver-1.log");
        startInstance("8222", dir() / "vorserver-2.log");
        startNginx();
    }

    // Replays a block of the guide line by line. "systemctl restart vorserver@PORT" is done as
    // systemd does it for the unit: the instance stopped with SIGTERM, waited for, started
    // again; every other line runs in bash as it stands.
    void replay(const std::string& name) {
        static const std::regex restart(R"(^systemctl restart vorserver@(\d+)$)");
        std::istringstream lines(m_blocks.at(name));
        int step = 0;
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_match(line, m, restart)) {
                const std::string guidePort = m[1];
                ASSERT_TRUE(m_instances.count(guidePort)) << "the guide restarts an instance it never started: " << line;
                m_instances.at(guidePort)->stop(20s);
                startInstance(guidePort, dir() / ("vorserver-" + guidePort + "-restarted.log"));
                continue;
            }
            m_blocks[name + "-" + std::to_string(++step)] = line + "\n";
            run(name + "-" + std::to_string(step));
        }
    }

    testsupport::TempDir m_dir{"vorguide-"};
    std::map<std::string, std::string> m_blocks;
    std::unique_ptr<testsupport::PostgresServer> m_postgres;
    std::map<std::string, std::uint16_t> m_ports;
    std::map<std::string, std::unique_ptr<ChildProcess>> m_instances;
    std::unique_ptr<ChildProcess> m_nginx;
    std::unique_ptr<Session> m_session;
    int m_checks = 0;
};

// Install, migrate, import, two instances behind nginx: the imported data come through the
// balancer, to curl and to the real host, which has no database setting at all.
TEST_F(DeployGuide, FollowedAsWrittenEndsWithTheCompanysDataOnTheScreen) {
    run("install");
    const std::string migrated = run("migrate");
    EXPECT_NE(migrated.find("schema created at version"), std::string::npos) << migrated;
    EXPECT_NE(migrated.find("role vorserver may read every table"), std::string::npos) << migrated;
    // Safe to rerun, as the guide says.
    EXPECT_NE(run("migrate").find("nothing to do"), std::string::npos);
    run("import");
    const std::string replaced = run("import-replace");
    EXPECT_NE(replaced.find("OPERADOR: 4 rows in operador.csv, 0 to delete"), std::string::npos) << replaced;
    EXPECT_NE(replaced.find("nothing was written"), std::string::npos) << replaced;
    run("user");
    run("certificate");

    startInstance("8221", dir() / "vorserver-1.log");
    startInstance("8222", dir() / "vorserver-2.log");
    const std::string health = run("health");
    EXPECT_EQ(health, R"({"status":"ok"}{"status":"ok"})");

    startNginx();
    const std::string answers = run("through-nginx");
    EXPECT_NE(answers.find(R"({"status":"ok"})"), std::string::npos) << answers;
    EXPECT_NE(answers.find("\"MSILVA\",\"Maria Silva\""), std::string::npos) << answers;
    EXPECT_NE(answers.find("Souza, João"), std::string::npos) << answers;
    EXPECT_NE(answers.find("[\"ENG\",\"Engenharia\"]"), std::string::npos) << answers;
    // Behind nginx the log names the desktop's address as nginx gave it, not nginx's port, and
    // the user of the call.
    const std::string logs = readAll(dir() / "vorserver-1.log") + readAll(dir() / "vorserver-2.log");
    EXPECT_TRUE(std::regex_search(logs, std::regex("vorserver: 127\\.0\\.0\\.1 ana GetResp"))) << logs;
    // A desktop whose ini lacks tls=true is told so, not that the server refused its password.
    try {
        (void)fw::signIn(QStringLiteral("127.0.0.1"), m_ports.at("8220"), QStringLiteral("ana"), QString::fromLatin1(kPlannerPassword));
        ADD_FAILURE() << "signed in over plain HTTP";
    } catch (const fw::ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("só aceita conexões seguras: ative tls=true"), std::string::npos) << e.what();
    }
    // The desktop's settings as the guide's edit leaves them: the balancer over TLS with the CA.
    run("desktop-ini");
    {
        QString error;
        bool help = false;
        const auto desktop = host::parseSettings(
            {QStringLiteral("vorhost"), QStringLiteral("--config"), QString::fromStdString((dir() / "vorhost.ini").string())},
            error, help);
        ASSERT_TRUE(desktop) << error.toStdString();
        EXPECT_EQ(desktop->serverHost.toStdString(), "vor00220.example.internal");
        EXPECT_EQ(desktop->serverPort, m_ports.at("8220"));
        EXPECT_TRUE(desktop->tls);
        EXPECT_EQ(desktop->caFile.toStdString(), (dir() / "tls" / "ca.crt").string());
    }
    m_session = std::make_unique<Session>(m_ports.at("8220"), QString::fromStdString((dir() / "tls" / "ca.crt").string()),
                                          "ana", kPlannerPassword);
    ASSERT_TRUE(m_session->open());
    EXPECT_TRUE(m_session->reported().isEmpty()) << m_session->reported().join('\n').toStdString();
    EXPECT_EQ(Session::column(m_session->resp(), "CDOPERADOR"), (std::vector<std::string>{"MSILVA", "JSOUZA"}));

    // The host's change feed passes the balancer too: its one stream is open through nginx, and
    // the next import, announced through the database, reaches it.
    fw::ChangeFeed& feed = m_session->host().changeFeed();
    const auto pumpUntil = [](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!done() && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return feed.live(); })) << "no change feed through nginx";
    int heard = 0;
    QObject::connect(&feed, &fw::ChangeFeed::changed, &feed, [&](const wire::ChangeEvent& e) {
        if (e.kind == wire::ChangeEvent::Kind::Import) ++heard;
    });
    run("import");
    EXPECT_TRUE(pumpUntil([&] { return heard > 0; })) << "the import was not heard through nginx";
    // Over the per-address limits: the JSON failure a desktop can show, not nginx's HTML page.
    // Last, because the burst spends this address's allowance for the next seconds, and the
    // desktop above calls from the same address.
    {
        const fs::path burst = dir() / "burst.out";
        std::string urls;
        for (int i = 0; i < 90; ++i) urls += " https://127.0.0.1:" + std::to_string(m_ports.at("8220")) + "/health";
        runToEnd("/bin/bash",
                 {"-c", "curl -s --parallel --parallel-max 60 --cacert " + (dir() / "tls" / "ca.crt").string() + urls +
                            " -w '\\n'"},
                 {}, burst, 60s);
        const std::string out = readAll(burst);
        EXPECT_NE(out.find("Muitas chamadas deste endereço"), std::string::npos) << out;
        EXPECT_EQ(out.find("<html"), std::string::npos) << out;
    }
}

// A desktop calling through nginx all the while: one call every 50 ms (under the sample's
// 20 calls a second per address), each on a connection of its own, signed in once as ana.
// Every call is one line of calls.log: when it started (ns since the epoch), the answer, the
// HTTP status.
class Caller {
public:
    Caller(const fs::path& dir, std::uint16_t nginxPort, const std::map<std::string, std::string>& env)
        : m_log(dir / "calls.log") {
        const std::string base = "https://127.0.0.1:" + std::to_string(nginxPort);
        const std::string ca = "--cacert " + (dir / "tls" / "ca.crt").string();
        std::ofstream(dir / "caller.sh")
            << "set -u\n"
            << "token=$(printf '{\"user\":\"ana\",\"password\":\"%s\"}' \"$PLANNER_PASSWORD\" | curl -fsS " << ca << " "
            << base << "/session -H 'Content-Type: application/json' -d @- | sed 's/.*\"token\":\"\\([^\"]*\\)\".*/\\1/')\n"
            << "while :; do\n"
            << "  t=$(date +%s%N)\n"
            << "  out=$(curl -sS --max-time 20 " << ca << " " << base << "/VOR00220.rdmPlanilhaOcup"
            << " -H \"Authorization: Bearer $token\" -H 'Content-Type: application/json'"
            << " -d '{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"GetResp\",\"params\":[\"0001\"]}' -w ' HTTP%{http_code}' 2>&1 | tr '\\n' ' ')\n"
            << "  echo \"$t $out\" >>" << m_log.string() << "\n"
            << "  sleep 0.05\n"
            << "done\n";
        m_process = std::make_unique<ChildProcess>("/bin/bash", std::vector<std::string>{(dir / "caller.sh").string()}, env,
                                                   dir / "caller.out", SIGTERM);
    }

    struct Call {
        std::int64_t startedNs = 0;
        bool ok = false;
        std::string line;
    };

    // Waits until n more calls than now have been made; false when none came within 20 s.
    bool waitForCalls(std::size_t n) {
        const std::size_t target = calls().size() + n;
        return waitUntil([&] { return calls().size() >= target; }, 20s);
    }

    [[nodiscard]] std::vector<Call> calls() const {
        std::vector<Call> out;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) {
            Call c;
            c.startedNs = std::stoll(line.substr(0, line.find(' ')));
            while (!line.empty() && line.back() == ' ') line.pop_back();
            c.ok = line.find(R"("status":"ok")") != std::string::npos && line.ends_with(" HTTP200");
            c.line = line;
            out.push_back(std::move(c));
        }
        return out;
    }

    void stop() { m_process->stop(); }

private:
    fs::path m_log;
    std::unique_ptr<ChildProcess> m_process;
};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The guide's rolling restart, both instances one after the other, while a desktop calls: not
// one call fails.
TEST_F(DeployGuide, RollingRestartAsWrittenFailsNoCall) {
    upBehindNginx();
    ASSERT_TRUE(m_blocks.count("rolling-restart")) << "the guide has no block marked rolling-restart";
    Caller caller(dir(), m_ports.at("8220"), env());
    ASSERT_TRUE(caller.waitForCalls(5)) << tailOf(dir() / "caller.out");
    replay("rolling-restart");
    ASSERT_TRUE(caller.waitForCalls(5));
    caller.stop();
    const auto calls = caller.calls();
    std::size_t failed = 0;
    for (const auto& c : calls)
        if (!c.ok && ++failed <= 5) ADD_FAILURE() << "failed call: " << c.line;
    EXPECT_EQ(failed, 0u) << "of " << calls.size() << " calls";
    // The restart took some seconds: calls went on throughout, not only before and after.
    EXPECT_GT(calls.size(), 40u);
}

// PostgreSQL away for ten seconds under a calling desktop: once it is back, every call that
// starts a second later works, on whichever instance nginx picks.
TEST_F(DeployGuide, EveryCallWorksWithinASecondOfTheDatabasesReturn) {
    upBehindNginx();
    Caller caller(dir(), m_ports.at("8220"), env());
    ASSERT_TRUE(caller.waitForCalls(5)) << tailOf(dir() / "caller.out");
    m_postgres->stop();
    std::this_thread::sleep_for(10s);
    m_postgres->start();
    const std::int64_t back = nowNs();
    ASSERT_TRUE(caller.waitForCalls(40));
    caller.stop();
    std::size_t after = 0, failed = 0, failedDuringOutage = 0;
    for (const auto& c : caller.calls()) {
        if (c.startedNs < back && !c.ok) ++failedDuringOutage;
        if (c.startedNs < back + 1'000'000'000) continue;
        ++after;
        if (!c.ok && ++failed <= 5) ADD_FAILURE() << "failed call a second after the database came back: " << c.line;
    }
    EXPECT_EQ(failed, 0u) << "of " << after;
    EXPECT_GT(after, 20u);
    // The outage was real: calls failed while it lasted.
    EXPECT_GT(failedDuringOutage, 0u);
}

// An instance started while PostgreSQL is down stays up, says so, and serves once it is back.
TEST_F(DeployGuide, AnInstanceStartedWithoutItsDatabaseServesWhenItComes) {
    run("install");
    run("migrate");
    run("import");
    run("user");
    m_postgres->stop();
    startInstance("8221", dir() / "vorserver-1.log");
    EXPECT_EQ(healthStatus("8221"), "503");
    EXPECT_TRUE(m_instances.at("8221")->running());
    EXPECT_NE(readAll(dir() / "vorserver-1.log").find("database unavailable"), std::string::npos);
    int attempt = 0;
    const auto signIn = [&] {
        const fs::path log = dir() / ("signin-" + std::to_string(++attempt) + ".out");
        runToEnd("/bin/bash",
                 {"-c", "printf '{\"user\":\"ana\",\"password\":\"%s\"}' \"$PLANNER_PASSWORD\" | curl -sS -w ' HTTP%{http_code}' "
                        "http://127.0.0.1:" + std::to_string(m_ports.at("8221")) + "/session -H 'Content-Type: application/json' -d @-"},
                 env(), log, 20s);
        return readAll(log);
    };
    const std::string refused = signIn();
    EXPECT_NE(refused.find("database unavailable"), std::string::npos) << refused;
    EXPECT_NE(refused.find("HTTP503"), std::string::npos) << refused;
    // The desktop says what is wrong, not that the password was refused.
    try {
        (void)fw::signIn(QStringLiteral("127.0.0.1"), m_ports.at("8221"), QStringLiteral("ana"), QString::fromLatin1(kPlannerPassword));
        ADD_FAILURE() << "signed in without a database";
    } catch (const fw::ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("está sem acesso ao banco de dados"), std::string::npos) << e.what();
    }
    m_postgres->start();
    EXPECT_EQ(healthStatus("8221"), "200");
    const std::string signedIn = signIn();
    EXPECT_NE(signedIn.find("\"token\""), std::string::npos) << signedIn;
}

// The health check follows the database: 503 while PostgreSQL is down, 200 once it is back,
// with the instance left running throughout.
TEST_F(DeployGuide, HealthFollowsTheDatabase) {
    run("install");
    run("migrate");
    startInstance("8221", dir() / "vorserver-1.log");
    EXPECT_EQ(healthStatus("8221"), "200");
    m_postgres->stop();
    EXPECT_EQ(healthStatus("8221"), "503");
    m_postgres->start();
    EXPECT_EQ(healthStatus("8221"), "200");
    EXPECT_TRUE(m_instances.at("8221")->running());
}

}  // namespace
}  // namespace vor::systest

VOR_QT_TEST_MAIN()
