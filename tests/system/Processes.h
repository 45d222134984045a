// Real processes for the system tests: vorserver and nginx as children of the test
// (support/ChildProcess.h), stopped when the object goes however the test ends.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace vor::systest {

using test::accepts;
using test::ChildProcess;
using test::freePort;
using test::runToEnd;
using test::tailOf;
using test::waitUntil;

// A vorserver process on a loopback port of its own choosing (it is told port 0 and logs the
// port it took). The database URL travels in the environment, never on the command line that
// ps shows: a PostgreSQL URL carries its password.
class VorServer {
public:
    VorServer(const std::string& databaseUrl, const std::filesystem::path& log);
    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }
    [[nodiscard]] ChildProcess& process() noexcept { return m_process; }

private:
    ChildProcess m_process;
    std::uint16_t m_port = 0;
};

// The planner that the system tests sign in as, with every demo branch.
inline constexpr const char* kUser = "planejador";
inline constexpr const char* kPassword = "senha-do-planejador";
// Adds that user to the database at url.
void addTestUser(const std::string& databaseUrl);

// Fills the database at url with the demo data through vorserver --demo-data.
void fillDemoData(const std::string& databaseUrl, int activities, const std::filesystem::path& log);

// Debian's nginx as a load balancer on a free loopback port in front of the given vorserver
// ports, with its configuration, pid file, logs and temporary files in dir.
class Balancer {
public:
    static constexpr const char* kBinary = "/usr/sbin/nginx";
    Balancer(const std::filesystem::path& dir, const std::vector<std::uint16_t>& upstreams);
    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }
    [[nodiscard]] std::filesystem::path errorLog() const { return m_dir / "error.log"; }

private:
    std::filesystem::path m_dir;
    std::uint16_t m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

}  // namespace vor::systest
