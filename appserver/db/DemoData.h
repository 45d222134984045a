// The demo data: a generator that fills a database with branches, operators, departments, teams,
// job titles, clients, prospects, cities, projects, tasks and activities that exercise the
// occupancy screen. The same seed gives the same rows (dates are placed relative to today, so
// the demo always shows activities around the current date).
#pragma once

#include <cstdint>
#include <string>

namespace vor::db {

struct DemoOptions {
    std::uint64_t seed = 20240310;
    std::int64_t activities = 5000;
};

// Replaces every row of the database at url ("sqlite:PATH" or "postgresql://...") with demo
// data, creating the schema when it is missing; one transaction, so a failure leaves the old
// data in place. Throws DatabaseError when the database fails, std::invalid_argument for a URL
// of another scheme or a negative activity count.
void fillDemoData(const std::string& url, const DemoOptions& options);

// True when the database at url has the schema and at least one operator. Throws DatabaseError
// when the database cannot be opened, std::invalid_argument for a URL of another scheme.
[[nodiscard]] bool databaseHasData(const std::string& url);

}  // namespace vor::db
