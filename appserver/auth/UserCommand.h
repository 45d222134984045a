// vorserver user add|passwd|disable|enable|list: users managed on the server's machine, in the
// database the server uses. A password is read from standard input (--password-stdin) or asked
// for on the terminal with echo off; never taken from the command line.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vor::auth {

// The usage text of the user subcommands.
[[nodiscard]] std::string userUsage();

// Runs the user subcommand when args (without the program name) are one: "user ..." with
// --db URL before or after the subcommand, else VOR_DB through getenv, else the server's
// default database. Returns nullopt when args are no user subcommand, else the exit status:
// 0 done, 1 failed (the database, a user that exists or is missing), 2 bad usage. Messages go to
// err, listings to out.
[[nodiscard]] std::optional<int> runUserCommand(const std::vector<std::string>& args,
                                                const std::function<const char*(const char*)>& getenv,
                                                std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace vor::auth
