// vorserver's settings: command-line flags over environment variables over defaults.
#pragma once

#include "appserver/Server.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vor::appserver {

struct Settings {
    ServerOptions server;
    std::string databaseUrl = "sqlite:vor00220.db";
    bool databaseGiven = false;      // by --db or VOR_DB: then an SQLite file must exist
    bool demoData = false;           // fill the database and exit
    std::uint64_t seed = 20240310;
    std::int64_t activities = 5000;
    std::chrono::seconds sessionLifetime{std::chrono::hours(12)};  // a signed-in session lasts this long
    std::size_t minPasswordLength = 10;  // the shortest password a user may choose
    bool help = false;
    bool version = false;
};

// The usage text of --help.
[[nodiscard]] std::string usage();

// Reads VOR_* variables through getenv (a parameter so tests need not touch the environment),
// then the flags, which win. Throws std::invalid_argument with a message naming the setting for
// an unknown flag, a missing value or a value out of range.
[[nodiscard]] Settings parseSettings(const std::vector<std::string>& args,
                                     const std::function<const char*(const char*)>& getenv);

}  // namespace vor::appserver
