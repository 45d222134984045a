// The one in-process server of the tests: a real application server on a loopback port, over a
// fresh SQLite database in a temporary folder (the demo data, or a fill of the test's own), with
// the real sign-in check and a test user signed in for the demo branches and 9999, one without
// operators (the recording host sends its token), or with every caller let through. The server's
// clock may be fixed (common/FixedClock.h). It records every call as the server received it and
// stops (joining its threads) when the object is destroyed.
#pragma once

#include "FixedClock.h"
#include "OpenAccess.h"
#include "TestSession.h"
#include "appserver/Server.h"
#include "appserver/auth/Gate.h"
#include "appserver/db/UserStore.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cassert>
#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vor::test {

class AppServer {
public:
    // Puts a database of the test's own in front of the real one (to fail a method, fix a clock).
    using Wrap = std::function<std::shared_ptr<db::Database>(std::shared_ptr<db::Database>)>;

    struct Options {
        // Fills the fresh database at url; empty: the demo data of `activities` rows, seed fixed
        // so the rows are the same on every run.
        std::function<void(const std::string& url)> fill;
        std::int64_t activities = 2000;
        // The server's SYSDATE, fixed (clock() then reaches the wrapper); nullopt: the real clock.
        std::optional<double> clockAt;
        Wrap wrap;
        // Every caller let through without signing in: for tests of a screen and its object,
        // not of who may call (tests/auth covers that).
        bool openAccess = false;
        // The server's deadline for a call; zero: the server's default.
        std::chrono::milliseconds callDeadline{0};
        // How long the sign-in check trusts a session it looked up (zero: it asks every call).
        std::chrono::milliseconds sessionRecheck = auth::GateOptions{}.recheck;
    };

    explicit AppServer(std::int64_t activities = 2000, const Wrap& wrap = {})
        : AppServer(Options{{}, activities, std::nullopt, wrap, false}) {}

    explicit AppServer(const Options& options) : m_callDeadline(options.callDeadline) {
        m_url = "sqlite:" + m_dir.filePath(QStringLiteral("server.db")).toStdString();
        if (options.fill)
            options.fill(m_url);
        else
            db::fillDemoData(m_url, {20240310, options.activities});
        m_database = std::shared_ptr<db::Database>(db::openDatabase(m_url, 2));
        if (options.clockAt) {
            m_clock = std::make_shared<FixedClock>(std::move(m_database), *options.clockAt);
            m_database = m_clock;
        }
        if (options.wrap) m_database = options.wrap(std::move(m_database));
        if (options.openAccess) {
            m_access = vor::testing::openAccess();
            start();
            return;
        }
        m_users = db::openUserStore(m_url, 1);
        auth::GateOptions gate;
        gate.cost = auth::HashCost::minimal();
        gate.recheck = options.sessionRecheck;
        m_gate = std::make_shared<auth::Gate>(m_users, gate);
        m_access = m_gate;
        m_users->addUser({kUser, auth::hashPassword(kPassword, gate.cost), true, {"0001", "0002", "0003", "9999"}});
        start();
        m_token = signIn(kUser, kPassword);
        testSessionToken() = m_token;
    }

    static constexpr const char* kUser = "teste";
    static constexpr const char* kPassword = "senha-de-teste";

    // Signs in through the server's own check; returns the token, empty when refused.
    [[nodiscard]] QString signIn(const std::string& user, const std::string& password) {
        if (!m_gate) return {};  // every caller is let through: there is nobody to sign in
        appserver::RequestHead head;
        head.contentType = "application/json";
        QJsonObject body{{"user", QString::fromStdString(user)}, {"password", QString::fromStdString(password)}};
        const auto answer = m_gate->signIn(head, QJsonDocument(body).toJson().toStdString());
        if (answer.status != 200) return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer.body)).object().value("token").toString();
    }
    [[nodiscard]] const QString& token() const { return m_token; }
    [[nodiscard]] db::UserStore& users() { return *m_users; }
    ~AppServer() { stop(); }

    [[nodiscard]] int port() const { return m_port; }
    // The change feed's streams of the running server: a test announces a change through it as
    // a save elsewhere would.
    [[nodiscard]] std::shared_ptr<appserver::feed::FeedHub> feed() const { return m_server->feed(); }
    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] db::Database& database() { return *m_database; }
    // The fixed clock in front of the database; only with Options::clockAt.
    [[nodiscard]] FixedClock& clock() {
        assert(m_clock);
        return *m_clock;
    }

    // Stops serving (calls then fail to connect) and starts again on the same port.
    void stop() {
        if (m_server) m_server->stop();
        m_server.reset();
    }
    void start() {
        if (m_server) return;
        appserver::ServerOptions options;
        options.port = static_cast<std::uint16_t>(m_port);
        options.ioThreads = 1;
        options.workerThreads = 2;
        options.logCalls = false;
        options.access = m_access;
        if (m_callDeadline.count() > 0) options.callDeadline = m_callDeadline;
        options.onCall = [this](const wire::Request& r) {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(r);
        };
        m_server = std::make_unique<appserver::Server>(options, m_database);
        m_port = m_server->port();
    }

    // The calls received so far, in order.
    [[nodiscard]] std::vector<wire::Request> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The calls of one method, in order.
    [[nodiscard]] std::vector<wire::Request> calls(const std::string& method) {
        std::vector<wire::Request> out;
        for (auto& c : calls())
            if (c.method == method) out.push_back(c);
        return out;
    }
    [[nodiscard]] std::vector<std::string> methods() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& c : m_calls) out.push_back(c.method);
        return out;
    }
    void clearCalls() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    QTemporaryDir m_dir;
    std::chrono::milliseconds m_callDeadline{0};
    std::string m_url;
    std::shared_ptr<db::Database> m_database;
    std::shared_ptr<db::UserStore> m_users;
    std::shared_ptr<auth::Gate> m_gate;
    std::shared_ptr<appserver::Access> m_access;
    std::shared_ptr<FixedClock> m_clock;
    QString m_token;
    std::unique_ptr<appserver::Server> m_server;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<wire::Request> m_calls;
};

}  // namespace vor::test
