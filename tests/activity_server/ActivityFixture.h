// What the activity object's tests share: a small database of known rows, users with and
// without the plan right in the same database, and a server instance with the real sign-in.
#pragma once

#include "appserver/Server.h"
#include "appserver/auth/Gate.h"
#include "appserver/auth/Secrets.h"
#include "appserver/db/DataLoader.h"
#include "appserver/db/UserStore.h"
#include "tests/appserver/TestClient.h"
#include "tests/appserver/db/Backends.h"
#include "wire/DateTime.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vor::activity_test {

using nlohmann::json;
using Rows = std::vector<std::map<std::string, std::string>>;

inline const std::string kPassword = "Senha-De-Teste-1";

inline double at(int year, int month, int day, int hour = 0, int minute = 0) {
    return wire::toOleDate({year, month, day, hour, minute, 0, 0});
}

// Branch 0001: OP1 Ana Lima and OP2 Bruno Costa responsible, NR not responsible; B2 is
// responsible in 0002. Task 100 of 0001 (client Padaria Sol of Campinas, work item Implantação
// of project ERP) has three activities of OP1 on Monday 11 March 2024:
//   1 Visita 08:00-10:00 P,  2 Visita 10:00-12:00 A,  3 Treinamento 09:00-09:30 C.
// Users: ana and bia plan 0001 (ana reads 0002 too), rui only reads 0001.
inline void loadActivityFixture(const std::string& url) {
    using namespace db;
    {
        auto l = openLoader(url);
        l->add(BranchRow{"0001", "Matriz"});
        l->add(BranchRow{"0002", "Filial"});
        l->add(OperatorRow{"OP1", "Ana Lima", "0001", true, {}, {}, {}});
        l->add(OperatorRow{"OP2", "Bruno Costa", "0001", true, {}, {}, {}});
        l->add(OperatorRow{"NR", "Nuno Reis", "0001", false, {}, {}, {}});
        l->add(OperatorRow{"B2", "Beatriz Souza", "0002", true, {}, {}, {}});
        l->add(CityRow{3509502, "Campinas", "SP"});
        l->add(ClientRow{"C1", "Padaria Sol", {}, 3509502});
        l->add(ProjectRow{"P1", "ERP", "C1"});
        l->add(WorkItemRow{"W1", "Implantação", "P1"});
        l->add(ProcessRow{"VIS", "Visita"});
        l->add(ProcessRow{"TRE", "Treinamento"});
        l->add(TaskRow{"0001", 100, "Contrato 7", "W1", "C1", {}, "F9"});
        l->add(TaskRow{"0002", 100, "Outra filial", {}, {}, {}, {}});
        l->add(ActivityRow{"0001", 100, 1, "VIS", "OP1", 'P', at(2024, 3, 11, 8), at(2024, 3, 11, 10), {}, {}});
        l->add(ActivityRow{"0001", 100, 2, "VIS", "OP1", 'A', at(2024, 3, 11, 10), at(2024, 3, 11, 12), {}, {}});
        l->add(ActivityRow{"0001", 100, 3, "TRE", "OP1", 'C', at(2024, 3, 11, 9), at(2024, 3, 11, 9, 30),
                           at(2024, 3, 11, 9, 30), {}});
        l->add(ActivityRow{"0002", 100, 1, "VIS", "B2", 'P', at(2024, 3, 11, 8), at(2024, 3, 11, 9), {}, {}});
        l->commit();
    }
    auto users = openUserStore(url, 1);
    const std::string hash = auth::hashPassword(kPassword, auth::HashCost::minimal());
    users->addUser({"ana", hash, true, {"0001", "0002"}, {"0001"}});
    users->addUser({"bia", hash, true, {"0001"}, {"0001"}});
    users->addUser({"rui", hash, true, {"0001"}, {}});
}

inline std::string status(const json& answer) { return answer.at("result").at("status").get<std::string>(); }

