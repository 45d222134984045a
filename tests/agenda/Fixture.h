// A small branch whose agenda a planner reads at a glance, on a real application server
// in-process on a loopback port. The server's clock stands at Monday 11 March 2024, 10:00.
//   Ana Lima (000101): task 1 "Contrato 7" for Padaria Estrela: pending 09:00-10:30 (#1) and
//     in progress 10:00-12:00 (#2), overlapping; concluded 14:00-16:00 (#3); halted from Tuesday
//     16:00 to Wednesday 11:00 (#4, over midnight); on Sunday 17 March 08:00-09:00 (#5, next week);
//   Bruno Sá (000102): task 2 for the prospect Loja Nova: pending 13:00-13:30 (#1).
#pragma once

#include "appserver/Server.h"
#include "common/ForwardingDatabase.h"
#include "common/OpenAccess.h"
#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "wire/DateTime.h"

#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vor::test {

inline double march(int day, int hour = 0, int minute = 0) {
    return wire::toOleDate({2024, 3, day, hour, minute, 0, 0});
}

class AgendaClock : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    wire::Packet horaServidor() override { return serverTime(march(11, 10)); }
};

class AgendaServer {
public:
    AgendaServer() {
        m_url = "sqlite:" + m_dir.filePath(QStringLiteral("agenda.db")).toStdString();
        fill();
        m_database = std::make_shared<AgendaClock>(std::shared_ptr<db::Database>(db::openDatabase(m_url, 2)));
        appserver::ServerOptions options;
        options.access = vor::testing::openAccess();
        options.port = 0;
        options.ioThreads = 1;
        options.workerThreads = 2;
        options.logCalls = false;
        options.onCall = [this](const wire::Request& r) {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(r);
        };
        m_server = std::make_unique<appserver::Server>(options, m_database);
    }
    ~AgendaServer() { m_server->stop(); }

    [[nodiscard]] int port() const { return m_server->port(); }
    [[nodiscard]] db::Database& database() { return *m_database; }
    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] std::size_t calls(const std::string& method) {
        std::lock_guard lock(m_mutex);
        std::size_t n = 0;
        for (const auto& c : m_calls) n += c.method == method;
        return n;
    }

private:
    void fill() {
        auto loader = db::openLoader(m_url);
        loader->add(db::BranchRow{"0001", "Matriz"});
        loader->add(db::OperatorRow{"000101", "Ana Lima", "0001", true, {}, {}, {}});
        loader->add(db::OperatorRow{"000102", "Bruno Sá", "0001", true, {}, {}, {}});
        loader->add(db::ProcessRow{"PR1", "Visita"});
        loader->add(db::ClientRow{"C1", "Padaria Estrela", {}});
        loader->add(db::ProspectRow{"P1", "Loja Nova", {}});
        db::TaskRow first{"0001", 1};
        first.reference = "Contrato 7";
        first.client = "C1";
        loader->add(first);
        db::TaskRow second{"0001", 2};
        second.prospect = "P1";
        loader->add(second);
        const auto activity = [&](std::int64_t task, std::int64_t number, const char* who, char situation, double start,
                                  double end) {
            db::ActivityRow row{"0001", task, number, "PR1", who, situation, start, end};
            if (situation == 'C') row.concluded = end;
            loader->add(row);
        };
        activity(1, 1, "000101", 'P', march(11, 9), march(11, 10, 30));
        activity(1, 2, "000101", 'A', march(11, 10), march(11, 12));
        activity(1, 3, "000101", 'C', march(11, 14), march(11, 16));
        activity(1, 4, "000101", 'I', march(12, 16), march(13, 11));
        activity(1, 5, "000101", 'P', march(17, 8), march(17, 9));
        activity(2, 1, "000102", 'P', march(11, 13), march(11, 13, 30));
        loader->commit();
    }

    QTemporaryDir m_dir;
    std::string m_url;
    std::shared_ptr<AgendaClock> m_database;
    std::unique_ptr<appserver::Server> m_server;
    std::mutex m_mutex;
    std::vector<wire::Request> m_calls;
};

}  // namespace vor::test
