/*
 * Carries change events to the hubs, either directly within one process or through PostgreSQL
 * notifications that reach every listening instance. The PostgreSQL publisher only sends: its
 * events enter a hub, its own instance's included, when a PostgresListener receives and decodes
 * them. The listener runs all its connection work on one thread's io_context, cycling through
 * attempt, watch and, after a failure, drop and later. That single thread is why its connection
 * state needs no mutex, while the publisher guards its connection with one.
 */
#include "PostgresListener.h"
#include "Publisher.h"

#include <utility>  // Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <libpq-fe.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vor::appserver::feed {

namespace net = boost::asio;

namespace {

// libpq's messages end in a newline and may span several lines: "a\nb\n" becomes "a b", which fits
// one log line.
std::string oneLine(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Opens a connection that notices a database gone silent (TCP keep-alives) rather than waiting
// on it for ever. Null, with why set, when it cannot.
PGconn* connect(const std::string& conninfo, std::string& why) {
    // dbname comes last and is expanded as a connection string (the final argument 1), so a
    // setting given in conninfo overrides the same one here. With these values, a silent peer is
    // given up after about 10 + 3 * 5 = 25 seconds.
    const char* keys[] = {"connect_timeout", "application_name", "client_encoding", "keepalives", "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "dbname", nullptr};
    const char* values[] = {"5", "vorserver-feed", "UTF8", "1", "10", "5", "3", conninfo.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish. A failed
        // connection still has to be freed.
        why = conn ? oneLine(PQerrorMessage(conn)) : "out of memory";
        if (conn) PQfinish(conn);
        return nullptr;
    }
    return conn;
}

// Replaces libpq's default processor, which prints server notices to stderr.
void ignoreNotice(void*, const char*) {}

class LocalPublisher final : public Publisher {
public:
    explicit LocalPublisher(std::shared_ptr<FeedHub> hub) : m_hub(std::move(hub)) {}
    void publish(const wire::ChangeEvent& event) noexcept override {
        try {
            m_hub->publish(event);
        } catch (...) {
            // An event that cannot be written (a date not finite) reaches nobody; the change stands.
        }
    }

private:
    std::shared_ptr<FeedHub> m_hub;
};

// Opens its connection at the first publish and keeps it for later ones. The mutex lets one thread
// at a time use it, so a caller may wait while another reconnects. Failures are logged, not
// thrown, as the change itself has already been committed.
class PostgresPublisher final : public Publisher {
public:
    PostgresPublisher(std::string conninfo, FeedLog log) : m_conninfo(std::move(conninfo)), m_log(std::move(log)) {}
    ~PostgresPublisher() override {
        if (m_conn) PQfinish(m_conn);
    }
    void publish(const wire::ChangeEvent& event) noexcept override {
        std::string payload;
        try {
            payload = wire::encodeChangeEvent(event);
        } catch (const std::exception& e) {
            return log(std::string("change not announced: ") + e.what());
        }
        std::lock_guard lock(m_mutex);
        // A connection that broke since the last change shows only when used: one fresh try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // On the second pass this replaces the connection that the first one found broken.
            if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
                if (m_conn) PQfinish(m_conn);
                std::string why;
                m_conn = connect(m_conninfo, why);
                if (!m_conn) return log("change not announced, database unavailable: " + why);
                PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
            }
            // Channel and payload go as bound parameters, so the JSON needs no quoting.
            const char* params[] = {kChannel, payload.c_str()};
            PGresult* r = PQexecParams(m_conn, "SELECT pg_notify($1, $2)", 2, nullptr, params, nullptr, nullptr, 0);
            const bool ok = r && PQresultStatus(r) == PGRES_TUPLES_OK;
            if (r) PQclear(r);
            if (ok) return;
            // A connection still in order means the server refused the statement itself, and a new
            // connection would not help.
            if (PQstatus(m_conn) == CONNECTION_OK) return log("change not announced: " + oneLine(PQerrorMessage(m_conn)));
        }
        log("change not announced: the database connection broke");
    }

private:
    void log(const std::string& line) const noexcept {
        if (!m_log) return;
        try {
            m_log(line);
        } catch (...) {
        }
    }
    std::string m_conninfo;
    FeedLog m_log;
    std::mutex m_mutex;
    PGconn* m_conn = nullptr;
};

}  // namespace

PublisherPtr localPublisher(std::shared_ptr<FeedHub> hub) { return std::make_shared<LocalPublisher>(std::move(hub)); }

PublisherPtr postgresPublisher(std::string conninfo, FeedLog log) {
    return std::make_shared<PostgresPublisher>(std::move(conninfo), std::move(log));
}

struct PostgresListener::Impl {
    // wait reads this->options because the parameter of that name has been moved from by then.
    // This relies on options being declared before wait, just as io must precede the timer and
    // socket built on it.
    Impl(std::string conninfo, std::shared_ptr<FeedHub> hub, ListenerOptions options)
        : conninfo(std::move(conninfo)), hub(std::move(hub)), options(std::move(options)), retry(io), wait(this->options.firstRetry) {}

