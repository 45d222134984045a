// vor_load: many planners' screens at once against vorserver, for a bounded time, over loopback
// only. Each client is one screen on a keep-alive connection making the screen's calls in their
// real mix (ScreenMix.cpp); the report gives calls, failures, calls per second, latencies, and
// the server's resident memory after warm-up and at the end. In the same run, nginx serves the
// server's own GetResp answer as a static file under the same driver, and vorserver serves
// GetResp alone, so calls per second can be quoted as ratios to a static HTTP server.
//
//   vor_load [--seconds S] [--clients N] [--warmup S] [--anchor-seconds S] [--backends LIST]
//            [--threads N] [--workers N] [--client-threads N] [--activities N] [--no-nginx]
//            [--hostile F] [--vorserver PATH] [--server 127.0.0.1:PORT [--server-pid PID] [--db URL]]
#include "Facts.h"
#include "Hostile.h"
#include "ScreenMix.h"
#include "ServerProcess.h"
#include "bench/server/Measure.h"
#include "bench/server/Nginx.h"
#include "support/PostgresServer.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vor;
namespace fs = std::filesystem;
namespace http = bench::http;
namespace net = bench::net;
using tcp = bench::tcp;
using namespace std::chrono_literals;

namespace {

// verdict() compares strictly, so growth of exactly 10% still passes.
constexpr double kGrowthBoundPercent = 10;
constexpr std::chrono::milliseconds kCallTimeout{10'000};
constexpr std::chrono::seconds kStartTimeout{30};
constexpr std::chrono::seconds kDemoDataTimeout{600};

// The defaults are what a run without arguments uses. parseOptions() replaces the negative warmup
// and the empty vorserver path, so code after it sees both filled in.
struct Options {
    double seconds = 60;
    int clients = 200;
    double warmup = -1;  // negative: the smaller of 10 s and a quarter of the run
    double anchorSeconds = 10;
    std::vector<std::string> backends{"sqlite", "postgresql"};
    int threads = 4;
    int workers = 4;
    int clientThreads = 4;
    long activities = 5000;
    bool nginx = true;
    double hostile = 0;  // hostile clients beside the screens, as a fraction of --clients
    fs::path vorserver;
    std::string server;  // HOST:PORT of a server already running; empty: start our own
    int serverPid = 0;
    std::string db;      // the running server's database, for the lookup codes
    bool help = false;
};

const char* const kUsage =
    "usage: vor_load [--seconds S] [--clients N] [--warmup S] [--anchor-seconds S]\n"
    "                [--backends sqlite,postgresql] [--threads N] [--workers N] [--client-threads N]\n"
    "                [--activities N] [--no-nginx] [--hostile F] [--vorserver PATH]\n"
    "                [--server 127.0.0.1:PORT [--server-pid PID] [--db URL]]\n"
    "  --seconds         length of each mixed-load run (default 60, at most 3600)\n"
    "  --clients         concurrent keep-alive clients, one screen each (default 200, at most 2000)\n"
    "  --warmup          memory is taken as the base this long into the run (default min(10, S/4))\n"
    "  --anchor-seconds  length of the GetResp runs against nginx and vorserver (default 10; 0: none)\n"
    "  --backends        databases to run on, started here (default sqlite,postgresql)\n"
    "  --threads, --workers  the started vorserver's io threads and workers (default 4, 4);\n"
    "                    nginx gets as many worker processes as vorserver has io threads\n"
    "  --client-threads  threads of the driver (default 4)\n"
    "  --activities      demo activities in each database (default 5000, the demo's size)\n"
    "  --hostile F       also run F x clients hostile clients from 127.0.0.2 during each mixed run\n"
    "                    (oversized code lists, large bodies, abandoned calls, forged log text, NUL\n"
    "                    text, idle connections); the screens' figures are then the good calls'\n"
    "  --vorserver       the server executable (default: vorserver beside vor_load)\n"
    "  --server          load a server already running on a loopback address instead;\n"
    "                    --server-pid gives its memory, --db its database for the filter's codes\n";

// Parses the whole text as one number within min and max, both included. For "10x" stod stops
// after 2 of 3 characters, so the length check refuses it. Callers that need an integer cast the
// result, which cuts off a fraction: --clients 2.9 gives 2.
double number(const std::string& name, const std::string& text, double min, double max) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The range test is written as a negated "inside" so that NaN, for which every comparison is
    // false, is refused too.
    if (used != text.size() || !(value >= min && value <= max))
        throw std::invalid_argument(name + ": a number from " + std::to_string(min) + " to " + std::to_string(max) +
                                    " is expected, not " + text);
    return value;
}

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. Call it only once per option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + ": a value is missing");
            return argv[++i];
        };
        if (a == "--seconds") o.seconds = number(a, value(), 1, 3600);
        else if (a == "--clients") o.clients = static_cast<int>(number(a, value(), 1, 2000));
        else if (a == "--warmup") o.warmup = number(a, value(), 0, 3600);
        else if (a == "--anchor-seconds") o.anchorSeconds = number(a, value(), 0, 3600);
        else if (a == "--threads") o.threads = static_cast<int>(number(a, value(), 1, 256));
        else if (a == "--workers") o.workers = static_cast<int>(number(a, value(), 1, 256));
        else if (a == "--client-threads") o.clientThreads = static_cast<int>(number(a, value(), 1, 256));
        else if (a == "--activities") o.activities = static_cast<long>(number(a, value(), 0, 100'000'000));
        else if (a == "--no-nginx") o.nginx = false;
        else if (a == "--hostile") o.hostile = number(a, value(), 0, 10);
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--vorserver") o.vorserver = value();
        else if (a == "--server") o.server = value();
        else if (a == "--server-pid") o.serverPid = static_cast<int>(number(a, value(), 1, 1 << 30));
        else if (a == "--db") o.db = value();
        else if (a == "--backends") {
            // The list replaces the defaults instead of adding to them, and its order is the order
            // of the runs.
            o.backends.clear();
            std::stringstream list(value());
            for (std::string b; std::getline(list, b, ',');) {
                if (b != "sqlite" && b != "postgresql") throw std::invalid_argument("--backends: sqlite or postgresql, not " + b);
                o.backends.push_back(b);
            }
        } else throw std::invalid_argument("unknown option " + a);
    }
    // Settled after the loop, so the result does not depend on the order of --seconds and
    // --warmup. A run of 20 s gets 5 s of warm-up, one of 60 s gets 10 s.
    if (o.warmup < 0) o.warmup = std::min(10.0, o.seconds / 4);
    // A warm-up as long as the run would leave no later sample to serve as the memory base.
    if (o.warmup >= o.seconds) throw std::invalid_argument("--warmup must be shorter than --seconds");
    // Taken from the running executable's own path, so the default works from any current
    // directory.
    if (o.vorserver.empty()) o.vorserver = fs::read_symlink("/proc/self/exe").parent_path() / "vorserver";
    return o;
}

