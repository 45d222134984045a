// The benchmarks' reference server: Debian's nginx on a free loopback port, serving one file,
// with its configuration, pid file and logs in a folder of its own, so it touches nothing of a
// system nginx and never listens on port 80.
#pragma once

#include "LoadDriver.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vor::bench {

// A loopback port that was free a moment ago (another process may take it before it is used).
[[nodiscard]] inline std::uint16_t freePort() {
    net::io_context ioc;
    tcp::acceptor a(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// Whether something accepts connections on the loopback port.
[[nodiscard]] inline bool accepts(std::uint16_t port) {
    net::io_context ioc;
    tcp::socket s(ioc);
    beast::error_code ec;
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    return !ec;
}

// nginx on a free loopback port serving body as /resp.json; stopped by the destructor. When
// nginx is not installed or does not come up within 5 s, running() is false.
class Nginx {
public:
    Nginx(const std::filesystem::path& dir, const std::string& body, int workers) {
        namespace fs = std::filesystem;
        const char* binary = "/usr/sbin/nginx";
        if (!fs::exists(binary)) return;
        fs::create_directories(dir / "www");
        fs::create_directories(dir / "tmp");
        // nginx's workers drop root for an unprivileged user, who must be able to read the files.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(dir / "www", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                         fs::perms::group_read | fs::perms::group_exec);
        std::ofstream(dir / "www" / "resp.json") << body;
        fs::permissions(dir / "www" / "resp.json", fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read | fs::perms::others_read);
        m_port = freePort();
        const std::string d = dir.string();
        std::ofstream(dir / "nginx.conf")
            << "worker_processes " << workers << ";\npid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
            << "events { worker_connections 4096; }\nhttp {\n  access_log off;\n  keepalive_requests 100000000;\n"
            << "  client_body_temp_path " << d << "/tmp/body;\n  proxy_temp_path " << d << "/tmp/proxy;\n"
            << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
            << "  scgi_temp_path " << d << "/tmp/scgi;\n"
            << "  server { listen 127.0.0.1:" << m_port << "; location / { root " << d
            << "/www; default_type application/json; } }\n}\n";
        const std::string conf = (dir / "nginx.conf").string();
        std::vector<std::string> args = {binary, "-p", d, "-c", conf, "-g", "daemon off;"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, binary, nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            return;
        }
        for (int i = 0; i < 200 && !accepts(m_port); ++i) usleep(25'000);
        if (!accepts(m_port)) stop();
    }
    ~Nginx() { stop(); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;
    [[nodiscard]] bool running() const { return m_pid > 0; }
    [[nodiscard]] std::uint16_t port() const { return m_port; }

private:
    void stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
    }
    pid_t m_pid = 0;
    std::uint16_t m_port = 0;
};

}  // namespace vor::bench
