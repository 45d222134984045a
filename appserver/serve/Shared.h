// What every connection needs from the server. Sessions hold it by shared_ptr because the last of
// them may be destroyed with the io_context, after the Server's own members are gone.
#pragma once

#include <cstdio>

#include "appserver/Log.h"
#include "appserver/Server.h"
#include "appserver/serve/AddressRate.h"
#include "appserver/serve/Admission.h"
#include "appserver/serve/Metrics.h"
#include "appserver/serve/Asio.h"
#include "appserver/serve/Scheduler.h"

#include <atomic>
#include <memory>
#include <string_view>

namespace vor::appserver::serve {

struct Shared {
    explicit Shared(ServerOptions o, std::shared_ptr<db::Database> db)
        : options(std::move(o)), database(std::move(db)),
          admission(options.maxConnections, options.maxConnectionsPerAddress, options.maxConnections),
          signInRate(options.signInsPerMinute, options.signInBurst) {
        limits.maxBodyBytes = options.maxBodyBytes;
        limits.maxDepth = options.maxDepth;
        inlineSlots = options.inlineCallThreads();
        feed::HubOptions hub;
        hub.maxSubscribers = options.maxSubscribers;
        hub.maxPerUser = options.maxSubscribersPerUser;
        hub.rights = options.feedRights;
        hub.keepAlive = options.feedKeepAlive;
        feed = std::make_shared<feed::FeedHub>(std::move(hub));
    }

    ServerOptions options;
    wire::Limits limits;
    std::shared_ptr<db::Database> database;
    net::thread_pool* workers = nullptr;  // owned by the server; joined before sessions go
    net::thread_pool* decoders = nullptr; // likewise: large bodies are decoded there
    net::thread_pool* access = nullptr;   // likewise: token lookups and health probes
    net::thread_pool* signIns = nullptr;  // likewise: password checks
    std::atomic<int> signInsUnderWay{0};  // running or waiting for a thread of signIns
    std::atomic<bool> stopping{false};
    // Health probes waiting for the database: one at a time, so a database that hangs holds one
    // worker, not all of them, however often the balancer asks.
    std::atomic<bool> probing{false};
    CallCosts costs;
    // io threads that may be running a call at once: all but one, so that however long such
    // calls take, a thread is left to serve every other connection.
    std::atomic<int> inlineSlots{0};
    Admission admission;
    Metrics metrics;
    AddressRate signInRate;  // sign-ins per client address
    // Stop's grace is over and the calls under way are being cancelled, so a call that starts
    // now is ended at once rather than left running past them.
    std::atomic<bool> cancellingCalls{false};
    std::unique_ptr<net::ssl::context> tls;  // set: every connection speaks TLS
    std::shared_ptr<feed::FeedHub> feed;      // the event streams of GET /events
};

// One log line; text is the server's own words, anything from a request escaped already.
inline void writeLine(const ServerOptions& options, std::string_view text, const std::vector<LogField>& fields = {}) {
    const std::string line = formatLine(text, options.logTimestamps, options.logJson, fields);
    if (!options.logSink) {
        // One write per line keeps lines of concurrent threads whole on an unbuffered stderr.
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    options.logSink(line);
}

}  // namespace vor::appserver::serve