// The rows of an ok answer, each field's value as text (numbers without a needless ".0").
inline Rows rowsOf(const json& answer) {
    Rows out;
    const json& packet = answer.at("result").at("packet");
    const json& fields = packet.at("fields");
    for (const json& row : packet.at("rows")) {
        std::map<std::string, std::string> r;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const json& v = row.at(i);
            std::string text;
            if (v.is_string()) text = v.get<std::string>();
            else if (v.is_number_integer()) text = std::to_string(v.get<long long>());
            else if (v.is_number()) {
                const double d = v.get<double>();
                text = d == static_cast<double>(static_cast<long long>(d)) ? std::to_string(static_cast<long long>(d))
                                                                          : json(d).dump();
            }
            r[fields.at(i).at("name").get<std::string>()] = text;
        }
        out.push_back(std::move(r));
    }
    return out;
}

// One server instance over url with its own access check; several may serve one database.
class Instance {
public:
    // configure: what a test changes of the options before the server starts.
    explicit Instance(const std::string& url, int workers = 2,
                      const std::function<void(appserver::ServerOptions&)>& configure = {}) {
        auth::GateOptions gate;
        gate.cost = auth::HashCost::minimal();
        m_gate = std::make_shared<auth::Gate>(db::openUserStore(url, 2), gate);
        appserver::ServerOptions options;
        options.port = 0;
        options.ioThreads = 1;
        options.workerThreads = workers;
        options.logCalls = false;
        options.access = m_gate;
        if (configure) configure(options);
        m_server = std::make_unique<appserver::Server>(options, std::shared_ptr<db::Database>(db::openDatabase(url, workers)));
    }
    [[nodiscard]] std::uint16_t port() const { return m_server->port(); }
    [[nodiscard]] appserver::Server& server() { return *m_server; }

    // Signs in with the fixture's password; the token, or "" when refused.
    std::string signIn(const std::string& user) {
        testing::TestConnection c(port());
        const json body = {{"user", user}, {"password", kPassword}};
        const auto a = post(c, "/session", body.dump(), "");
        return a.status == 200 ? json::parse(a.body).at("token").get<std::string>() : std::string();
    }
    // Calls method of the activity object with params (JSON values, comma-separated).
    json call(const std::string& token, const std::string& method, const std::string& params) {
        testing::TestConnection c(port());
        return json::parse(post(c, "/VOR02300.rdmAtividade",
                                R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"(","params":[)" + params + "]}",
                                token)
                               .body);
    }
    // SalvaAtividade of task 100 of branch 0001.
    json save(const std::string& token, const std::string& activity, double version, const std::string& process,
              const std::string& op, const std::string& situation, double start, double end, double concluded = 0) {
        return saveIn("100", token, activity, version, process, op, situation, start, end, concluded);
    }
    // The same for another task of branch 0001.
    json saveIn(const std::string& task, const std::string& token, const std::string& activity, double version,
                const std::string& process, const std::string& op, const std::string& situation, double start,
                double end, double concluded = 0) {
        const json params = json::array({"0001", task, activity, {{"type", "double"}, {"value", version}}, process, op,
                                          situation, {{"type", "datetime"}, {"value", start}},
                                          {{"type", "datetime"}, {"value", end}},
                                          {{"type", "datetime"}, {"value", concluded}}});
        std::string text = params.dump();
        return call(token, "SalvaAtividade", text.substr(1, text.size() - 2));
    }

private:
    static testing::HttpAnswer post(testing::TestConnection& c, const std::string& target, const std::string& body,
                                    const std::string& token) {
        std::string r = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
        if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        if (!c.send(r)) throw std::runtime_error("the server closed the connection");
        auto answer = c.read();
        if (!answer) throw std::runtime_error("no answer");
        return *answer;
    }

    std::shared_ptr<auth::Gate> m_gate;
    std::unique_ptr<appserver::Server> m_server;
};

}  // namespace vor::activity_test
