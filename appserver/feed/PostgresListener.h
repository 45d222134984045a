// One instance's ear on the PostgreSQL database: a connection of its own that LISTENs on the
// feed's channel, watched by an io loop of its own (the connection's socket, never polled), that
// hands every change to the instance's streams. When the connection breaks it connects again by
// itself, waiting longer after each failure; once back it ends the streams, whose desktops then
// fetch again what they may have missed meanwhile.
#pragma once

#include "FeedHub.h"
#include "Publisher.h"

#include <chrono>
#include <memory>
#include <string>

namespace vor::appserver::feed {

struct ListenerOptions {
    std::chrono::milliseconds firstRetry{250};
    std::chrono::milliseconds maxRetry{5'000};
    FeedLog log;
};

class PostgresListener {
public:
    // Starts listening at once on a thread of its own; the first connection is made there, so
    // a database that is down delays nothing here.
    PostgresListener(std::string conninfo, std::shared_ptr<FeedHub> hub, ListenerOptions options = {});
    // Stops as stop() does.
    ~PostgresListener();
    PostgresListener(const PostgresListener&) = delete;
    PostgresListener& operator=(const PostgresListener&) = delete;

    // Closes the connection and joins the thread. Idempotent.
    void stop();
    // Whether the connection listens now (for tests and /health-like checks).
    [[nodiscard]] bool listening() const noexcept;
    // How many times it has connected and listened so far.
    [[nodiscard]] int connects() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vor::appserver::feed
