/*
 * Runs child processes for the load driver, either to their end or as a server that must come up
 * first, and reads a process's memory from /proc. Both ways of starting poll a condition up to a
 * time limit, and their errors quote the log's tail.
 */
#include "ServerProcess.h"

#include <fstream>
#include <stdexcept>

namespace vor::load {

namespace fs = std::filesystem;

int runToEnd(const fs::path& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const fs::path& log, std::chrono::seconds timeout) {
    test::ChildProcess child(program, args, env, log);
    if (!test::waitUntil([&] { return !child.running(); }, timeout)) {
        child.kill();
        throw std::runtime_error(program.filename().string() + " did not finish within " +
                                 std::to_string(timeout.count()) + " s:\n" + logTail(log));
    }
    return child.status();
}

ServerProcess::ServerProcess(const fs::path& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, fs::path log, std::uint16_t port,
                             std::chrono::seconds startTimeout)
    : m_process(program, args, env, log), m_port(port) {
    const bool up = test::waitUntil([&] { return test::accepts(m_port) || !m_process.running(); }, startTimeout);
    // The wait ends on a connection or an exit, so the exit is tested first: a dead child fails
    // even if another process accepts on the port.
    if (!m_process.running())
        throw std::runtime_error("vorserver exited with status " + std::to_string(m_process.status()) + ":\n" +
                                 logTail(log));
    if (!up) {
        m_process.stop(std::chrono::seconds(1));
        throw std::runtime_error("vorserver did not accept connections within " +
                                 std::to_string(startTimeout.count()) + " s:\n" + logTail(log));
    }
}

std::optional<long> residentKiB(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // For "VmRSS:   20480 kB", substr(6) drops the label and stol skips the blanks and stops at
    // the unit, giving 20480.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    // Also reached when the file did not open, since getline then fails at once.
    return std::nullopt;
}

}  // namespace vor::load
