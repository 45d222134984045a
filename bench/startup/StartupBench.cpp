// Host start-up: vorhost launched with the occupancy screen, signed in from its command line as
// the tests do, up to its first frame painted with the day list loaded, against a minimal Qt window
// built beside it, on the same platform. Both are whole processes, timed from launch to exit; no
// picture is written. The sign-in's password check (deliberately slow) is measured apart: once
// through a user whose hash has the interactive cost, once through one with the least cost, and
// the check alone in-process. Prints min/median/max and the ratios; asserts nothing about time.
// Beside the time from launch to exit it prints the CPU time each process used (user and system,
// all its threads): on a machine busy with other work the wall time also counts the turns the
// process waited for a core, the CPU time does not.
//
//   vor_bench_startup [--runs N] [--data DIR] [--serve]
// Starts its own vorserver on a demo SQLite database in DIR (default build/bench-data), made
// there on the first run. With --serve it times nothing: it prints the quick host's command line
// and environment, for a profiler, and keeps the server up until its input ends.
#include "appserver/auth/Secrets.h"
#include "appserver/db/UserStore.h"
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

struct Run {
    double wall;  // seconds from launch to exit
    double cpu;   // seconds of user and system time, all threads
};

// Runs program to its exit; throws when it fails.
Run timeRun(const std::vector<std::string>& argv) {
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
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
    const auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds, toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime)};
}

struct Spread {
    double min, median, max;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// A user of the bench's own with password, its hash at cost; made or reset on every run so that
// a database kept from an earlier run holds the same state.
void benchUser(vor::db::UserStore& users, const std::string& login, const std::string& password,
               const vor::auth::HashCost& cost) {
    const std::string hash = vor::auth::hashPassword(password, cost);
    if (users.user(login)) (void)users.setPasswordHash(login, hash);
    else users.addUser({login, hash, true, {"0001"}});
}

void printRow(const char* what, const Spread& s, const Spread& reference, const char* target) {
    std::printf("  %-44s %7.1f %7.1f %7.1f ms   ratio %.2fx%s\n", what, s.min * 1e3, s.median * 1e3, s.max * 1e3,
                s.median / reference.median, target);
}

void printCpuRow(const char* what, const Spread& s, const Spread* reference) {
    std::printf("  %-44s %7.1f %7.1f %7.1f ms", what, s.min * 1e3, s.median * 1e3, s.max * 1e3);
    if (reference) std::printf("   ratio %.2fx", s.median / reference->median);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    fs::path data = "build/bench-data";
    bool serve = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
        else if (a == "--data" && i + 1 < argc) data = argv[++i];
        else if (a == "--serve") serve = true;
        else {
            std::fprintf(stderr, "usage: vor_bench_startup [--runs N] [--data DIR] [--serve]\n");
            return 2;
        }
    }
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    fs::create_directories(data);
    const fs::path db = fs::absolute(data / "startup.db");
    const std::string url = "sqlite:" + db.string();
    if (!fs::exists(db)) (void)timeRun({(bin / "vorserver").string(), "--db", url, "--demo-data"});
    const std::string password = vor::auth::newToken();
    {
        const auto users = vor::db::openUserStore(url, 1);
        benchUser(*users, "startup", password, vor::auth::HashCost::interactive());
        benchUser(*users, "startup-quick", password, vor::auth::HashCost::minimal());
    }
    const std::uint16_t port = vor::test::freePort();
    vor::test::ChildProcess server(bin / "vorserver",
                                   {"--listen", "127.0.0.1:" + std::to_string(port), "--db", url, "--quiet"}, {},
                                   data / "startup-server.log");
    if (!vor::test::waitUntil([&] { return vor::test::accepts(port); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "startup: vorserver did not start:\n%s\n", vor::test::tailOf(server.log()).c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The password reaches the host as the tests hand it over: in its environment, never argv.
    setenv("VOR_PASSWORD", password.c_str(), 1);
    const auto host = [&](const std::string& user) {
        return std::vector<std::string>{(bin / "vorhost").string(), "--server", "127.0.0.1:" + std::to_string(port),
                                        "--user", user, "--options", (data / "startup-options").string(),
                                        "--open", "VOR00220", "--exit-when-shown"};
    };
    const std::vector<std::string> minimal = {(bin / "vor_bench_minimal_window").string()};
    if (serve) {
        // The password goes to a file of the bench's own, not to the terminal's history.
        const fs::path env = data / "startup-env";
        {
            // A file left by an earlier run keeps its mode through O_CREAT: set it again.
            const int fd = ::open(env.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            std::FILE* f = fd < 0 || fchmod(fd, 0600) != 0 ? nullptr : fdopen(fd, "w");
            if (!f) {
                std::fprintf(stderr, "startup: cannot write %s\n", env.c_str());
                return 1;
            }
            std::fprintf(f, "export QT_QPA_PLATFORM=offscreen VOR_PASSWORD=%s\n", password.c_str());
            std::fclose(f);
        }
        std::printf("source %s; ", env.c_str());
        for (const std::string& a : host("startup-quick")) std::printf("%s ", a.c_str());
        std::printf("\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        // The password is good only while this server runs: nothing of it is left behind.
        fs::remove(env);
        return 0;
    }
    try {
        (void)timeRun(host("startup"));
        (void)timeRun(host("startup-quick"));
        (void)timeRun(minimal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup: %s; the server's log:\n%s\n", e.what(), vor::test::tailOf(server.log()).c_str());
        return 1;
    }
    std::vector<double> withCheck, quick, window, check, windowCpu, quickCpu;
    const std::string interactiveHash = vor::auth::hashPassword(password, vor::auth::HashCost::interactive());
    for (int i = 0; i < runs; ++i) {
        const Run w = timeRun(minimal);
        window.push_back(w.wall);
        windowCpu.push_back(w.cpu);
        const Run q = timeRun(host("startup-quick"));
        quick.push_back(q.wall);
        quickCpu.push_back(q.cpu);
        withCheck.push_back(timeRun(host("startup")).wall);
        const auto start = Clock::now();
        if (!vor::auth::verifyPassword(interactiveHash, password)) throw std::logic_error("the check refused");
        check.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const Spread w = spread(window), q = spread(quick), c = spread(withCheck), p = spread(check);
    std::printf("startup: launch to first frame, min/median/max of %d runs, offscreen platform\n", runs);
    std::printf("  %-44s %7.1f %7.1f %7.1f ms\n", "minimal Qt window (reference)", w.min * 1e3, w.median * 1e3,
                w.max * 1e3);
    printRow("vorhost, VOR00220 with its day list", q, w, "   (target at most 1.2x; the password check apart)");
    printRow("the same, the password check included", c, w, "");
    std::printf("  %-44s %7.1f %7.1f %7.1f ms   (argon2id at the interactive cost, in-process)\n",
                "the password check alone", p.min * 1e3, p.median * 1e3, p.max * 1e3);
    const Spread wc = spread(windowCpu), qc = spread(quickCpu);
    std::printf("CPU time (user and system, all threads), min/median/max:\n");
    printCpuRow("minimal Qt window (reference)", wc, nullptr);
    printCpuRow("vorhost, VOR00220 with its day list", qc, &wc);
    return 0;
}
