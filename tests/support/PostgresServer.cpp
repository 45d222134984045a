/*
 * Sets up a PostgreSQL cluster with initdb, runs it through pg_ctl and creates databases in it
 * over libpq. Both constructors end in configureAndStart(), which settles the port, so URLs are
 * built only after it. The server programs go through run(), which waits for them and throws with
 * the log tails on failure, while SQL goes through exec(), which opens a connection for each
 * statement. The temporary folder holds socket and logs in either mode, and the data too unless
 * the cluster is kept.
 */
#include "PostgresServer.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace vor::testsupport {
namespace fs = std::filesystem;

namespace {
constexpr int kStartAttempts = 5;

// A port that nothing listens on right now; another process may take it before we do, which
// start() survives by trying again.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("no socket for a free port");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0 from the initialisation, so bind() picks one and getsockname()
    // reports it.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("no free loopback port");
    return ntohs(addr.sin_port);
}

// VOR_PG_BINDIR wins when set and not empty, and is taken without a check. Otherwise the versioned
// folders are searched; an empty path means nothing was found.
fs::path findBinDir() {
    if (const char* env = std::getenv("VOR_PG_BINDIR"); env && *env) return env;
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error code, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(entry.path() / "bin" / "initdb")) found.push_back(entry.path() / "bin");
    if (found.empty()) return {};
    // The newest version: folders are named by major version.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        // Compares numbers, not text: as text "9" would sort after "16". For
        // /usr/lib/postgresql/16/bin the parent's name is "16".
        return std::atoi(a.parent_path().filename().c_str()) < std::atoi(b.parent_path().filename().c_str());
    });
    return found.back();
}

std::string randomPassword() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    // Hex digits need no escaping, so urlOf() can place the password in a URL as it is.
    for (int i = 0; i < 32; ++i) s += kHex[device() % 16];
    return s;
}

// Changes the owner of this one path, not of what is inside it.
void chownToPostgres(const fs::path& p) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw || ::chown(p.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        throw std::runtime_error("cannot hand " + p.string() + " to the postgres user");
}
}  // namespace

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp() replaces the XXXXXX in place, so it needs a writable buffer, and pattern holds the
    // real name afterwards. The folder is accessible to its owner only.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error-code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

bool postgresAvailable() {
    const fs::path bin = findBinDir();
    // As root the postgres account must exist as well, because run() switches to it.
    return !bin.empty() && fs::exists(bin / "pg_ctl") && (::geteuid() != 0 || ::getpwnam("postgres"));
}

PostgresServer::PostgresServer() : m_bin(findBinDir()), m_password(randomPassword()) {
    if (m_bin.empty()) throw std::runtime_error("PostgreSQL server programs not found");
    m_asPostgresUser = ::geteuid() == 0;
    m_data = m_dir.path() / "data";
    const fs::path pwfile = m_dir.path() / "pw";
    {
        // The temporary stream closes at the end of the statement, so the password is on file
        // before initdb reads it.
        std::ofstream(pwfile) << m_password << '\n';
    }
    if (m_asPostgresUser) {
        // The folder is closed to other users, so postgres must own it to reach the password file
        // and to create the data folder, socket and server log.
        chownToPostgres(m_dir.path());
        chownToPostgres(pwfile);
    }
    run("initdb", {(m_bin / "initdb").string(), "-D", m_data.string(), "-U", "postgres", "--pwfile", pwfile.string(),
                   "--auth=scram-sha-256", "--encoding=UTF8", "--locale=C", "--no-sync", "--no-instructions"});
    fs::remove(pwfile);
    configureAndStart("shared_buffers = 32MB\nmax_connections = 40\n");
    exec("postgres", "CREATE DATABASE vortest");
    // Must follow configureAndStart(), which chooses the port that goes into the URL.
    m_url = urlOf("vortest");
}

// In this mode url() names the database "postgres"; ensureDatabase() gives others that survive
// between runs.
PostgresServer::PostgresServer(const fs::path& keptFolder) : m_bin(findBinDir()) {
    if (m_bin.empty()) throw std::runtime_error("PostgreSQL server programs not found");
    m_asPostgresUser = ::geteuid() == 0;
    fs::create_directories(keptFolder);
    m_data = fs::absolute(keptFolder) / "data";
    // The password of a kept cluster stays beside it, readable by its owner only.
    const fs::path pwfile = fs::absolute(keptFolder) / "password";
    // initdb writes PG_VERSION, so its presence tells an existing cluster from a first use.
    if (!fs::exists(m_data / "PG_VERSION")) {
        m_password = randomPassword();
        {
            std::ofstream(pwfile) << m_password << '\n';
        }
        fs::permissions(pwfile, fs::perms::owner_read | fs::perms::owner_write);
        if (m_asPostgresUser) {
            chownToPostgres(m_dir.path());
            chownToPostgres(keptFolder);
            chownToPostgres(pwfile);
        }
        run("initdb", {(m_bin / "initdb").string(), "-D", m_data.string(), "-U", "postgres", "--pwfile",
                       pwfile.string(), "--auth=scram-sha-256", "--encoding=UTF8", "--locale=C", "--no-sync",
                       "--no-instructions"});
    } else {
        // Reading with >> stops at the newline written after the password. A missing file leaves
        // the string empty, which the next line catches.
        std::ifstream(pwfile) >> m_password;
        if (m_password.empty()) throw std::runtime_error("the kept cluster's password file is missing");
        // The kept folder was handed over on first use, but the temporary one is new in each run.
        if (m_asPostgresUser) chownToPostgres(m_dir.path());
    }
    configureAndStart("shared_buffers = 512MB\nmax_connections = 40\nwork_mem = 16MB\n"
                      "maintenance_work_mem = 256MB\nmax_wal_size = 4GB\n");
    m_url = urlOf("postgres");
}

