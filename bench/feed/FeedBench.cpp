// The change feed under 1,000 subscribers: from a committed change's announcement to the last
// subscriber's receipt (p50, p99), the server's memory per stream and its CPU while nothing
// changes, on one instance (SQLite) and on two instances sharing a throw-away PostgreSQL (each
// holding half the streams; the change announced through the database as a save would). Each
// figure is printed beside a reference measured in the same run: one subscriber's receipt, an
// idle keep-alive connection's memory, the same process with no streams open. Asserts nothing.
#include "appserver/Server.h"
#include "appserver/auth/Gate.h"
#include "appserver/auth/Secrets.h"
#include "appserver/db/DemoData.h"
#include "appserver/db/Schema.h"
#include "appserver/db/UserStore.h"
#include "appserver/feed/PostgresListener.h"
#include "appserver/feed/Publisher.h"
#include "support/PostgresServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vor;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Resident memory of the whole process, servers and client ends alike. The second field of statm
// counts resident pages, so 2,500 pages of 4,096 bytes give 2,500 * 4 = 10,000 KB.
long rssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// User plus system time of all the process's threads since it started, so a single value says
// little: run reads it before and after a wait and uses the difference.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Blocking connection over loopback; the caller owns the descriptor and closes it. A failure ends
// the whole program, so callers get no error value to check.
int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    return fd;
}

// Opens a stream and reads its head and first comment.
int openStream(std::uint16_t port, const std::string& token) {
    const int fd = connectTo(port);
    const std::string r = "GET /events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    (void)::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[2048];
    // Everything read is kept in got, because the blank line ending the head and the comment after
    // it may arrive in separate pieces.
    while (got.find("\r\n\r\n:\n\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // The connection was closed or the read failed; got holds whatever was answered until
        // then, such as an HTTP error.
        if (n <= 0) {
            std::fprintf(stderr, "stream refused: %s\n", got.c_str());
            std::exit(1);
        }
        got.append(buf, static_cast<std::size_t>(n));
    }
    return fd;
}

// Waits until every fd has received a data frame; the time each did, from start.
std::vector<double> receipts(const std::vector<int>& fds, Clock::time_point start) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back({fd, POLLIN, 0});
    // -1 marks a subscriber that has not heard yet; it stays if the connection ends or the wait
    // runs out.
    std::vector<double> when(fds.size(), -1);
    // Text is gathered per subscriber, since "data: " may be split between two reads.
    std::vector<std::string> pending(fds.size());
    std::size_t left = fds.size();
    char buf[4096];
    while (left > 0) {
        // The 5 s start anew with each poll, so they limit the silence between two arrivals, not
        // the length of the round.
        if (::poll(p.data(), p.size(), 5000) <= 0) {
            std::fprintf(stderr, "a subscriber heard nothing within 5 s\n");
            break;
        }
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // poll skips negative descriptors, so an ended connection leaves the round without
                // shifting the indexes that p, when and pending share. The number in fds is
                // untouched, so run can still close it.
                p[i].fd = -1;
                --left;
                continue;
            }
            pending[i].append(buf, static_cast<std::size_t>(n));
            if (when[i] < 0 && pending[i].find("data: ") != std::string::npos) {
                // The clock is read after this subscriber's own recv, so the figure includes the
                // handling of those served before it in the same pass.
                when[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                pending[i].clear();
                p[i].fd = -1;  // heard: out of this round
                --left;
            }
        }
    }
    return when;
}

// Members are destroyed last to first, so the listener goes before this hold on the server whose
// feed it was given.
struct Instance {
    std::shared_ptr<appserver::Server> server;
    std::unique_ptr<appserver::feed::PostgresListener> listener;
};