// HOST:PORT of a loopback address only: the driver never sends its load anywhere else.
tcp::endpoint loopbackEndpoint(const std::string& text) {
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8080" splits into "[::1]" and "8080", and the brackets come off below.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument("--server expects HOST:PORT");
    std::string host = text.substr(0, colon);
    if (host == "localhost") host = "127.0.0.1";
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    bench::beast::error_code ec;
    // make_address accepts only literal addresses and does no name lookup, so a host name other
    // than localhost, which is mapped above, is refused.
    const auto address = net::ip::make_address(host, ec);
    if (ec || !address.is_loopback()) throw std::invalid_argument("--server must be a loopback address, not " + host);
    return {address, static_cast<std::uint16_t>(number("--server port", text.substr(colon + 1), 1, 65535))};
}

// A folder of our own, readable by nginx's unprivileged workers, removed with its content.
class WorkDir {
public:
    WorkDir() {
        // mkdtemp overwrites the X's in this string with the name it chose, hence a writable
        // std::string that is read back into m_path afterwards.
        std::string pattern = (fs::temp_directory_path() / "vor-load-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
        // mkdtemp creates the folder for its owner alone; the added read and search rights let
        // other users' processes reach the files in it.
        fs::permissions(m_path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    ~WorkDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor; such
        // a failure is ignored.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    [[nodiscard]] const fs::path& path() const noexcept { return m_path; }

private:
    fs::path m_path;
};

// Reads a process's resident memory once a second on a thread of its own while a run goes on.
class RssSampler {
public:
    // Without a positive pid no thread starts and no samples exist: at() then returns nothing and
    // peak() returns 0. Times are counted from construction, so create the sampler just before the
    // load begins.
    explicit RssSampler(int pid) : m_pid(pid), m_start(bench::Clock::now()) {
        if (m_pid > 0) m_thread = std::thread([this] { loop(); });
    }
    ~RssSampler() { stop(); }
    RssSampler(const RssSampler&) = delete;
    RssSampler& operator=(const RssSampler&) = delete;

    // Ends the sampling; idempotent.
    void stop() {
        {
            // The flag is set under the mutex so that the change cannot fall between the loop's
            // test of it and its wait, where the notification would be lost and the loop would
            // sleep out its full second.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    // The first sample taken at or after seconds into the run, if any.
    [[nodiscard]] std::optional<long> at(double seconds) const {
        // Samples are appended in time order, so the first match is the earliest. With samples at
        // 0.0, 1.0 and 2.0 s, at(1.5) gives the one at 2.0 s. This reads the list without the
        // mutex, so call stop() first.
        for (const auto& [t, kib] : m_samples)
            if (t >= seconds) return kib;
        return std::nullopt;
    }
    // Reads without the mutex as well, so it too belongs after stop().
    [[nodiscard]] long peak() const {
        long p = 0;
        for (const auto& s : m_samples) p = std::max(p, s.second);
        return p;
    }

private:
    void loop() {
        // The mutex is held while a sample is taken and released only during the wait, so stop()
        // may have to wait for one reading.
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            // A failed reading leaves a gap in the samples and the loop goes on.
            if (const auto kib = load::residentKiB(m_pid))
                m_samples.emplace_back(std::chrono::duration<double>(bench::Clock::now() - m_start).count(), *kib);
            // The predicate makes stop() end the wait at once instead of after the rest of the
            // second.
            m_wake.wait_for(lock, 1s, [this] { return m_stopping; });
        }
    }

    int m_pid = 0;
    bench::Clock::time_point m_start;
    std::vector<std::pair<double, long>> m_samples;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// One line of the summary. The memory values stay empty when no pid is known and in GetResp runs.
// mix marks the rows that verdict() holds to the memory bound.
struct Row {
    std::string name;
    bench::LoadResult result;
    std::optional<long> rssWarm, rssEnd;
    bool mix = false;
};

// Growth from the warm-up level to the end, in percent: 51200 KiB to 56320 KiB gives 100 * 5120 /
// 51200 = 10. It gives 0 when either value is absent or the base is 0, so callers that must tell
// "no growth" from "not measured" test the optionals themselves.
double growthPercent(const Row& r) {
    return r.rssWarm && r.rssEnd && *r.rssWarm > 0 ? 100.0 * static_cast<double>(*r.rssEnd - *r.rssWarm) / static_cast<double>(*r.rssWarm) : 0;
}

// Converts KiB to MiB with one decimal, without a unit: 51200 becomes "50.0".
std::string mib(const std::optional<long>& kib) {
    if (!kib) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(*kib) / 1024.0);
    return text;
}

http::request<http::string_body> staticGet() {
    http::request<http::string_body> r{http::verb::get, "/resp.json", 11};
    r.set(http::field::host, "127.0.0.1");
    r.keep_alive(true);
    r.prepare_payload();
    return r;
}

// Serves two purposes: it is the request of the GetResp-only runs, and main() sends its body once
// to obtain the answer that nginx then serves. Changing the call here therefore changes both sides
// of the ratio together.
http::request<http::string_body> getRespCall() {
    http::request<http::string_body> r{http::verb::post, "/VOR00220.rdmPlanilhaOcup", 11};
    r.set(http::field::host, "127.0.0.1");
    r.set(http::field::content_type, "application/json");
    r.keep_alive(true);
    r.body() = R"({"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]})";
    r.prepare_payload();
    return r;
}

// The mixed load against endpoint: per-method figures printed as it ends, the summary row returned.
Row runMix(const std::string& name, const tcp::endpoint& endpoint, const Options& o,
           const std::shared_ptr<const load::DemoFacts>& facts, int serverPid) {
    std::printf("== %s: %d clients, %.0f s (memory base at %.0f s)\n", name.c_str(), o.clients, o.seconds,
                o.warmup);
    std::fflush(stdout);
    // Both lists point to the same objects: the driver takes them as call sources, while screens
    // keeps their real type so that the statistics can be read after the run.
    std::vector<std::shared_ptr<load::ScreenMix>> screens;
    std::vector<std::shared_ptr<bench::CallSource>> sources;
    for (int i = 0; i < o.clients; ++i) {
        // Each screen gets its own seed, and client i gets the same one in every run, so the
        // backends are compared under equally seeded screens.
        screens.push_back(std::make_shared<load::ScreenMix>(facts, 0x5eed0000u + static_cast<unsigned>(i)));
        sources.push_back(screens.back());
    }
    // Starts before the hostile clients and the load, so the warm-up time is counted from just
    // before the first call.
    RssSampler sampler(serverPid);
    std::optional<load::HostileClients> hostile;
    // Rounds to the nearest whole client: 0.25 of 10 is 2.5 and gives 3, while 0.001 of 200 is 0.2
    // and gives none.
    const int hostileCount = static_cast<int>(o.hostile * o.clients + 0.5);
    if (hostileCount > 0) {
        std::printf("  with %d hostile clients from 127.0.0.2\n", hostileCount);
        hostile.emplace(endpoint.port(), hostileCount);
    }
    // runLoad returns only when the run is over. The hostile clients are stopped next, so the
    // final memory reading is taken after they have ended and their counters no longer change.
    Row row{name, bench::runLoad(endpoint, sources, o.seconds, o.clientThreads, kCallTimeout), {}, {}, true};
    if (hostile) hostile->stop();
    sampler.stop();
    if (serverPid > 0) {
        row.rssEnd = load::residentKiB(serverPid);
        // Possible only now that the sampler has stopped. It stays empty if no sample was taken at
        // or after the warm-up time.
        row.rssWarm = sampler.at(o.warmup);
    }

    std::printf("  %-17s %9s %7s %8s %8s %9s\n", "method", "calls", "failed", "p50 ms", "p99 ms", "rows/call");
    std::vector<std::string> reasons;
    // Pools the figures of all screens for one method. Percentiles of single screens cannot be
    // combined into an overall p99, so the raw latencies are joined and sorted before the
    // quantiles are taken.
    for (std::size_t m = 0; m < load::kMethodCount; ++m) {
        load::MethodStats merged;
        for (const auto& s : screens) {
            const load::MethodStats& st = s->stats()[m];
            merged.calls += st.calls;
            merged.failures += st.failures;
            merged.rows += st.rows;
            merged.latencies.insert(merged.latencies.end(), st.latencies.begin(), st.latencies.end());
        }
        std::sort(merged.latencies.begin(), merged.latencies.end());
        // Rows are averaged over answered calls only: 100 calls with 20 failures and 400 rows give
        // 400 / 80 = 5.0. When nothing was answered, the test below prints 0.0 instead of dividing
        // by zero.
        const std::size_t answered = merged.calls - merged.failures;
        std::printf("  %-17s %9zu %7zu %8.3f %8.3f %9.1f\n", load::methodName(static_cast<load::Method>(m)), merged.calls,
                    merged.failures, bench::quantile(merged.latencies, 0.5) * 1e3,
                    bench::quantile(merged.latencies, 0.99) * 1e3,
                    answered ? static_cast<double>(merged.rows) / static_cast<double>(answered) : 0.0);
    }
    // Shows at most five reasons, taken in screen order, so that a run with many failures does not
    // flood the report.
    for (const auto& s : screens)
        for (const auto& r : s->failureReasons())
            if (reasons.size() < 5) reasons.push_back(r);
    for (const auto& r : reasons) std::printf("  failure: %s\n", r.c_str());
    if (hostile) {
        for (int k = 0; k < load::HostileClients::kKinds; ++k) {
            const auto kind = static_cast<load::HostileClients::Kind>(k);
            std::printf("  hostile: %7zu x %s\n", hostile->made(kind), load::HostileClients::name(kind));
        }
    }
    if (serverPid > 0)
        std::printf("  server memory: %s MiB at %.0f s, %s MiB at the end, %.1f MiB at most (%+.1f%%)\n",
                    mib(row.rssWarm).c_str(), o.warmup, mib(row.rssEnd).c_str(), static_cast<double>(sampler.peak()) / 1024.0,
                    growthPercent(row));
    std::fflush(stdout);
    return row;
}

// Every client repeats the same request for anchorSeconds. nginx and vorserver both go through
// here with the same client count, driver threads and call timeout, which is what makes their
// calls per second comparable.
Row runSame(const std::string& name, const tcp::endpoint& endpoint, const http::request<http::string_body>& request,
            const Options& o) {
    std::printf("== %s: %d clients, %.0f s\n", name.c_str(), o.clients, o.anchorSeconds);
    std::fflush(stdout);
    std::vector<std::shared_ptr<bench::CallSource>> sources;
    for (int i = 0; i < o.clients; ++i) sources.push_back(std::make_shared<bench::SameCall>(request));
    return {name, bench::runLoad(endpoint, sources, o.anchorSeconds, o.clientThreads, kCallTimeout), {}, {}, false};
}

// anchor may be null, in which case the ratio column shows "-". When it is given it is also one of
// the rows, so its own ratio reads 1.00x.
void printSummary(const std::vector<Row>& rows, const Row* anchor) {
    std::printf("\n== summary (ratio: calls per second against nginx serving the GetResp answer as a static file)\n");
    std::printf("  %-28s %9s %7s %9s %8s %8s %9s %9s %8s %7s\n", "run", "calls", "failed", "calls/s", "p50 ms", "p99 ms",
                "RSS warm", "RSS end", "growth", "ratio");
    for (const Row& r : rows) {
        char growth[16] = "-";
        if (r.rssWarm && r.rssEnd) std::snprintf(growth, sizeof growth, "%+.1f%%", growthPercent(r));
        char ratio[16] = "-";
        // An anchor that completed no call has a rate of 0 and cannot be divided by, so the ratio
        // stays "-".
        if (anchor && anchor->result.callsPerSecond() > 0)
            std::snprintf(ratio, sizeof ratio, "%.2fx", r.result.callsPerSecond() / anchor->result.callsPerSecond());
        std::printf("  %-28s %9zu %7zu %9.0f %8.3f %8.3f %9s %9s %8s %7s\n", r.name.c_str(), r.result.calls,
                    r.result.failures, r.result.callsPerSecond(), bench::quantile(r.result.latencies, 0.5) * 1e3,
                    bench::quantile(r.result.latencies, 0.99) * 1e3, (r.rssWarm ? mib(r.rssWarm) + "M" : "-").c_str(),
                    (r.rssEnd ? mib(r.rssEnd) + "M" : "-").c_str(), growth, ratio);
    }
    std::printf("  targets: no failed call; server memory at the end within %.0f%% of its level after warm-up\n",
                kGrowthBoundPercent);
}

// The verdict: 0 when no call failed and no mixed run's memory grew beyond the bound.
int verdict(const std::vector<Row>& rows) {
    int status = 0;
    for (const Row& r : rows) {
        // Applies to every row, the nginx one included.
        if (r.result.failures > 0) {
            std::printf("  FAILED: %s had %zu failed calls\n", r.name.c_str(), r.result.failures);
            status = 1;
        }
        // A row with a missing memory value is not judged on memory, so a run against a server
        // without --server-pid can fail only through failed calls.
        if (r.mix && r.rssWarm && r.rssEnd && growthPercent(r) > kGrowthBoundPercent) {
            std::printf("  FAILED: %s: server memory grew %.1f%%\n", r.name.c_str(), growthPercent(r));
            status = 1;
        }
    }
    if (status == 0) std::printf("  all targets met\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        o = parseOptions(argc, argv);
        // Checked here, although the address is parsed again below, so that a bad --server counts
        // as a usage error with exit status 2 before anything is started. Status 1 means a missed
        // target and 3 an error during the runs.
        if (!o.server.empty()) (void)loopbackEndpoint(o.server);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vor_load: %s\n%s", e.what(), kUsage);
        return 2;
    }
    if (o.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::vector<std::string> branches{"0001", "0002", "0003"};
    std::vector<Row> rows;
    std::optional<Row> anchor;
    try {
        // Declared first in the block so that it is destroyed last, after the servers that use
        // files in it.
        WorkDir dir;
        bool anchorTried = false;
        // The anchor runs once, against the first server's answer to the same GetResp call.
        const auto runAnchor = [&](const tcp::endpoint& endpoint) {
            if (!o.nginx || o.anchorSeconds <= 0 || anchorTried) return;
            // Set before the attempt, so a missing nginx is reported once and not again for the
            // next backend.
            anchorTried = true;
            const std::string answer = load::callOnce(endpoint, getRespCall().body(), kCallTimeout);
            // Owned by this lambda, so it is destroyed before vorserver's own runs begin; only the
            // measured row is kept, in anchor. It gets as many worker processes as vorserver has
            // io threads.
            auto nginx = std::make_unique<bench::Nginx>(dir.path() / "nginx", answer, o.threads);
            if (!nginx->running()) {
                std::printf("== nginx is not available (apt-get install nginx): no anchor\n");
                return;
            }
            std::printf("== nginx %zu-byte GetResp answer as a static file, %d worker processes\n", answer.size(), o.threads);
            const tcp::endpoint ref(net::ip::make_address("127.0.0.1"), nginx->port());
            anchor = runSame("nginx static GetResp", ref, staticGet(), o);
        };

        if (!o.server.empty()) {
            const tcp::endpoint endpoint = loopbackEndpoint(o.server);
            auto facts = std::make_shared<load::DemoFacts>();
            // Without --db the lookup codes stay as DemoFacts was created; the remaining facts
            // still come from the server itself.
            if (!o.db.empty()) load::readLookups(o.db, *facts);
            load::readServerFacts(endpoint, branches, kCallTimeout, *facts);
            runAnchor(endpoint);
            if (o.anchorSeconds > 0) rows.push_back(runSame("server GetResp only", endpoint, getRespCall(), o));
            rows.push_back(runMix("server screen mix", endpoint, o, facts, o.serverPid));
        }
        // With --server the list is empty, so no database or server is started here.
        for (const std::string& backend : o.server.empty() ? o.backends : std::vector<std::string>{}) {
            // Declared before the server below so that it is destroyed after it: the database
            // outlives the process connected to it, also when an exception leaves the loop body.
            std::unique_ptr<testsupport::PostgresServer> postgres;
            std::string url = "sqlite:" + (dir.path() / "demo.db").string();
            const std::string label = backend == "sqlite" ? "SQLite" : "PostgreSQL";
            if (backend == "postgresql") {
                if (!testsupport::postgresAvailable()) {
                    std::printf("== PostgreSQL is not installed: no PostgreSQL run\n");
                    continue;
                }
                postgres = std::make_unique<testsupport::PostgresServer>();
                url = postgres->url();
                std::printf("== a throw-away PostgreSQL on 127.0.0.1:%d\n", postgres->port());
            }
            const fs::path log = dir.path() / (backend + ".log");
            // The URL goes in the environment: a PostgreSQL URL carries the password.
            const std::map<std::string, std::string> env{{"VOR_DB", url}};
            std::printf("== %s: demo data, %ld activities\n", label.c_str(), o.activities);
            std::fflush(stdout);
            // The demo data is written by a separate run of the executable that must finish first.
            // A non-zero status ends the whole driver, with the end of the log in the message.
            if (load::runToEnd(o.vorserver, {"--demo-data", "--activities", std::to_string(o.activities)}, env, log,
                               kDemoDataTimeout) != 0)
                throw std::runtime_error("vorserver --demo-data failed:\n" + load::logTail(log));
            const std::uint16_t port = bench::freePort();
            // The connection limits grow with --clients so that the screens are not turned away:
            // 200 clients keep the floors of 512 and 256, while 2000 clients give 2064 and 2016.
            load::ServerProcess server(o.vorserver,
                                       {"--listen", "127.0.0.1:" + std::to_string(port), "--threads", std::to_string(o.threads),
                                        "--workers", std::to_string(o.workers), "--max-connections",
                                        std::to_string(std::max(512, o.clients + 64)),
                                        // every screen comes from 127.0.0.1
                                        "--max-connections-per-address", std::to_string(std::max(256, o.clients + 16)),
                                        "--quiet"},
                                       env, log, port, kStartTimeout);
            const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
            auto facts = std::make_shared<load::DemoFacts>();
            load::readLookups(url, *facts);
            load::readServerFacts(endpoint, branches, kCallTimeout, *facts);
            std::printf("== vorserver pid %d on 127.0.0.1:%u, %d io threads, %d workers; %zu branches, %zu operators\n",
                        server.pid(), static_cast<unsigned>(port), o.threads, o.workers, facts->branches.size(),
                        [&] { std::size_t n = 0; for (const auto& b : facts->branches) n += b.operators.size(); return n; }());
            runAnchor(endpoint);
            if (o.anchorSeconds > 0) rows.push_back(runSame(label + " GetResp only", endpoint, getRespCall(), o));
            rows.push_back(runMix(label + " screen mix", endpoint, o, facts, server.pid()));
            // Stopped explicitly, not just by leaving the scope, to learn the exit status. A bad
            // one is printed with the end of the log but does not change the verdict.
            if (const int status = server.stop(); status != 0)
                std::printf("  vorserver did not stop cleanly (status %d):\n%s", status, load::logTail(log).c_str());
        }
    } catch (const std::exception& e) {
        // An error here skips the summary, so rows already measured are not summarised.
        std::fprintf(stderr, "vor_load: %s\n", e.what());
        return 3;
    }
    // The anchor goes to the front so that it heads the table and its address can be passed on.
    // The pointer stays valid because rows does not change after this.
    if (anchor) rows.insert(rows.begin(), *anchor);
    printSummary(rows, anchor ? &rows.front() : nullptr);
    return verdict(rows);
}
