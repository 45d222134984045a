// vorserver: the application server of the remote data module VOR00220.rdmPlanilhaOcup.
#include "Log.h"
#include "Operations.h"
#include "Server.h"
#include "Settings.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "appserver/db/OwnerOnly.h"
#include "appserver/db/Schema.h"
#include "appserver/db/UserStore.h"
#include "appserver/auth/Gate.h"
#include "appserver/auth/Listen.h"
#include "appserver/auth/UserCommand.h"
#include "appserver/activity/ActivityObject.h"
#include "appserver/feed/Announce.h"
#include "appserver/feed/PostgresListener.h"
#include "appserver/feed/Publisher.h"
#include "wire/Redact.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <malloc.h>
#include <pthread.h>
#include <string>
#include <unordered_map>
#include <optional>

namespace {

// The SQLite file of a sqlite: URL, or empty for another database.
std::string sqlitePath(const std::string& url) { return url.rfind("sqlite:", 0) == 0 ? url.substr(7) : std::string(); }

// A database failure as the operator needs it: what failed, and the database's own words why.
std::string describe(const vor::db::DatabaseError& e) {
    return e.detail().empty() ? std::string(e.what()) : std::string(e.what()) + ": " + e.detail();
}

}  // namespace

namespace {
// Sign-in and the checks of every call, over the users in the server's own database.
std::shared_ptr<vor::appserver::Access> openGate(const vor::appserver::Settings& settings) {
    // A connection for each thread that may ask the store, so token lookups and sign-ins never
    // wait for one another's connections.
    std::shared_ptr<vor::db::UserStore> users = vor::db::openUserStore(
        settings.databaseUrl, settings.server.accessThreads + settings.server.signInThreads);
    // Whether there are users is only worth saying when the database answers; one that is
    // down says so at the first sign-in.
    bool none = false;
    try {
        none = users->users().empty();
    } catch (const vor::db::DatabaseError&) {
    }
    if (none)
        vor::appserver::logLine("no users yet, so nobody can sign in; add one with: "
                                "vorserver user add LOGIN --branches 0001 --password-stdin",
                                settings.server.logTimestamps);
    vor::auth::GateOptions options;
    options.sessionLifetime = settings.sessionLifetime;
    options.minPasswordLength = settings.minPasswordLength;
    // The gate's lines carry logins as typed: escaped like anything else from a request.
    if (settings.server.logCalls) {
        const bool stamps = settings.server.logTimestamps;
        options.log = [stamps](const std::string& line) { vor::appserver::logLine(vor::appserver::escapeForLog(line), stamps); };
    }
    return std::make_shared<vor::auth::Gate>(std::move(users), std::move(options));
}
}  // namespace