// Port 0 lets the system pick a free port, to be read from server->port(), so two instances can
// run side by side. The per-user limit is raised with the total because one user, bench, opens all
// the streams.
Instance startInstance(const std::string& url, std::shared_ptr<appserver::Access> gate) {
    appserver::ServerOptions o;
    o.port = 0;
    o.ioThreads = 2;
    o.workerThreads = 2;
    o.logCalls = false;
    o.access = std::move(gate);
    o.maxSubscribers = 5000;
    o.maxSubscribersPerUser = 5000;
    Instance i;
    i.server = std::make_shared<appserver::Server>(o, std::shared_ptr<db::Database>(db::openDatabase(url, 2)));
    // PostgreSQL delivers a notification only to sessions already listening, so without the wait
    // an early announcement could be missed.
    if (url.rfind("postgresql://", 0) == 0) {
        i.listener = std::make_unique<appserver::feed::PostgresListener>(url, i.server->feed());
        while (!i.listener->listening()) std::this_thread::sleep_for(10ms);
    }
    return i;
}

// Asks the gate directly, not over HTTP; the user must have been added before. The 9 is the length
// of the mark before the value: in {"token":"abc"} the mark is at 1, the value starts at 10 and
// its closing quote is at 13, which leaves abc.
std::string signIn(auth::Gate& gate) {
    appserver::RequestHead head;
    head.contentType = "application/json";
    const auto a = gate.signIn(head, R"({"user":"bench","password":"senha-do-bench"})");
    const auto at = a.body.find("\"token\":\"") + 9;
    return a.body.substr(at, a.body.find('"', at) - at);
}

// Sorts its own copy and takes the nearest rank without interpolating: for 100 values and p =
// 0.99, 0.99 * 99 + 0.5 = 98.51 gives index 98, the 99th smallest. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

// Rounds of one announcement each: the time until the last of fds heard it.
std::vector<double> rounds(appserver::feed::Publisher& publisher, const std::vector<int>& fds, int count) {
    std::vector<double> last;
    for (int r = 0; r < count; ++r) {
        // Taken before publish, so the cost of announcing, through the database when there are two
        // instances, is part of the figure.
        const auto start = Clock::now();
        publisher.publish(wire::activityChanged("0001", "000001", std::to_string(r), "1", 45361.5, 45361.75, 45361.5, 45361.75));
        const auto when = receipts(fds, start);
        // The slowest subscriber decides the round. fds must not be empty, or there would be no
        // maximum to read.
        last.push_back(*std::max_element(when.begin(), when.end()));
        std::this_thread::sleep_for(20ms);
    }
    return last;
}

