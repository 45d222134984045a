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

#include <libpq-fe.h>

#include <fstream>
#include <regex>
#include <sstream>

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
    // name for %i, the installed env file, and its ExecStart.
    void startInstance(const std::string& guidePort, const fs::path& log) {
        const std::string unit = readAll(prefix() / "share" / "vor00220" / "vorserver@.service");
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
        m_instances.push_back(std::make_unique<ChildProcess>(program, std::vector<std::string>{}, vars, log, SIGTERM));
        ASSERT_TRUE(waitUntil([&] { return accepts(m_ports.at(guidePort)) || !m_instances.back()->running(); }, 20s) &&
                    m_instances.back()->running())
            << "instance " << guidePort << " did not start";
    }

    // nginx with the installed sample configuration, inside a main configuration of the test's.
    void startNginx() {
        const fs::path d = dir() / "nginx";
        fs::create_directories(d / "tmp");
        std::ofstream(d / "vorserver.conf") << localise(readAll(prefix() / "share" / "vor00220" / "nginx-vorserver.conf"));
        std::ofstream conf(d / "nginx.conf");
        if (::geteuid() == 0) conf << "user root;\n";
        const std::string s = d.string();
        conf << "worker_processes 1;\npid " << s << "/nginx.pid;\nerror_log " << s << "/error.log info;\n"
             << "events { worker_connections 256; }\nhttp {\n  access_log " << s << "/access.log;\n"
             << "  client_body_temp_path " << s << "/tmp/body;\n  proxy_temp_path " << s << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << s << "/tmp/fastcgi;\n  uwsgi_temp_path " << s << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << s << "/tmp/scgi;\n  include " << s << "/vorserver.conf;\n}\n";
        conf.close();
        const std::vector<std::string> args = {"-p", s, "-e", s + "/error.log", "-c", s + "/nginx.conf"};
        std::vector<std::string> check = args;
        check.push_back("-t");
        runToEnd(Balancer::kBinary, check, {}, d / "nginx-t.out", 20s);
        std::vector<std::string> serve = args;
        serve.insert(serve.end(), {"-g", "daemon off;"});
        m_nginx = std::make_unique<ChildProcess>(Balancer::kBinary, serve, std::map<std::string, std::string>{}, d / "nginx.out",
                                                 SIGTERM);
        const auto port = m_ports.at("8220");
        ASSERT_TRUE(waitUntil([&] { return (fs::exists(d / "nginx.pid") && accepts(port)) || !m_nginx->running(); }, 10s) &&
                    m_nginx->running())
            << "nginx did not start";
    }

    testsupport::TempDir m_dir{"vorguide-"};
    std::map<std::string, std::string> m_blocks;
    std::unique_ptr<testsupport::PostgresServer> m_postgres;
    std::map<std::string, std::uint16_t> m_ports;
    std::vector<std::unique_ptr<ChildProcess>> m_instances;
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
    EXPECT_TRUE(m_instances.front()->running());
}

}  // namespace
}  // namespace vor::systest

VOR_QT_TEST_MAIN()
