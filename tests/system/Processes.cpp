#include "Processes.h"

#include "appserver/auth/Secrets.h"
#include "appserver/db/UserStore.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sys/prctl.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vor::systest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- vorserver --------------------------------------------------------------------------------

namespace {

std::map<std::string, std::string> serverEnvironment(const std::string& databaseUrl) {
    return {{"VOR_DB", databaseUrl}};
}

// The port that the server's start line names, or 0 while there is none.
std::uint16_t loggedPort(const fs::path& log) {
    std::ifstream in(log);
    static const std::regex line(R"(serving \S+ on 127\.0\.0\.1:(\d+))");
    std::smatch m;
    for (std::string l; std::getline(in, l);)
        if (std::regex_search(l, m, line)) return static_cast<std::uint16_t>(std::stoi(m[1]));
    return 0;
}

}  // namespace

VorServer::VorServer(const std::string& databaseUrl, const fs::path& log)
    : m_process(VOR_SERVER_BINARY, {"--listen", "127.0.0.1:0", "--threads", "1", "--workers", "2"},
                serverEnvironment(databaseUrl), log) {
    const bool up = waitUntil([&] { return (m_port = loggedPort(log)) != 0 || !m_process.running(); }, 20s);
    if (!up || m_port == 0) {
        m_process.stop();
        throw std::runtime_error("vorserver did not start:\n" + tailOf(log));
    }
}

void fillDemoData(const std::string& databaseUrl, int activities, const fs::path& log) {
    runToEnd(VOR_SERVER_BINARY, {"--demo-data", "--activities", std::to_string(activities)},
             serverEnvironment(databaseUrl), log, 60s);
}

void addTestUser(const std::string& databaseUrl) {
    db::openUserStore(databaseUrl, 1)->addUser(
        {kUser, auth::hashPassword(kPassword, auth::HashCost::minimal()), true, {"0001", "0002", "0003"}});
}

// ---- nginx ------------------------------------------------------------------------------------

namespace {

// What the shipped sample configuration decides about taking instances out and passing calls
// on: the parameters of its upstream server lines and its proxy_next_upstream settings, so the
// balancer of the tests behaves as the one the guide installs.
struct SampleBalancing {
    std::string serverParameters;        // "max_fails=1 fail_timeout=1s"
    std::vector<std::string> nextUpstream;  // "proxy_next_upstream ...;" lines
};

SampleBalancing sampleBalancing() {
    std::ifstream in(fs::path(VOR_SOURCE_DIR) / "deploy" / "nginx-vorserver.conf");
    if (!in) throw std::runtime_error("deploy/nginx-vorserver.conf is missing");
    static const std::regex server(R"(^\s*server\s+127\.0\.0\.1:\d+\s+([^;]*);)");
    static const std::regex next(R"(^\s*(proxy_next_upstream\w*\s[^;]*;))");
    SampleBalancing out;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, m, server)) out.serverParameters = m[1];
        else if (std::regex_search(line, m, next)) out.nextUpstream.push_back(m[1]);
    }
    if (out.serverParameters.empty() || out.nextUpstream.empty())
        throw std::runtime_error("deploy/nginx-vorserver.conf has no upstream server line or no proxy_next_upstream");
    return out;
}

}  // namespace

Balancer::Balancer(const fs::path& dir, const std::vector<std::uint16_t>& upstreams) : m_dir(dir) {
    if (!fs::exists(kBinary))
        throw std::runtime_error(std::string(kBinary) +
                                 " is missing: the scale-out test needs Debian's nginx (scripts/packages.sh installs it)");
    fs::create_directories(dir / "tmp");
    const std::string d = dir.string();
    const SampleBalancing balancing = sampleBalancing();
    // Another test may take the port between the probe and nginx's bind: then nginx exits at
    // once and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freePort();
        std::ofstream conf(dir / "nginx.conf", std::ios::trunc);
        // Workers that nginx would start as an unprivileged user could not write the temporary
        // folders here; as root they stay root, otherwise they are the test's own user anyway.
        if (::geteuid() == 0) conf << "user root;\n";
        conf << "worker_processes 1;\npid " << d << "/nginx.pid;\nerror_log " << d << "/error.log info;\n"
             << "events { worker_connections 256; }\n"
             << "http {\n  access_log " << d << "/access.log;\n"
             << "  client_body_temp_path " << d << "/tmp/body;\n  proxy_temp_path " << d << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << d << "/tmp/scgi;\n"
             << "  upstream vorserver {\n";
        for (std::uint16_t p : upstreams) conf << "    server 127.0.0.1:" << p << " " << balancing.serverParameters << ";\n";
        conf << "  }\n"
             << "  server {\n    listen 127.0.0.1:" << m_port << ";\n"
             << "    location / {\n      proxy_pass http://vorserver;\n"
             << "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
             << "      proxy_connect_timeout 2s;\n      proxy_read_timeout 20s;\n";
        for (const std::string& line : balancing.nextUpstream) conf << "      " << line << "\n";
        conf << "    }\n  }\n}\n";
        conf.close();
        fs::remove(dir / "nginx.pid");
        m_process = std::make_unique<ChildProcess>(
            kBinary, std::vector<std::string>{"-p", d, "-e", d + "/error.log", "-c", d + "/nginx.conf", "-g", "daemon off;"},
            std::map<std::string, std::string>{}, dir / "nginx.out", SIGTERM);
        // The pid file comes after the listening socket: a port that answers before it may be
        // another program's.
        const auto up = [&] { return fs::exists(dir / "nginx.pid") && accepts(m_port); };
        if (waitUntil([&] { return up() || !m_process->running(); }, 10s) && m_process->running()) return;
        m_process->stop();
    }
    throw std::runtime_error("nginx did not start:\n" + tailOf(dir / "nginx.out") + tailOf(dir / "error.log"));
}

}  // namespace vor::systest
