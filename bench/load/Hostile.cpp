/*
 * Drives client threads that each cycle through six kinds of misbehaving call to the server on
 * 127.0.0.1. The constructor builds the two big requests and starts the threads. Each thread in
 * run() takes one kind per turn: it opens a connection with connectFrom(), sends with sendAll(),
 * then either closes at once or first reads a piece of the answer with drain(). Idle connections
 * wait in a queue local to their thread, and the counters that all threads update are atomic.
 */
#include "Hostile.h"

#include "Facts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>

namespace vor::load {
namespace {

using namespace std::chrono_literals;

constexpr int kIdlePerClient = 4;

// A blocking loopback connection from a given address; -1 when it cannot be made.
int connectFrom(const std::string& from, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Five seconds bound a blocked send or recv, so a silent server cannot hold a client, or the
    // join in stop(), for ever.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The local port stays 0: bind fixes only the source address and the kernel picks the port.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return;
        // without it SIGPIPE would end the whole driver.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads whatever the server answers until it closes or goes quiet; the content is not judged.
void drain(int fd) {
    char buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        // One answer is enough: a keep-alive server would leave the connection open.
        break;
    }
}

// The attacks come from a signed-in user: an unknown caller is refused before any of them
// costs the server anything.
std::string post(const std::string& body) {
    const std::string bearer = authorization().empty() ? std::string() : "Authorization: " + authorization() + "\r\n";
    return "POST /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + bearer +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
// Both arguments are pasted into the JSON unescaped, so params must already be encoded elements
// without the outer brackets, and method may carry JSON escapes of its own.
std::string call(const std::string& method, const std::string& params) {
    return post(R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"(","params":[)" + params + "]}");
}

// Built on the first call and then reused, with the Authorization header in force at that moment;
// a session set later does not reach it. The codes run from '100000' to '199999' in one string
// argument.
const std::string& hugeCodeList() {
    static const std::string request = [] {
        std::string codes;
        for (int i = 0; i < 100'000; ++i) codes += (i ? ",'" : "'") + std::to_string(100000 + i) + "'";
        return call("GetRespFiltroKal", R"("0001","T",")" + codes + R"(","T")");
    }();
    return request;
}

const std::string& largeBody() {
    static const std::string request = [] {
        std::string args = R"("0001")";
        for (int i = 0; i < 35'000; ++i) args += R"(,"0001")";
        return call("GetResp", args);
    }();
    return request;
}

}  // namespace

// Both big requests are built here, so no client thread spends its first turn building them.
HostileClients::HostileClients(std::uint16_t port, int count, std::string from) : m_port(port), m_from(std::move(from)) {
    (void)hugeCodeList();
    (void)largeBody();
    for (int i = 0; i < count; ++i) m_threads.emplace_back([this, i] { run(0x4057u + static_cast<unsigned>(i)); });
}

HostileClients::~HostileClients() { stop(); }

// The flag is looked at between turns, so the join waits for each client's current turn to end.
void HostileClients::stop() {
    m_stopping = true;
    for (auto& t : m_threads)
        if (t.joinable()) t.join();
}

const char* HostileClients::name(Kind kind) noexcept {
    switch (kind) {
        case HugeCodeList: return "100,000-code list, sent and dropped";
        case LargeBody: return "1 MB body of 35,000 arguments";
        case Abandoned: return "GetAtividade of a year, dropped at once";
        case ForgedLog: return "method name forging log lines";
        case NulText: return "NUL in a text argument";
        case IdleConnection: return "connection that sends nothing";
        case kKinds: break;
    }
    return "?";
}

void HostileClients::run(unsigned seed) {
    std::deque<int> idle;
    const std::string abandoned =
        call("GetAtividade", R"("0001","            ","P","A","I","C",{"type":"datetime","value":45000},{"type":"datetime","value":45400})");
    // The doubled backslashes leave JSON escapes in the body, so the line break and the escape
    // character appear only once the server decodes the method name.
    const std::string forged = call("GetResp\\nvorserver: GetResp 0.100 ms 2 rows ok\\u001b[2J", R"("0001")");
    const std::string nul = call("GetResp", R"("0001\u0000")");
    unsigned turn = seed;
    while (!m_stopping) {
        // Neighbouring seeds start one kind apart: 0x4057 is 16471, and 16471 % 6 = 1, so client 0
        // begins with LargeBody and client 1 with Abandoned.
        const auto kind = static_cast<Kind>(turn++ % kKinds);
        if (kind == IdleConnection) {
            // Keep a few connections that say nothing; the oldest is let go as a new one opens.
            if (const int fd = connectFrom(m_from, m_port); fd >= 0) {
                idle.push_back(fd);
                ++m_made[kind];
            }
            while (idle.size() > kIdlePerClient) {
                ::close(idle.front());
                idle.pop_front();
            }
            continue;
        }
        const int fd = connectFrom(m_from, m_port);
        if (fd < 0) {
            // The pause keeps refused connections from becoming a busy loop; turn has already
            // moved on, so the kind is skipped, not retried.
            std::this_thread::sleep_for(10ms);
            continue;
        }
        switch (kind) {
            case HugeCodeList: (void)sendAll(fd, hugeCodeList()); break;  // and gone
            case Abandoned: (void)sendAll(fd, abandoned); break;
            case LargeBody:
                if (sendAll(fd, largeBody())) drain(fd);
                break;
            case ForgedLog:
                if (sendAll(fd, forged)) drain(fd);
                break;
            case NulText:
                if (sendAll(fd, nul)) drain(fd);
                break;
            case IdleConnection:
            case kKinds: break;
        }
        // Counts the attempt even when sendAll failed part way.
        ++m_made[kind];
        ::close(fd);
    }
    for (const int fd : idle) ::close(fd);
}

}  // namespace vor::load
