/*
 * Starts real programs as children of the test process and makes sure they end with it. The
 * constructor prepares arguments, environment and log name, then forks and execs. From then on
 * reap() is the one place that collects the exit status, and running(), stop(), kill() and the
 * destructor go through it. runToEnd() builds on this for programs that should finish by
 * themselves, and the loopback helpers let a caller find a port and poll until a server answers on
 * it.
 */
#include "ChildProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vor::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The condition is tested before the clock, so a zero timeout still polls once. The wait can
// overrun the deadline by one 20 ms sleep plus the time ready() takes.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

std::string tailOf(const fs::path& file, std::size_t lines) {
    std::ifstream in(file);
    std::deque<std::string> last;
    for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        // Holds a sliding window: with lines = 15, reading the 16th line drops the first. A file
        // that cannot be opened yields an empty string.
        if (last.size() > lines) last.pop_front();
    }
    std::string out;
    for (const auto& l : last) out += l + '\n';
    return out;
}

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

bool accepts(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    const sockaddr_in a = loopback(port);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

std::uint16_t freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    sockaddr_in a = loopback(0);
    socklen_t size = sizeof a;
    // Binding to port 0 lets the kernel pick a free port, and getsockname() writes the choice back
    // into a.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        ::close(s);
        throw std::runtime_error("no free loopback port: " + std::string(std::strerror(errno)));
    }
    ::close(s);
    return ntohs(a.sin_port);
}

// ---- ChildProcess -----------------------------------------------------------------------------

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, fs::path log, int deathSignal)
    : m_log(std::move(log)) {
    std::vector<std::string> argStore{program.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Take pointers only once argStore is complete: growing the vector could move the strings and
    // leave argv dangling.
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // Inherited variables that env also names are dropped, so the child sees each of those
        // once, with the new value. An entry "PATH=/bin" is compared as "PATH".
        if (!env.count(entry.substr(0, entry.find('=')))) envStore.push_back(entry);
    }
    for (const auto& [name, value] : env) envStore.push_back(name + '=' + value);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    // fork and exec rather than posix_spawn, for the death signal: a test that crashes or that
    // ctest kills at its timeout takes its servers with it instead of leaving them running.
    // Between fork and exec the child makes async-signal-safe calls only.
    const std::string program_ = program.string();
    // Built before the fork because making a string may allocate, which the child must not do.
    const std::string log_ = m_log.string();
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + program_ + ": " + std::strerror(errno));
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, deathSignal);
        // If the parent died before prctl() took effect, no death signal would come. A changed
        // parent pid reveals that case, and the child quits.
        if (::getppid() != parent) ::_exit(127);
        const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // dup2() clears close-on-exec on descriptors 0 to 2, so these survive the exec while the
        // originals close. A failure here or in execve() doesn't throw in the parent; it shows up
        // later as exit status 127.
        if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
        ::execve(program_.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    m_pid = pid;
}

ChildProcess::~ChildProcess() { stop(); }

// Returns true when no child is left to wait for, including on repeated calls. With block false it
// only looks and returns at once.
bool ChildProcess::reap(bool block) {
    if (m_pid <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    // An exit code of 3 stays 3, death by SIGKILL (9) becomes 137, and a failed waitpid() gives
    // -1.
    m_status = r < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Once reaped, the pid may be reused by the system, so it is forgotten here and no later
    // signal can reach a stranger.
    m_pid = 0;
    return true;
}

bool ChildProcess::running() { return !reap(false); }

int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (m_pid <= 0) return m_status;
    ::kill(m_pid, SIGTERM);
    if (!waitUntil([this] { return reap(false); }, grace)) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
    return m_status;
}

void ChildProcess::kill() {
    // Needed beyond saving work: kill() with pid 0 would signal the caller's whole process group.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    reap(true);
}

void runToEnd(const fs::path& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const fs::path& log, std::chrono::seconds timeout) {
    ChildProcess child(program, args, env, log);
    // running() also reaps, so status() is valid as soon as this wait succeeds.
    if (!waitUntil([&] { return !child.running(); }, timeout)) {
        child.kill();
        throw std::runtime_error(program.filename().string() + " did not finish in time:\n" + tailOf(log));
    }
    if (child.status() != 0)
        throw std::runtime_error(program.filename().string() + " failed with status " + std::to_string(child.status()) +
                                 ":\n" + tailOf(log));
}

}  // namespace vor::test
