#include "ServerProcess.h"

#include "bench/server/Nginx.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cstring>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vor::load {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Spawns program; returns its pid. Its stdin is /dev/null, stdout and stderr go to log.
int spawn(const fs::path& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          const fs::path& log) {
    std::vector<std::string> argStore{program.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!env.contains(entry.substr(0, entry.find('=')))) envStore.push_back(entry);
    }
    for (const auto& [name, value] : env) envStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
    return pid;
}

// Waits for pid up to timeout; its exit status (128 + signal for a signal), or nullopt when
// it is still running.
std::optional<int> waitFor(int pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

int runToEnd(const fs::path& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const fs::path& log, std::chrono::seconds timeout) {
    const int pid = spawn(program, args, env, log);
    if (const auto status = waitFor(pid, timeout)) return *status;
    kill(pid, SIGKILL);
    waitFor(pid, 5s);
    throw std::runtime_error(program.filename().string() + " did not finish within " +
                             std::to_string(timeout.count()) + " s:\n" + logTail(log));
}

ServerProcess::ServerProcess(const fs::path& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, fs::path log, std::uint16_t port,
                             std::chrono::seconds startTimeout)
    : m_pid(spawn(program, args, env, log)), m_port(port), m_log(std::move(log)) {
    const auto end = std::chrono::steady_clock::now() + startTimeout;
    while (!bench::accepts(m_port)) {
        if (const auto status = waitFor(m_pid, 50ms)) {
            m_pid = 0;
            throw std::runtime_error("vorserver exited with status " + std::to_string(*status) + ":\n" + logTail(m_log));
        }
        if (std::chrono::steady_clock::now() >= end) {
            stop(1s);
            throw std::runtime_error("vorserver did not accept connections within " +
                                     std::to_string(startTimeout.count()) + " s:\n" + logTail(m_log));
        }
    }
}

ServerProcess::~ServerProcess() { stop(); }

int ServerProcess::stop(std::chrono::seconds grace) {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    std::optional<int> status = waitFor(m_pid, grace);
    if (!status) {
        kill(m_pid, SIGKILL);
        waitFor(m_pid, 5s);
        status = -1;
    }
    m_pid = 0;
    return *status;
}

std::optional<long> residentKiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return std::nullopt;
}

std::string logTail(const fs::path& log, std::size_t lines) {
    std::ifstream in(log);
    std::deque<std::string> tail;
    std::string line;
    while (std::getline(in, line)) {
        tail.push_back(line);
        if (tail.size() > lines) tail.pop_front();
    }
    std::string text;
    for (const auto& l : tail) text += "  " + l + "\n";
    return text;
}

}  // namespace vor::load
