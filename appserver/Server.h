// The application server's network side: an asynchronous HTTP/1.1 server that serves the remote
// data module on one endpoint. Calls that need the database run on a worker pool of their own,
// so a slow query never holds up the io threads that read and write other connections; a call
// that has lately been quick runs on the io thread that read it, as long as another io thread
// is left free to serve the other connections.
#pragma once

#include "appserver/Methods.h"
#include "appserver/Access.h"
#include "appserver/db/Database.h"
#include "appserver/feed/FeedHub.h"
#include "wire/Rpc.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vor::appserver {

struct ServerOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 8220;     // 0: the system picks a free port; port() tells which
    int ioThreads = 2;             // threads that read, parse and write connections
    int workerThreads = 4;         // threads that run database calls (size the database pool alike)
    // The io threads that may run a quick call themselves: all but one, which always stays free
    // to read and answer the other connections.
    [[nodiscard]] int inlineCallThreads() const noexcept { return ioThreads - 1; }
    // Threads of their own for token lookups and the health probe, so that neither waits behind
    // data calls however long those take.
    int accessThreads = 2;
    // Password checks are slow on purpose (a large hash): they run on a small pool of their own,
    // with at most signInQueue more waiting; a sign-in over that is answered 503 with
    // Retry-After at once. One client address may start signInsPerMinute sign-ins a minute
    // (bursts of signInBurst); over that, 429 with Retry-After. 0: no rate. Sign-ins from
    // 127.0.0.1 and ::1, where a balancer on this machine connects from, are not rated.
    int signInThreads = 2;
    int signInQueue = 16;
    int signInsPerMinute = 30;
    int signInBurst = 10;
    std::size_t maxBodyBytes = 1u << 20;
    std::size_t maxHeaderBytes = 16u << 10;
    // At the cap, or at the cap of one address, the connection that has waited longest for a
    // request is closed to make room; only when none waits is a new one answered 503 and closed.
    int maxConnections = 512;
    int maxConnectionsPerAddress = 256;
    int maxDepth = 64;             // JSON nesting of a request
    // A request must arrive in full within readTimeout of the server starting to wait for it;
    // a connection that sends nothing in that time is closed, one that sent part of a request
    // gets 408 first. The same deadline ends idle keep-alive connections.
    std::chrono::milliseconds readTimeout{30'000};
    std::chrono::milliseconds writeTimeout{30'000};
    // A TLS handshake must end within this (and within readTimeout) of the connection's accept;
    // until then the connection counts as one that waits, so it may be closed to make room.
    std::chrono::milliseconds tlsHandshakeTimeout{5'000};
    // A call that needs the database is answered within this: one still waiting for a database
    // connection, or whose statement still runs, is cancelled (in the database too) and gets a
    // failed result naming the timeout.
    std::chrono::milliseconds callDeadline{10'000};
    // Codes that one selection of the filter methods may hold.
    std::size_t maxCodes = kDefaultMaxCodes;
    // GET /health answers 503 when the database has not answered its probe within this time.
    std::chrono::milliseconds healthTimeout{2'000};
    // How long stop() lets calls under way finish on their own; then they are cancelled and
    // answered with a failed result, and stop() returns within about a second more.
    std::chrono::milliseconds stopGrace{10'000};
    bool logCalls = true;          // one line per call (client, method, duration, rows, outcome)
    bool logTimestamps = true;     // an ISO 8601 time at the head of each line
    bool logJson = false;          // each line one JSON object, for log collectors
    int schemaVersion = 0;         // the database schema version, as GET /metrics names it
    // Addresses of the balancers in front: from these only, X-Real-IP or the last address of
    // X-Forwarded-For names the client in the log. From anyone else those headers are ignored,
    // for any client could send them.
    std::vector<std::string> trustedProxies;
    // Where log lines go, each with its newline; empty: stderr. Called from io and worker threads.
    std::function<void(const std::string& line)> logSink;
    // Called on the thread that runs the call (a worker or an io thread) with every request that
    // passed the checks, before the database is asked: lets tests see the arguments as the
    // server received them.
    std::function<void(const wire::Request&)> onCall;
    // Who may call (sign-in, bearer tokens, branch rights); required.
    std::shared_ptr<Access> access;
    // Both set: HTTPS only, with this certificate chain and private key (PEM files).
    std::string tlsCertFile, tlsKeyFile;
    // GET /events: the change feed's streams on this instance, at most, and of one user; over
    // them 503. Streams count here, not against maxConnections: a desktop holds one all day.
    std::size_t maxSubscribers = 10'000;
    std::size_t maxSubscribersPerUser = 8;
    // The users' rights now, asked about twice a second while streams are open, so that a
    // disabled user's stream ends and a branch taken away goes quiet; empty: never asked.
    feed::RightsNow feedRights;
    // The keep-alive comment's interval (tests shorten it).
    std::chrono::milliseconds feedKeepAlive{15'000};
};

class Server {
public:
    // Binds and listens at once and starts serving on its own threads. Throws
    // std::system_error when the address cannot be bound, std::invalid_argument for an address
    // that is no IP address, options out of range or no access check, std::runtime_error for a
    // certificate or key that cannot be loaded.
    Server(ServerOptions options, std::shared_ptr<db::Database> database);
    // Stops as stop() does.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The port the server listens on (the one picked when options asked for port 0).
    [[nodiscard]] std::uint16_t port() const noexcept;
    // Stops accepting, closes idle connections, lets calls under way finish and send their
    // answers (up to stopGrace), cancels those still running (their clients get a failed result),
    // then returns with every thread joined. Idempotent.
    void stop();
    // Connections open now, event streams apart (for tests and benchmarks).
    [[nodiscard]] int connectionCount() const noexcept;
    // The change feed's streams on this instance: what publishes a committed change hands it
    // here (directly on SQLite, through the database's notifications on PostgreSQL). stop()
    // closes it.
    [[nodiscard]] std::shared_ptr<feed::FeedHub> feed() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vor::appserver
