// A throw-away PostgreSQL server for tests: a cluster in a temporary folder, listening on a free
// loopback port only, with a random password, removed when the object goes. Runs the server as
// the unprivileged postgres user when the tests run as root (initdb refuses root).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vor::testsupport {

// A temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    // Creates /tmp/<prefix>XXXXXX. Throws std::runtime_error when it cannot.
    explicit TempDir(const std::string& prefix = "vortest-");
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

// True when the PostgreSQL server programs (initdb, pg_ctl) are installed.
[[nodiscard]] bool postgresAvailable();

class PostgresServer {
public:
    // Creates the cluster, starts it and creates the database "vortest". Takes a second or two.
    // Throws std::runtime_error with the tail of the server's log when a step fails.
    PostgresServer();
    // The same with the cluster kept in keptFolder (created on first use, reused after), for
    // benchmarks whose data take minutes to make; stopping leaves the folder. Sized for data of
    // millions of rows rather than for a quick start.
    explicit PostgresServer(const std::filesystem::path& keptFolder);
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;
    // Stops the server at once and removes its folder.
    ~PostgresServer();

    // postgresql://... of the database "vortest".
    [[nodiscard]] const std::string& url() const noexcept { return m_url; }
    [[nodiscard]] int port() const noexcept { return m_port; }
    // Creates another empty database and returns its URL. Throws std::runtime_error.
    [[nodiscard]] std::string createDatabase(const std::string& name);
    // The URL of the database name, created first when it does not exist. Throws
    // std::runtime_error.
    [[nodiscard]] std::string ensureDatabase(const std::string& name);

    // Stops the server (fast shutdown: open connections are cut) and starts it again on the
    // same port, for tests of what clients do when the database goes away. Throw
    // std::runtime_error when pg_ctl fails.
    void stop();
    void start();
    void restart();
    [[nodiscard]] bool running() const noexcept { return m_running; }

private:
    void configureAndStart(const std::string& settings);
    void run(const std::string& what, const std::vector<std::string>& args) const;
    void exec(const std::string& database, const std::string& sql) const;
    [[nodiscard]] std::string urlOf(const std::string& database) const;
    [[nodiscard]] std::string logTail() const;

    TempDir m_dir{"vorpg-"};
    std::filesystem::path m_data;
    std::filesystem::path m_bin;
    std::string m_password;
    std::string m_url;
    int m_port = 0;
    bool m_asPostgresUser = false;
    bool m_running = false;
};

}  // namespace vor::testsupport
