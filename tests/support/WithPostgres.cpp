// Runs a test script against a throw-away PostgreSQL database:
//   vor_with_postgres COMMAND [ARGS...]
// The command finds the database's URL in VOR_TEST_DB and its password in PGPASSWORD (which
// libpq and psql read), so the password never stands in a command line that ps shows. Exits
// with the command's status, or 1 when the server cannot be made.
#include "support/PostgresServer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Splits postgresql://USER:PASSWORD@HOST... into the URL without the password and the password.
std::pair<std::string, std::string> withoutPassword(const std::string& url) {
    const auto scheme = url.find("://");
    const auto colon = url.find(':', scheme + 3);
    const auto at = url.find('@', scheme + 3);
    if (scheme == std::string::npos || colon == std::string::npos || at == std::string::npos || colon > at)
        return {url, {}};
    return {url.substr(0, colon) + url.substr(at), url.substr(colon + 1, at - colon - 1)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: vor_with_postgres COMMAND [ARGS...]\n";
        return 2;
    }
    try {
        vor::testsupport::PostgresServer postgres;
        const auto [url, password] = withoutPassword(postgres.createDatabase("vorscript"));
        ::setenv("VOR_TEST_DB", url.c_str(), 1);
        ::setenv("PGPASSWORD", password.c_str(), 1);
        const pid_t child = ::fork();
        if (child < 0) throw std::runtime_error("cannot start the command");
        if (child == 0) {
            ::execvp(argv[1], argv + 1);
            std::perror(argv[1]);
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0)
            if (errno != EINTR) throw std::runtime_error("lost the command it started");
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } catch (const std::exception& e) {
        std::cerr << "vor_with_postgres: " << e.what() << "\n";
        return 1;
    }
}
