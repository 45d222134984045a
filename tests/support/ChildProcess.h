// Child processes for tests and benchmarks that run the real programs: each with its output in
// a log file of its own, stopped when the object goes however the caller ends, plus the small
// loopback helpers that waiting for them needs.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vor::test {

// Polls until ready() holds or timeout passes; returns whether it held.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout);

// The last lines of a file, for failure messages.
[[nodiscard]] std::string tailOf(const std::filesystem::path& file, std::size_t lines = 15);

// Whether something accepts connections on the loopback port now.
[[nodiscard]] bool accepts(std::uint16_t port);

// A loopback port that was free a moment ago; another process may take it before it is used.
[[nodiscard]] std::uint16_t freePort();

// A child process: program with args, the environment changed by env, stdout and stderr
// appended to log. The destructor stops it as stop() does; should the test process die
// first, the child gets deathSignal (nginx wants SIGTERM to take its workers along).
class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, std::filesystem::path log,
                 int deathSignal = SIGKILL);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] int pid() const noexcept { return m_pid; }
    [[nodiscard]] const std::filesystem::path& log() const noexcept { return m_log; }
    // False once it has exited (and been reaped).
    [[nodiscard]] bool running();
    // Its exit status once it has exited: the code, or 128 + the signal.
    [[nodiscard]] int status() const noexcept { return m_status; }
    // SIGTERM, then SIGKILL when it has not exited within grace; waits for it either way.
    // Returns the exit status. Idempotent.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // SIGKILL at once, as a crash would end it; waits for it.
    void kill();

private:
    bool reap(bool block);

    int m_pid = 0;
    int m_status = -1;
    std::filesystem::path m_log;
};

// Runs program to its end; throws std::runtime_error with the log's tail when it fails or is
// still running after timeout (it is killed then).
void runToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::filesystem::path& log,
              std::chrono::seconds timeout);

}  // namespace vor::test
