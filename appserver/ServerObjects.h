// The server objects that vorserver serves besides the occupancy screen's remote data module,
// each at the path of its name. An object checks its calls against its own method table and
// answers them from the database; the server routes to it by name and runs its calls on the
// worker pool. The server's request handling reaches all of them through one branch, the place
// where a check that applies to every call (a signed-in user, branch rights) goes in front.
#pragma once

#include "appserver/Methods.h"

#include <string>
#include <string_view>
#include <variant>

namespace vor::appserver {

struct ServerObject {
    std::string_view name;                 // the object's name, its HTTP path without the slash
    std::string (*describe)();             // the body of GET /name
    // Decodes and checks a body against the object's method table; the answer at once for a
    // bad request, else the call to run.
    std::variant<PreparedCall, Answer> (*prepare)(std::string_view body, const wire::Limits& limits);
    // Runs a prepared call. Never throws: failures become failed results.
    Answer (*run)(const PreparedCall& call, db::Database& database);
};

// The object called name, or nullptr (the occupancy screen's object is not among these).
[[nodiscard]] const ServerObject* findServerObject(std::string_view name) noexcept;

}  // namespace vor::appserver