// The order of the phases matters: data and user exist before the servers start and the sign-in
// happens, and each memory or CPU reading follows a pause that lets the connections just opened or
// closed settle.
void run(const char* title, const std::string& url, int subscribers, int instances) {
    std::printf("\n%s: %d subscribers on %d instance(s)\n", title, subscribers, instances);
    if (url.rfind("sqlite:", 0) == 0) db::fillDemoData(url, {20240310, 200});
    else {
        db::migrateDatabase(url);
        db::fillDemoData(url, {20240310, 200});
    }
    auto store = std::shared_ptr<db::UserStore>(db::openUserStore(url, 2));
    store->addUser({"bench", auth::hashPassword("senha-do-bench", auth::HashCost::minimal()), true, {"0001"}, {"0001"}});
    auth::GateOptions go;
    go.cost = auth::HashCost::minimal();
    // One gate serves all the instances, so the single token signed in below opens streams on each
    // of them.
    auto gate = std::make_shared<auth::Gate>(store, go);
    std::vector<Instance> servers;
    for (int i = 0; i < instances; ++i) servers.push_back(startInstance(url, gate));
    const std::string token = signIn(*gate);
    // A local publisher reaches only the feed of the first server. With two instances the
    // announcement has to pass through the database for the streams on the other one to hear it.
    auto publisher = instances > 1 ? appserver::feed::postgresPublisher(url) : appserver::feed::localPublisher(servers[0].server->feed());

    // Reference: one subscriber's receipt.
    std::vector<int> one{openStream(servers[0].server->port(), token)};
    const auto single = rounds(*publisher, one, 50);
    ::close(one[0]);

    // Memory: idle keep-alive connections first (the reference), then streams.
    std::this_thread::sleep_for(200ms);
    const long base = rssKb();
    std::vector<int> idle;
    for (int i = 0; i < subscribers; ++i) {
        // Connections are dealt out in turn: with two instances the even ones go to the first and
        // the odd ones to the second, 500 each of 1,000.
        idle.push_back(connectTo(servers[i % instances].server->port()));
        const char* req = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
        (void)::send(idle.back(), req, std::strlen(req), MSG_NOSIGNAL);
        char b[512];
        (void)::recv(idle.back(), b, sizeof b, 0);
    }
    std::this_thread::sleep_for(200ms);
    const long withIdle = rssKb();
    for (int fd : idle) ::close(fd);
    std::this_thread::sleep_for(500ms);
    // A second baseline for the streams: memory the process still holds from the closed idle
    // connections is not charged to them.
    const long afterIdle = rssKb();
    std::vector<int> fds;
    for (int i = 0; i < subscribers; ++i) fds.push_back(openStream(servers[i % instances].server->port(), token));
    std::this_thread::sleep_for(200ms);
    // Read before the rounds, so memory used in delivering changes stays out of the per-stream
    // figure.
    const long withStreams = rssKb();

    const auto last = rounds(*publisher, fds, 100);

    // CPU while nothing changes, against the same process with no streams at all measured
    // before them would be unfair to neither: both are 5 s of the whole process.
    const double c0 = cpuSeconds();
    std::this_thread::sleep_for(5s);
    const double idleCpu = (cpuSeconds() - c0) / 5;
    for (int fd : fds) ::close(fd);
    std::this_thread::sleep_for(500ms);
    const double c1 = cpuSeconds();
    std::this_thread::sleep_for(5s);
    const double emptyCpu = (cpuSeconds() - c1) / 5;

    const double p50 = percentile(last, 0.5), p99 = percentile(last, 0.99);
    const double r50 = percentile(single, 0.5), r99 = percentile(single, 0.99);
    std::printf("  commit to last receipt  p50 %8.2f ms  p99 %8.2f ms   (one subscriber: p50 %.2f ms, p99 %.2f ms; ratio p99 %.1fx; target p99 <= 1000 ms)\n",
                p50, p99, r50, r99, r99 > 0 ? p99 / r99 : 0);
    // Growth divided by subscribers: 20,000 KB more for 1,000 streams is 20 KB each.
    const double perStream = static_cast<double>(withStreams - afterIdle) / subscribers;
    const double perIdle = static_cast<double>(withIdle - base) / subscribers;
    std::printf("  memory per subscriber   %8.2f KB              (idle keep-alive connection: %.2f KB; ratio %.1fx; target <= 64 KB)\n",
                perStream, perIdle, perIdle > 0 ? perStream / perIdle : 0);
    std::printf("  CPU while nothing changes %6.2f %% of a core   (no streams open: %.2f %%; target: idle)\n", idleCpu * 100,
                emptyCpu * 100);
    (void)fds;
}

}  // namespace

int main(int argc, char** argv) {
    int subscribers = 1000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--subscribers") subscribers = std::stoi(argv[i + 1]);
    // Both ends of each connection live in this process, so 1,000 subscribers take 2,000
    // descriptors besides the databases' own. The soft limit is raised to the hard one before the
    // first socket is opened.
    rlimit l{};
    getrlimit(RLIMIT_NOFILE, &l);
    l.rlim_cur = l.rlim_max;
    setrlimit(RLIMIT_NOFILE, &l);
    testsupport::TempDir dir("vorbench-feed-");
    run("SQLite, one instance", "sqlite:" + (dir.path() / "feed.db").string(), subscribers, 1);
    if (testsupport::postgresAvailable()) {
        testsupport::PostgresServer pg;
        run("PostgreSQL, two instances", pg.url(), subscribers, 2);
    } else {
        std::printf("\nPostgreSQL is not installed: the two-instance run is left out\n");
    }
    return 0;
}