    std::string conninfo;
    std::shared_ptr<FeedHub> hub;
    ListenerOptions options;
    net::io_context io;
    net::steady_timer retry;
    std::optional<net::posix::stream_descriptor> socket;
    PGconn* conn = nullptr;
    std::chrono::milliseconds wait;
    std::atomic<bool> isListening{false};
    std::atomic<int> connectCount{0};
    bool lost = false;  // listened before and broke since: streams may have missed changes
    std::thread thread;

    void log(const std::string& line) const {
        if (options.log) options.log(line);
    }

    // Returns to the unconnected state from any point, also when socket or conn was never set. The
    // descriptor is released from asio before PQfinish closes it.
    void drop() {
        isListening = false;
        if (socket) {
            // libpq owns the descriptor: asio must not close it as well.
            socket->cancel();
            (void)socket->release();
            socket.reset();
        }
        if (conn) PQfinish(conn);
        conn = nullptr;
    }

    // Schedules the next attempt and doubles the wait up to maxRetry: a first wait of 1 s with a
    // limit of 5 s gives 1, 2, 4, 5, 5. A successful LISTEN sets it back to firstRetry.
    void later() {
        retry.expires_after(wait);
        wait = std::min(wait * 2, options.maxRetry);
        retry.async_wait([this](const boost::system::error_code& ec) {
            if (!ec) attempt();
        });
    }

    void attempt() {
        std::string why;
        conn = connect(conninfo, why);
        if (!conn) {
            log("change feed: database unavailable, trying again: " + why);
            return later();
        }
        PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
        // LISTEN takes no bound parameters, so the name is joined in unquoted. PostgreSQL folds it
        // to lower case but pg_notify does not, so kChannel must be a plain lower-case identifier
        // for the two to meet.
        const std::string listen = std::string("LISTEN ") + kChannel;
        PGresult* r = PQexec(conn, listen.c_str());
        const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
        if (r) PQclear(r);
        if (!ok || PQsetnonblocking(conn, 1) != 0) {
            log("change feed: LISTEN failed, trying again: " + oneLine(PQerrorMessage(conn)));
            drop();
            return later();
        }
        const int fd = PQsocket(conn);
        socket.emplace(io, fd);
        isListening = true;
        ++connectCount;
        wait = options.firstRetry;
        // Skipped on the first connection, when nothing was missed. Streams are ended only once
        // LISTEN holds, so changes committed while desktops fetch again are notified.
        if (lost) {
            log("change feed: listening again; desktops fetch again");
            hub->endAll();
        }
        lost = true;
        watch();
    }

    // Each async_wait reports once, so the handler calls watch again after draining the
    // notifications.
    void watch() {
        socket->async_wait(net::posix::stream_descriptor::wait_read, [this](const boost::system::error_code& ec) {
            // drop cancels the wait, but a completion already queued can still arrive without an
            // error; the null conn catches that one.
            if (ec == net::error::operation_aborted || !conn) return;
            // PQconsumeInput has to read the socket first, because PQnotifies only returns what is
            // already buffered.
            if (ec || PQconsumeInput(conn) == 0) {
                log("change feed: database connection lost: " + (ec ? ec.message() : oneLine(PQerrorMessage(conn))));
                drop();
                return later();
            }
            while (PGnotify* n = PQnotifies(conn)) {
                if (auto event = wire::decodeChangeEvent(n->extra ? n->extra : "")) hub->publish(*event);
                else log("change feed: a notification that is no change event was ignored");
                // Every notification is allocated by libpq and must be freed by the caller.
                PQfreemem(n);
            }
            watch();
        });
    }
};

PostgresListener::PostgresListener(std::string conninfo, std::shared_ptr<FeedHub> hub, ListenerOptions options)
    : m_impl(std::make_unique<Impl>(std::move(conninfo), std::move(hub), std::move(options))) {
    Impl* impl = m_impl.get();
    // Posted before the thread starts, so the first connection is made on that thread and the
    // constructor does not wait for the database.
    net::post(impl->io, [impl] { impl->attempt(); });
    impl->thread = std::thread([impl] {
        // Keeps run from returning at a moment when no timer or socket wait is pending.
        auto guard = net::make_work_guard(impl->io);
        impl->io.run();
    });
}

PostgresListener::~PostgresListener() { stop(); }

// The clean-up is posted so that it runs on the thread that owns the connection; it may have to
// wait for a connection attempt in progress. After the join the thread is no longer joinable, so a
// later call, such as the destructor's, returns at once.
void PostgresListener::stop() {
    if (!m_impl->thread.joinable()) return;
    Impl* impl = m_impl.get();
    net::post(impl->io, [impl] {
        impl->retry.cancel();
        impl->drop();
        impl->io.stop();
    });
    impl->thread.join();
}

bool PostgresListener::listening() const noexcept { return m_impl->isListening; }
int PostgresListener::connects() const noexcept { return m_impl->connectCount; }

}  // namespace vor::appserver::feed
