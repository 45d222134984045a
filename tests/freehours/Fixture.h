// A small branch whose week a planner can read at a glance, on a real application server
// in-process on a loopback port, for the free-hours tests. Monday 11 March 2024:
//   Ana Lima (000101, department D01): pending 09:00-10:30 and in progress 10:00-12:00 (they
//     overlap), concluded 14:00-16:00 (does not count), halted from Tuesday 16:00 to Wednesday
//     11:00 (over midnight);
//   Bruno Sá (000102, D01): pending 07:00-08:30 (before the working hours and into them),
//     13:00-13:30 and 13:30-15:00 (touching);
//   Carla Dias (000103, D02): nothing;
//   Davi Reis (000104, not responsible) and Eva Luz (000201, branch 0002) busy all day.
#pragma once

#include "appserver/Server.h"
#include "common/ForwardingDatabase.h"
#include "common/OpenAccess.h"
#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "wire/DateTime.h"

#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vor::test {

// The system's date-time of a day of March 2024 at an hour.
inline double march(int day, int hour = 0, int minute = 0) {
    return wire::toOleDate({2024, 3, day, hour, minute, 0, 0});
}

// The database with the server's clock fixed at Monday 11 March 2024, 10:00; the activity
// selection can be made to fail as a database that went away does.
class FixedClock : public ForwardingDatabase {
public:
    std::atomic<bool> failActivities{false};
    using ForwardingDatabase::ForwardingDatabase;
    wire::Packet horaServidor() override { return serverTime(march(11, 10)); }
    wire::Packet atividade(const std::string& b, const std::string& o, const db::Situations& s, double start,
                           double end) override {
        if (failActivities) throw db::DatabaseError("database unavailable");
        return ForwardingDatabase::atividade(b, o, s, start, end);
    }
};

class FreeHoursServer {
public:
    FreeHoursServer() {
        m_url = "sqlite:" + m_dir.filePath(QStringLiteral("branch.db")).toStdString();
        fill();
        m_database = std::make_shared<FixedClock>(std::shared_ptr<db::Database>(db::openDatabase(m_url, 2)));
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
    ~FreeHoursServer() { m_server->stop(); }

    [[nodiscard]] int port() const { return m_server->port(); }
    [[nodiscard]] FixedClock& database() { return *m_database; }
    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] std::vector<wire::Request> calls(const std::string& method) {
        std::lock_guard lock(m_mutex);
        std::vector<wire::Request> out;
        for (const auto& c : m_calls)
            if (c.method == method) out.push_back(c);
        return out;
    }
    void clearCalls() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    void fill() {
        auto loader = db::openLoader(m_url);
        loader->add(db::BranchRow{"0001", "Matriz"});
        loader->add(db::BranchRow{"0002", "Filial Sul"});
        loader->add(db::DepartmentRow{"D01", "Comercial"});
        loader->add(db::DepartmentRow{"D02", "Suporte"});
        loader->add(db::TeamRow{"E1", "Campo"});
        loader->add(db::JobTitleRow{"C1", "Consultor"});
        loader->add(db::OperatorRow{"000101", "Ana Lima", "0001", true, "D01", "E1", "C1"});
        loader->add(db::OperatorRow{"000102", "Bruno Sá", "0001", true, "D01", "E1", "C1"});
        loader->add(db::OperatorRow{"000103", "Carla Dias", "0001", true, "D02", "E1", "C1"});
        loader->add(db::OperatorRow{"000104", "Davi Reis", "0001", false, "D02", "E1", "C1"});
        loader->add(db::OperatorRow{"000201", "Eva Luz", "0002", true, "D02", "E1", "C1"});
        loader->add(db::ProcessRow{"PR1", "Visita"});
        loader->add(db::TaskRow{"0001", 1});
        loader->add(db::TaskRow{"0002", 1});
        int number = 0;
        const auto activity = [&](const char* branch, const char* who, char situation, double start, double end) {
            loader->add(db::ActivityRow{branch, 1, ++number, "PR1", who, situation, start, end});
        };
        activity("0001", "000101", 'P', march(11, 9), march(11, 10, 30));
        activity("0001", "000101", 'A', march(11, 10), march(11, 12));
        activity("0001", "000101", 'C', march(11, 14), march(11, 16));
        activity("0001", "000101", 'I', march(12, 16), march(13, 11));
        activity("0001", "000102", 'P', march(11, 7), march(11, 8, 30));
        activity("0001", "000102", 'P', march(11, 13), march(11, 13, 30));
        activity("0001", "000102", 'P', march(11, 13, 30), march(11, 15));
        activity("0001", "000104", 'P', march(11, 0), march(13, 23, 59));
        activity("0002", "000201", 'P', march(11, 0), march(13, 23, 59));
        loader->commit();
    }

    QTemporaryDir m_dir;
    std::string m_url;
    std::shared_ptr<FixedClock> m_database;
    std::unique_ptr<appserver::Server> m_server;
    std::mutex m_mutex;
    std::vector<wire::Request> m_calls;
};

}  // namespace vor::test
