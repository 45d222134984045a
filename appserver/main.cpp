// vorserver: the application server of the remote data module VOR00220.rdmPlanilhaOcup.
#include "Operations.h"
#include "Server.h"
#include "Settings.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "wire/Redact.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>

int main(int argc, char** argv) {
    using namespace vor;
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
    if (settings.help) {
        std::fputs(appserver::usage().c_str(), stdout);
        std::fputs(appserver::operationsUsage().c_str(), stdout);
        return 0;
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
        appserver::Server server(settings.server, database);
        std::fprintf(stderr, "vorserver: serving VOR00220.rdmPlanilhaOcup on %s:%u (%d io threads, %d workers)\n",
                     settings.server.address.c_str(), static_cast<unsigned>(server.port()), settings.server.ioThreads,
                     settings.server.workerThreads);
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
