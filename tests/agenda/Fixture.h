// A small branch whose agenda a planner reads at a glance, on a real application server
// in-process on a loopback port. The server's clock stands at Monday 11 March 2024, 10:00.
//   Ana Lima (000101): task 1 "Contrato 7" for Padaria Estrela: pending 09:00-10:30 (#1) and
//     in progress 10:00-12:00 (#2), overlapping; concluded 14:00-16:00 (#3); halted from Tuesday
//     16:00 to Wednesday 11:00 (#4, over midnight); on Sunday 17 March 08:00-09:00 (#5, next week);
//   Bruno Sá (000102): task 2 for the prospect Loja Nova: pending 13:00-13:30 (#1).
// Two users share it: the screen's ("teste", plan right for 0001 unless a test takes it away)
// and "bia", another planner who saves straight into the database.
#pragma once

#include "appserver/Access.h"
#include "appserver/Server.h"
#include "appserver/db/ActivityStore.h"
#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "common/ForwardingDatabase.h"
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

// Lets every request through as the planner "teste" of branch 0001, with or without the plan
// right, so a test can take the right away on the server side alone.
class PlannerAccess final : public appserver::Access {
public:
    std::optional<appserver::HttpReply> screen(const appserver::RequestHead&) override { return std::nullopt; }
    appserver::CallerPtr recall(const appserver::RequestHead&) override { return caller(); }
    std::variant<appserver::CallerPtr, appserver::HttpReply> identify(const appserver::RequestHead&) override {
        return caller();
    }
    std::optional<std::string> refuseCall(const appserver::Caller&, const wire::MethodSpec*, const wire::Request&) override {
        return std::nullopt;
    }
    appserver::HttpReply signIn(const appserver::RequestHead&, std::string_view) override { return {404, "{}", {}}; }
    void setPlan(bool plan) {
        std::lock_guard lock(m_mutex);
        m_caller = std::make_shared<const appserver::Caller>(appserver::Caller{
            "teste", {"0001"}, plan ? std::vector<std::string>{"0001"} : std::vector<std::string>{}});
    }

private:
    appserver::CallerPtr caller() {
        std::lock_guard lock(m_mutex);
        return m_caller;
    }
    std::mutex m_mutex;
    appserver::CallerPtr m_caller = std::make_shared<const appserver::Caller>(
        appserver::Caller{"teste", {"0001"}, {"0001"}});
};

class AgendaServer {
public:
    AgendaServer() {
        m_url = "sqlite:" + m_dir.filePath(QStringLiteral("agenda.db")).toStdString();
        fill();
        m_database = std::make_shared<AgendaClock>(std::shared_ptr<db::Database>(db::openDatabase(m_url, 2)));
        appserver::ServerOptions options;
        options.access = m_access;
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
    [[nodiscard]] PlannerAccess& access() { return *m_access; }

    // The activity as stored now: its planned start and end, and its version.
    struct Stored {
        double start = 0, end = 0, version = 0;
    };
    [[nodiscard]] Stored stored(const char* task, const char* number) {
        const wire::Packet row = m_database->activities()->atividadeTarefa("0001", task, number);
        const auto at = [&](const char* field) { return row.number(0, static_cast<std::size_t>(row.fieldIndex(field))); };
        return {at("DTINPATIVTAR"), at("DTFIPATIVTAR"), at("NRVERSAO")};
    }
    // Another planner, "bia", saves new times for the activity, the rest as stored.
    void otherPlannerMoves(const char* task, const char* number, double start, double end) {
        const wire::Packet row = m_database->activities()->atividadeTarefa("0001", task, number);
        const auto text = [&](const char* field) {
            return std::string(row.text(0, static_cast<std::size_t>(row.fieldIndex(field))));
        };
        const auto column = [&](const char* field) { return static_cast<std::size_t>(row.fieldIndex(field)); };
        db::ActivityChange change;
        change.branch = "0001";
        change.task = task;
        change.activity = number;
        change.version = row.number(0, column("NRVERSAO"));
        change.process = text("CDPROCESSO");
        change.responsible = text("CDOPERRESP");
        change.situation = text("IDSITATIVTAR");
        change.plannedStart = start;
        change.plannedEnd = end;
        change.concluded = row.isNull(0, column("DTCONATIVTAR")) ? 0 : row.number(0, column("DTCONATIVTAR"));
        (void)m_database->activities()->salva(change, "bia");
    }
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
    std::shared_ptr<PlannerAccess> m_access = std::make_shared<PlannerAccess>();
    std::unique_ptr<appserver::Server> m_server;
    std::mutex m_mutex;
    std::vector<wire::Request> m_calls;
};

}  // namespace vor::test