// Tries up to kStartAttempts times with a fresh port and a rewritten configuration each time. Any
// start failure is retried, not just a taken port; the last one is rethrown.
void PostgresServer::configureAndStart(const std::string& settings) {
    for (int attempt = 1;; ++attempt) {
        m_port = freeLoopbackPort();
        // The server reads this file after postgresql.conf, so these values win. Truncating drops
        // the port and socket folder of an earlier run or attempt.
        std::ofstream conf(m_data / "postgresql.auto.conf", std::ios::trunc);
        conf << "listen_addresses = '127.0.0.1'\n"
             << "port = " << m_port << "\n"
             << "unix_socket_directories = '" << m_dir.path().string() << "'\n"
             // A test cluster needs no durability; these make start-up and loading fast.
             << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
             << settings;
        // Closed before the start so that the server reads the complete file.
        conf.close();
        try {
            start();
            break;
        } catch (const std::runtime_error&) {
            if (attempt == kStartAttempts) throw;
        }
    }
}

PostgresServer::~PostgresServer() {
    if (!m_running) return;
    try {
        // A kept cluster stops cleanly, so its next start needs no recovery.
        const bool kept = m_data.parent_path() != m_dir.path();
        // The immediate mode skips the shutdown checkpoint, which a folder about to be deleted
        // doesn't need. This runs before m_dir is destroyed, so pg_ctl still finds the data.
        run("pg_ctl stop", {(m_bin / "pg_ctl").string(), "-D", m_data.string(), "-m", kept ? "fast" : "immediate",
                            "-w", "stop"});
    } catch (const std::exception&) {
        // The folder goes anyway; a server left without it stops on its next checkpoint.
    }
}

std::string PostgresServer::createDatabase(const std::string& name) {
    // A database name cannot be a bound parameter in CREATE DATABASE. It is joined into the SQL
    // and the URL, hence the narrow alphabet.
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            throw std::invalid_argument("test database names are lower-case letters, digits and _");
    exec("postgres", "CREATE DATABASE " + name);
    return urlOf(name);
}

void PostgresServer::start() {
    // -w makes pg_ctl return only once the server is ready, or fail after 30 seconds. m_running is
    // set only after success.
    run("pg_ctl start", {(m_bin / "pg_ctl").string(), "-D", m_data.string(), "-l",
                         (m_dir.path() / "server.log").string(), "-w", "-t", "30", "start"});
    m_running = true;
}

void PostgresServer::stop() {
    run("pg_ctl stop", {(m_bin / "pg_ctl").string(), "-D", m_data.string(), "-m", "fast", "-w", "stop"});
    // Stays true when pg_ctl fails, so the destructor tries again to stop the server.
    m_running = false;
}

void PostgresServer::restart() {
    // The configuration isn't rewritten, so the port and URLs already handed out stay valid.
    stop();
    start();
}

std::string PostgresServer::ensureDatabase(const std::string& name) {
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            throw std::invalid_argument("test database names are lower-case letters, digits and _");
    PGconn* conn = PQconnectdb(urlOf("postgres").c_str());
    const char* values[] = {name.c_str()};
    // Without a connection r stays null. That counts as a failed lookup below, and PQclear()
    // accepts null.
    PGresult* r = PQstatus(conn) == CONNECTION_OK
                      ? PQexecParams(conn, "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr, values, nullptr,
                                     nullptr, 0)
                      : nullptr;
    const bool ok = r && PQresultStatus(r) == PGRES_TUPLES_OK;
    const bool exists = ok && PQntuples(r) == 1;
    // Copied now because the text belongs to the connection and goes with PQfinish().
    const std::string message = PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!ok) throw std::runtime_error("cannot look up a database: " + message);
    // CREATE DATABASE has no IF NOT EXISTS, hence the lookup first.
    if (!exists) exec("postgres", "CREATE DATABASE " + name);
    return urlOf(name);
}

std::string PostgresServer::urlOf(const std::string& database) const {
    return "postgresql://postgres:" + m_password + "@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

void PostgresServer::exec(const std::string& database, const std::string& sql) const {
    PGconn* conn = PQconnectdb(urlOf(database).c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot connect to the test server: " + message);
    }
    PGresult* r = PQexec(conn, sql.c_str());
    // Only statements that return no rows count as success; a SELECT would give PGRES_TUPLES_OK
    // and be reported as refused.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string message = PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!ok) throw std::runtime_error("test server refused a statement: " + message);
}

// Runs a program without a shell, as the postgres user when we are root, its output going to a
// log in the cluster's folder.
void PostgresServer::run(const std::string& what, const std::vector<std::string>& args) const {
    std::vector<std::string> argv;
    // The "--" ends runuser's own options, so that "-D" and the like reach the program.
    if (m_asPostgresUser) argv = {"runuser", "-u", "postgres", "--"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const std::string log = (m_dir.path() / "commands.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The actions run in order: stdout is opened first, then stderr becomes a copy of it, so both
    // append to one log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // The p variant searches PATH, which runuser needs as it is given without a folder. The error
    // comes back as the result, not through errno.
    const int rc = ::posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(what + ": cannot start " + argv[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(what + " failed:\n" + logTail());
}

std::string PostgresServer::logTail() const {
    std::string out;
    for (const char* name : {"commands.log", "server.log"}) {
        std::ifstream in(m_dir.path() / name);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        // Keeps the last 2000 bytes of each log: from 5000 bytes, those from offset 3000 on. A log
        // that doesn't exist yet, such as server.log while initdb runs, adds nothing.
        if (text.size() > 2000) text = text.substr(text.size() - 2000);
        out += text;
    }
    return out;
}

}  // namespace vor::testsupport
