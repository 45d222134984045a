// Host start-up: vorhost launched with the occupancy screen, up to its first frame painted with
// the day list loaded, against a minimal Qt window built beside it, on the same platform. Both
// are whole processes, timed from launch to exit; no picture is written. Prints the ratio;
// asserts nothing about time.
//
//   vor_bench_startup [--runs N] [--data DIR]
// Starts its own vorserver on a demo SQLite database in DIR (default build/bench-data).
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds from launch to exit of program; throws when it fails.
double timeRun(const std::vector<std::string>& argv) {
    std::vector<char*> cargv;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
    return seconds;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    fs::path data = "build/bench-data";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
        else if (a == "--data" && i + 1 < argc) data = argv[++i];
        else {
            std::fprintf(stderr, "usage: vor_bench_startup [--runs N] [--data DIR]\n");
            return 2;
        }
    }
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    fs::create_directories(data);
    const fs::path db = fs::absolute(data / "startup.db");
    const std::uint16_t port = vor::test::freePort();
    vor::test::ChildProcess server(bin / "vorserver",
                                   {"--listen", "127.0.0.1:" + std::to_string(port), "--db", "sqlite:" + db.string(),
                                    "--quiet"},
                                   {}, data / "startup-server.log");
    if (!vor::test::waitUntil([&] { return vor::test::accepts(port); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "startup: vorserver did not start:\n%s\n", vor::test::tailOf(server.log()).c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::vector<std::string> host = {(bin / "vorhost").string(), "--server", "127.0.0.1:" + std::to_string(port),
                                           "--db", "sqlite:" + db.string(), "--open", "VOR00220", "--exit-when-shown"};
    const std::vector<std::string> minimal = {(bin / "vor_bench_minimal_window").string()};
    (void)timeRun(host);
    (void)timeRun(minimal);
    std::vector<double> h, m;
    for (int i = 0; i < runs; ++i) {
        m.push_back(timeRun(minimal));
        h.push_back(timeRun(host));
    }
    const double hm = median(h), mm = median(m);
    std::printf("startup: launch to first frame, median of %d, offscreen platform\n", runs);
    std::printf("  minimal Qt window (reference)          %8.1f ms\n", mm * 1e3);
    std::printf("  vorhost, VOR00220 with its day list    %8.1f ms   ratio %.2fx   (target at most 1.2x)\n", hm * 1e3,
                hm / mm);
    return 0;
}
