// A real application server in-process on a loopback port, over a fresh SQLite demo database in
// a temporary folder, for the screen tests. It records every call as the server received it
// and stops (joining its threads) when the object is destroyed.
#pragma once

#include "appserver/Server.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vor::test {

class AppServer {
public:
    // Puts a database of the test's own in front of the real one (to fail a method, fix a clock).
    using Wrap = std::function<std::shared_ptr<db::Database>(std::shared_ptr<db::Database>)>;

    // activities: size of the demo data; seed fixed so the rows are the same on every run.
    explicit AppServer(std::int64_t activities = 2000, const Wrap& wrap = {}) {
        m_url = "sqlite:" + m_dir.filePath(QStringLiteral("demo.db")).toStdString();
        db::fillDemoData(m_url, {20240310, activities});
        m_database = std::shared_ptr<db::Database>(db::openDatabase(m_url, 2));
        if (wrap) m_database = wrap(std::move(m_database));
        start();
    }
    ~AppServer() { stop(); }

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] db::Database& database() { return *m_database; }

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
    std::string m_url;
    std::shared_ptr<db::Database> m_database;
    std::unique_ptr<appserver::Server> m_server;
    int m_port = 0;
    std::mutex m_mutex;
    std::vector<wire::Request> m_calls;
};

}  // namespace vor::test