namespace {
bool isPostgres(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// Enabled users and their branches as the store says now: the change feed asks it twice a
// second while streams are open, one query whatever the number of streams.
vor::appserver::feed::RightsNow feedRights(std::shared_ptr<vor::db::UserStore> users) {
    return [users = std::move(users)]() -> std::optional<std::unordered_map<std::string, std::vector<std::string>>> {
        try {
            std::unordered_map<std::string, std::vector<std::string>> rights;
            for (const vor::db::UserRow& u : users->users())
                if (u.enabled) rights.emplace(u.login, u.branches);
            return rights;
        } catch (const std::exception&) {
            return std::nullopt;  // the database is away: the streams stay as they are
        }
    };
}
}  // namespace

int main(int argc, char** argv) {
    using namespace vor;
    // Request bodies of up to a megabyte come and go on every thread. glibc would raise its
    // threshold for mapping large blocks after the first is freed and then carve them from the
    // threads' heaps, which keep the freed space: a few clients sending large bodies would leave
    // the server that much larger for good. A fixed threshold keeps such blocks mapped, returned
    // to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // vorserver user ...: managing users is a command of its own, before any server setting.
    if (const auto status = auth::runUserCommand(std::vector<std::string>(argv + 1, argv + argc),
                                                 [](const char* name) { return std::getenv(name); }, stdin, stdout,
                                                 stderr))
        return *status;
    // Administrator commands run instead of the server and leave its flags alone.
    if (const std::vector<std::string> args(argv + 1, argv + argc); appserver::isOperation(args))
        return appserver::runOperation(args, [](const char* name) { return std::getenv(name); });
    appserver::Settings settings;
    try {
        settings = appserver::parseSettings(std::vector<std::string>(argv + 1, argv + argc),
                                            [](const char* name) { return std::getenv(name); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorserver: %s\n%s", e.what(), appserver::usage().c_str());
        return 2;
    }
    if (settings.version) {
        std::printf("vorserver %s (database schema version %d)\n", VOR_VERSION, db::schemaVersion());
        return 0;
    }
    if (settings.help) {
        std::fputs(appserver::usage().c_str(), stdout);
        std::fputs(appserver::operationsUsage().c_str(), stdout);
        return 0;
    }
    if (settings.server.tlsCertFile.empty() != settings.server.tlsKeyFile.empty()) {
        std::fprintf(stderr, "vorserver: --tls-cert and --tls-key go together\n");
        return 2;
    }
    if (const auto refusal = auth::refuseCleartextListen(settings.server.address, !settings.server.tlsCertFile.empty()); refusal && !settings.demoData) {
        std::fprintf(stderr, "vorserver: %s\n", refusal->c_str());
        return 2;
    }

    const bool stamps = settings.server.logTimestamps;
    appserver::setJsonLogs(settings.server.logJson);
    const std::string shownUrl = wire::redactUrl(settings.databaseUrl);
    try {
        const db::DemoOptions demo{settings.seed, settings.activities};
        if (settings.demoData) {
            db::fillDemoData(settings.databaseUrl, demo);
            appserver::logLine("demo data written to " + appserver::escapeForLog(shownUrl), stamps);
            return 0;
        }
        // Demo rows go only into the default demo file, made on first run. A database that was
        // named is served as it is: a mistyped path must not turn into a demo database that
        // looks real, and an empty PostgreSQL database may be a real one still being set up.
        const std::string path = sqlitePath(settings.databaseUrl);
        if (!path.empty() && settings.databaseGiven && path != ":memory:" && !std::filesystem::exists(path)) {
            appserver::logLine("no database file " + appserver::escapeForLog(path) +
                                   "; to create one with demo data: vorserver --db " +
                                   appserver::escapeForLog(settings.databaseUrl) + " --demo-data",
                               stamps);
            return 1;
        }
        if (!path.empty() && !settings.databaseGiven && !db::databaseHasData(settings.databaseUrl)) {
            appserver::logLine("filling " + appserver::escapeForLog(shownUrl) + " with demo data", stamps);
            db::fillDemoData(settings.databaseUrl, demo);
        }

        // A copy made with another tool (sqlite3 .backup) keeps the mode it was made with: the
        // server's data, sessions and password hashes would be open to every local user.
        if (!path.empty())
            for (const std::string& file : db::readableByOthers(path))
                appserver::logLine("warning: " + appserver::escapeForLog(file) +
                                       " can be read by other users of this machine; make it the server user's alone"
                                       " (chmod 600)",
                                   stamps);

        // Block the stop signals in every thread (threads inherit the mask) and take them here.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        // A connection for every thread that may run a call at once: the workers, and on SQLite
        // also the io threads that run quick calls themselves, which would
        // otherwise wait for a worker's connection with their other connections unserved. On
        // PostgreSQL the workers alone, the count that the connection budget is planned with.
        const int poolSize = settings.server.workerThreads + (path.empty() ? 0 : settings.server.inlineCallThreads());
        std::shared_ptr<db::Database> database = db::openDatabase(settings.databaseUrl, poolSize);
        if (const std::string why = database->unreachableAtStart(); !why.empty())
            appserver::logLine(appserver::escapeForLog(shownUrl) + ": database unavailable (" + appserver::escapeForLog(why) +
                                   "); serving anyway, calls fail until it answers",
                               stamps);
        settings.server.access = openGate(settings);
        settings.server.schemaVersion = db::schemaVersion();
        settings.server.feedRights = feedRights(db::openUserStore(settings.databaseUrl, 1));
        appserver::Server server(settings.server, database);
        // A committed save is announced: on PostgreSQL to every instance through the database
        // (this one hears it back like the others), on SQLite straight to this instance's streams.
        const appserver::feed::FeedLog feedLog = [stamps](const std::string& line) {
            appserver::logLine(appserver::escapeForLog(line), stamps);
        };
        std::unique_ptr<appserver::feed::PostgresListener> listener;
        appserver::feed::PublisherPtr publisher;
        if (isPostgres(settings.databaseUrl)) {
            appserver::feed::ListenerOptions listen;
            listen.log = feedLog;
            listener = std::make_unique<appserver::feed::PostgresListener>(settings.databaseUrl, server.feed(), listen);
            publisher = appserver::feed::postgresPublisher(settings.databaseUrl, feedLog);
        } else {
            publisher = appserver::feed::localPublisher(server.feed());
        }
        appserver::activity::setSavedListener([publisher](const db::SavedActivity& saved) {
            for (const wire::ChangeEvent& event : appserver::feed::changeEvents(saved)) publisher->publish(event);
        });
        appserver::logLine("serving VOR00220.rdmPlanilhaOcup on " + settings.server.address + ":" +
                               std::to_string(server.port()) + " (" + std::to_string(settings.server.ioThreads) +
                               " io threads, " + std::to_string(settings.server.workerThreads) + " workers)" +
                               (settings.server.tlsCertFile.empty() ? "" : ", HTTPS only"),
                           stamps);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        appserver::logLine(std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + ", finishing calls under way", stamps);
        appserver::activity::setSavedListener({});
        server.stop();
        if (listener) listener->stop();
        appserver::logLine("stopped", stamps);
        return 0;
    } catch (const db::DatabaseError& e) {
        appserver::logLine(appserver::escapeForLog(shownUrl) + ": " + appserver::escapeForLog(describe(e)), stamps);
        return 1;
    } catch (const std::exception& e) {
        appserver::logLine(appserver::escapeForLog(e.what()), stamps);
        return 1;
    }
}
