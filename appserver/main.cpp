// vorserver: the application server of the remote data module VOR00220.rdmPlanilhaOcup.
#include "Server.h"
#include "Settings.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "appserver/db/UserStore.h"
#include "appserver/auth/Gate.h"
#include "appserver/auth/Listen.h"
#include "appserver/auth/UserCommand.h"
#include "wire/Redact.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>

namespace {
// Sign-in and the checks of every call, over the users in the server's own database.
std::shared_ptr<vor::appserver::Access> openGate(const vor::appserver::Settings& settings) {
    std::shared_ptr<vor::db::UserStore> users = vor::db::openUserStore(settings.databaseUrl, 2);
    if (users->users().empty())
        std::fprintf(stderr, "vorserver: no users yet, so nobody can sign in; add one with\n"
                             "  vorserver user add LOGIN --branches 0001 --password-stdin\n");
    vor::auth::GateOptions options;
    options.sessionLifetime = settings.sessionLifetime;
    if (settings.server.logCalls) options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    return std::make_shared<vor::auth::Gate>(std::move(users), std::move(options));
}
}  // namespace

int main(int argc, char** argv) {
    using namespace vor;
    // vorserver user ...: managing users is a command of its own, before any server setting.
    if (const auto status = auth::runUserCommand(std::vector<std::string>(argv + 1, argv + argc),
                                                 [](const char* name) { return std::getenv(name); }, stdin, stdout,
                                                 stderr))
        return *status;
    appserver::Settings settings;
    try {
        settings = appserver::parseSettings(std::vector<std::string>(argv + 1, argv + argc),
                                            [](const char* name) { return std::getenv(name); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorserver: %s\n%s", e.what(), appserver::usage().c_str());
        return 2;
    }
    if (settings.help) {
        std::fputs(appserver::usage().c_str(), stdout);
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

    try {
        const db::DemoOptions demo{settings.seed, settings.activities};
        if (settings.demoData) {
            db::fillDemoData(settings.databaseUrl, demo);
            std::fprintf(stderr, "vorserver: demo data written to %s\n", wire::redactUrl(settings.databaseUrl).c_str());
            return 0;
        }
        // Only an SQLite file is filled on its own: an empty PostgreSQL database may be a real one
        // that is still being set up, and demo rows do not belong there uninvited.
        if (settings.databaseUrl.rfind("sqlite:", 0) == 0 && !db::databaseHasData(settings.databaseUrl)) {
            std::fprintf(stderr, "vorserver: filling %s with demo data\n", wire::redactUrl(settings.databaseUrl).c_str());
            db::fillDemoData(settings.databaseUrl, demo);
        }

        // Block the stop signals in every thread (threads inherit the mask) and take them here.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        std::shared_ptr<db::Database> database = db::openDatabase(settings.databaseUrl, settings.server.workerThreads);
        settings.server.access = openGate(settings);
        appserver::Server server(settings.server, database);
        std::fprintf(stderr, "vorserver: serving VOR00220.rdmPlanilhaOcup on %s:%u (%d io threads, %d workers)%s\n",
                     settings.server.address.c_str(), static_cast<unsigned>(server.port()), settings.server.ioThreads,
                     settings.server.workerThreads, settings.server.tlsCertFile.empty() ? "" : ", HTTPS only");
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::fprintf(stderr, "vorserver: %s, finishing calls under way\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
        server.stop();
        std::fprintf(stderr, "vorserver: stopped\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorserver: %s\n", e.what());
        return 1;
    }
}
