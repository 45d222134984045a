// GetResp throughput and latency with 1, 16 and 128 keep-alive clients over loopback, against
// nginx serving the same answer as a static file with as many workers as the server has io
// threads (when nginx is installed). Prints ratios; asserts nothing about time. The load comes
// from this process, on the same cores, and tops out near 20k calls/s against either side: the
// figure held to its target is bench/server/run-wrk.sh's, with wrk on cores of its own.
//
//   vor_bench_throughput [--seconds S] [--threads N] [--client-threads N] [--workers N] [--no-nginx]
#include "LoadDriver.h"
#include "Nginx.h"
#include "appserver/Server.h"
#include "SignedIn.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace vor;
namespace fs = std::filesystem;
namespace net = vor::bench::net;
namespace http = vor::bench::http;
namespace beast = vor::bench::beast;
using tcp = vor::bench::tcp;

namespace {

http::request<http::string_body> request(http::verb verb, const std::string& target, const std::string& body,
                                         const std::string& authorization = {}) {
    http::request<http::string_body> r{verb, target, 11};
    r.set(http::field::host, "127.0.0.1");
    r.keep_alive(true);
    if (verb == http::verb::post) {
        r.set(http::field::content_type, "application/json");
        r.set(http::field::authorization, authorization);
        r.body() = body;
    }
    r.prepare_payload();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    int serverThreads = 4, clientThreads = 4, workers = 0;
    bool useNginx = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = std::stod(argv[++i]);
        else if (a == "--threads" && i + 1 < argc) serverThreads = std::stoi(argv[++i]);
        else if (a == "--client-threads" && i + 1 < argc) clientThreads = std::stoi(argv[++i]);
        else if (a == "--workers" && i + 1 < argc) workers = std::stoi(argv[++i]);
        else if (a == "--no-nginx") useNginx = false;
        else {
            std::fprintf(stderr, "usage: vor_bench_throughput [--seconds S] [--threads N] [--client-threads N] [--workers N] [--no-nginx]\n");
            return 2;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("vor-bench-throughput-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string url = "sqlite:" + (dir / "demo.db").string();
    db::fillDemoData(url, db::DemoOptions{20240310, 2000});

    appserver::ServerOptions options;
    options.port = 0;
    options.ioThreads = serverThreads;
    options.workerThreads = workers > 0 ? workers : serverThreads;
    options.logCalls = false;
    const bench::SignedIn session = bench::signInBenchUser(url);
    options.access = session.access;
    appserver::Server server(options, db::openDatabase(url, options.workerThreads));
    const tcp::endpoint serverEndpoint(net::ip::make_address("127.0.0.1"), server.port());
    const auto call = request(http::verb::post, "/VOR00220.rdmPlanilhaOcup",
                              R"({"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]})", session.authorization);

    // The answer nginx serves is the server's own answer to the same call.
    std::string answer;
    {
        net::io_context ioc;
        beast::tcp_stream s(ioc);
        s.connect(serverEndpoint);
        http::write(s, call);
        beast::flat_buffer b;
        http::response<http::string_body> res;
        http::read(s, b, res);
        answer = res.body();
    }
    std::unique_ptr<bench::Nginx> nginx;
    if (useNginx) nginx = std::make_unique<bench::Nginx>(dir / "nginx", answer, serverThreads);
    const bool reference = nginx && nginx->running();

    std::printf("throughput: GetResp over loopback keep-alive, %zu-byte answer, %.0f s per level, %d server io "
                "threads, %d client threads\n", answer.size(), seconds, serverThreads, clientThreads);
    if (!reference) std::printf("  (nginx not available: no reference run)\n");
    std::printf("  %7s %11s %8s %8s %6s | %11s %8s %8s | %s\n", "clients", "calls/s", "p50 ms", "p99 ms", "failed",
                "nginx/s", "p50 ms", "p99 ms", "ratio (target >= 0.5 at 128, p99 < 5 ms)");
    for (int clients : {1, 16, 128}) {
        const auto r = bench::runLoad(serverEndpoint, call, clients, seconds, clientThreads);
        std::printf("  %7d %11.0f %8.3f %8.3f %6zu |", clients, r.callsPerSecond(), bench::quantile(r.latencies, 0.5) * 1e3,
                    bench::quantile(r.latencies, 0.99) * 1e3, r.failures);
        if (reference) {
            const tcp::endpoint nginxEndpoint(net::ip::make_address("127.0.0.1"), nginx->port());
            const auto n = bench::runLoad(nginxEndpoint, request(http::verb::get, "/resp.json", ""), clients, seconds,
                                          clientThreads);
            std::printf(" %11.0f %8.3f %8.3f | %.2fx%s\n", n.callsPerSecond(), bench::quantile(n.latencies, 0.5) * 1e3,
                        bench::quantile(n.latencies, 0.99) * 1e3, r.callsPerSecond() / n.callsPerSecond(),
                        n.failures ? " (nginx calls failed)" : "");
        } else {
            std::printf(" %11s %8s %8s |\n", "-", "-", "-");
        }
    }
    nginx.reset();
    server.stop();
    fs::remove_all(dir);
    return 0;
}
