// vorserver as a child process of the load driver, so its memory is its own and can be read
// from /proc while the load runs.
#pragma once

#include "support/ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vor::load {

// Runs program with args and the environment changed by env until it exits, its output going
// to log. Returns its exit status; throws std::runtime_error when it cannot be started or
// does not finish within timeout (it is killed then).
int runToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::filesystem::path& log,
             std::chrono::seconds timeout);

class ServerProcess {
public:
    // Starts program with args and the environment changed by env (the database URL travels
    // there, never on a command line that ps shows), output to log, and waits until it accepts
    // connections on the loopback port. Throws std::runtime_error with the log's tail when it
    // exits or does not accept within startTimeout.
    ServerProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env, std::filesystem::path log, std::uint16_t port,
                  std::chrono::seconds startTimeout);

    [[nodiscard]] int pid() const noexcept { return m_process.pid(); }
    [[nodiscard]] std::uint16_t port() const noexcept { return m_port; }
    // SIGTERM, then SIGKILL when it has not exited within grace. Returns the exit status (128 +
    // the signal when it had to be killed). Idempotent.
    int stop(std::chrono::seconds grace = std::chrono::seconds(15)) { return m_process.stop(grace); }

private:
    test::ChildProcess m_process;
    std::uint16_t m_port = 0;
};

// The resident memory of process pid in KiB (VmRSS of /proc/PID/status); nullopt when the
// process is gone or the file cannot be read.
[[nodiscard]] std::optional<long> residentKiB(int pid);

// The last lines of a log file, for error messages.
[[nodiscard]] inline std::string logTail(const std::filesystem::path& log) { return test::tailOf(log, 10); }

}  // namespace vor::load
