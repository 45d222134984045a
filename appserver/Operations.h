// vorserver's administrator commands, run in place of serving: migrate, import, backup. Each
// takes the database as the server does (--db URL, or VOR_DB, or the default SQLite file).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vor::appserver {

// True when args[0] names one of the commands.
[[nodiscard]] bool isOperation(const std::vector<std::string>& args);

// Runs the command named by args[0] with the rest of args; getenv as for parseSettings.
// Returns the process's exit status: 0 done, 1 the database or the data failed (the reason on
// stderr), 2 a bad command line.
[[nodiscard]] int runOperation(const std::vector<std::string>& args,
                               const std::function<const char*(const char*)>& getenv);

// The usage text of the commands, for --help.
[[nodiscard]] std::string operationsUsage();

}  // namespace vor::appserver
