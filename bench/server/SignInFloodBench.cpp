// What a flood of sign-ins from others costs a signed-in user: the latency of the user's GetResp
// on a real server over an SQLite demo database, alone and while 16 attacker connections sign in
// over and over with wrong passwords (each check a full argon2id hash), printed as ratios beside
// the reference run. Once with the server's defaults (the attackers' addresses held to their
// rate), once with no rate, so that only the sign-ins' own bounded pool stands between them and
// the calls. Not a test: numbers for docs/deploy.md.
#include "appserver/Server.h"
#include "appserver/auth/Gate.h"
#include "appserver/auth/Secrets.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "appserver/db/UserStore.h"
#include "tests/appserver/TestClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace vor;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The user calls at a desktop's pace for this long, each run.
constexpr auto kRun = 4s;
constexpr auto kPause = 5ms;
constexpr int kAttackers = 16;

struct Latency {
    double median = 0, p95 = 0;
};

Latency measure(std::uint16_t port, const std::string& request) {
    testing::TestConnection c(port, 30s);
    std::vector<double> ms;
    for (const auto end = Clock::now() + kRun; Clock::now() < end;) {
        std::this_thread::sleep_for(kPause);
        const auto start = Clock::now();
        if (!c.send(request)) throw std::runtime_error("the server closed the connection");
        const auto answer = c.read();
        if (!answer || answer->status != 200 || answer->body.find("\"ok\"") == std::string::npos)
            throw std::runtime_error("GetResp failed under the flood");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

// Attackers from addresses of their own sign in as fast as the server answers them.
struct Flood {
    Flood(std::uint16_t port) {
        for (int i = 0; i < kAttackers; ++i)
            threads.emplace_back([this, port, i] {
                const std::string from = "127.0.2." + std::to_string(10 + i);
                const std::string body = R"({"user":"intruso)" + std::to_string(i) + R"(","password":"errada"})";
                const std::string request = testing::TestConnection::request("POST", "/session", body);
                while (!done) {
                    try {
                        testing::TestConnection c(port, 30s, from.c_str());
                        if (!c.send(request) || !c.read()) continue;
                        ++answered;
                    } catch (const std::exception&) {
                    }
                }
            });
        std::this_thread::sleep_for(300ms);  // under way before the user's calls start
    }
    ~Flood() {
        done = true;
        for (auto& t : threads) t.join();
    }
    std::atomic<bool> done{false};
    std::atomic<long> answered{0};
    std::vector<std::thread> threads;
};

void run(const std::string& url, const char* name, int signInsPerMinute) {
    std::shared_ptr<db::UserStore> users = db::openUserStore(url, 4);
    const std::string password = auth::newToken();
    if (!users->user("bench"))
        users->addUser({"bench", auth::hashPassword(password, auth::HashCost::minimal()), true, {"0001"}});
    else
        users->setPasswordHash("bench", auth::hashPassword(password, auth::HashCost::minimal()));
    appserver::ServerOptions options;
    options.port = 0;
    options.logCalls = false;
    options.signInsPerMinute = signInsPerMinute;
    options.access = std::make_shared<auth::Gate>(users);  // unknown logins cost a full hash
    appserver::Server server(options, db::openDatabase(url, options.workerThreads));
    testing::TestConnection signIn(server.port(), 30s);
    const auto answer =
        signIn.call("POST", "/session", R"({"user":"bench","password":")" + password + "\"}");
    const auto at = answer.body.find("\"token\":\"") + 9;
    const std::string token = answer.body.substr(at, answer.body.find('"', at) - at);
    std::string request = testing::TestConnection::request(
        "POST", "/VOR00220.rdmPlanilhaOcup", R"({"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]})");
    request.insert(request.find("\r\n") + 2, "Authorization: Bearer " + token + "\r\n");

    const Latency alone = measure(server.port(), request);
    Latency flooded;
    long signIns = 0;
    const auto start = Clock::now();
    {
        Flood flood(server.port());
        flooded = measure(server.port(), request);
        signIns = flood.answered;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-26s GetResp median %7.3f ms alone, %7.3f ms under the flood: ratio %6.2f;"
                " p95 %7.3f / %7.3f ms: ratio %6.2f  (%ld sign-ins answered, %.0f a second)\n",
                name, alone.median, flooded.median, flooded.median / alone.median, alone.p95, flooded.p95,
                flooded.p95 / alone.p95, signIns, signIns / seconds);
    server.stop();
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / ("vor-signin-flood-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string url = "sqlite:" + (dir / "demo.db").string();
    db::fillDemoData(url, db::DemoOptions{7, 2000});
    std::printf("A signed-in user's GetResp, one every %lld ms for %lld s, while %d connections flood POST /session\n",
                static_cast<long long>(kPause.count()), static_cast<long long>(kRun.count()), kAttackers);
    run(url, "defaults (rate per address)", appserver::ServerOptions{}.signInsPerMinute);
    run(url, "no rate per address", 0);
    std::filesystem::remove_all(dir);
    return 0;
}
