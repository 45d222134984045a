// The host's shared data module served by the application server: the desktops' lookups run
// here, so a desktop needs no database of its own and no database credentials. The server runs
// only the statements it knows, matched exactly as the host's queries hold them, each in the
// dialect of the server's own database, read-only.
#pragma once

#include "appserver/Methods.h"
#include "appserver/db/Database.h"

#include <optional>
#include <string_view>
#include <variant>

namespace vor::appserver {

inline constexpr std::string_view kLookupObjectName = "dtmDBGeral";
inline constexpr std::string_view kLookupMethod = "Select";

// The body of GET /dtmDBGeral: {"object":"dtmDBGeral","methods":["Select"]}.
[[nodiscard]] std::string lookupObjectDescription();

// The lookup a statement text stands for, or nullopt for any text this server does not run.
// The text is the host query's lines joined by line feeds, blanks and empty lines included.
[[nodiscard]] std::optional<db::Lookup> knownStatement(std::string_view sql) noexcept;

// A Select call that passed its checks.
struct PreparedLookup {
    wire::Request request;
    db::Lookup which = db::Lookup::Departments;
};

// Decodes and checks a body sent to dtmDBGeral: method Select with one string argument, a
// statement that knownStatement knows. Answers at once a request that is bad (-32700, -32600,
// -32601, -32602) or a statement it does not run (a failed result that says so, the database
// untouched).
[[nodiscard]] std::variant<PreparedLookup, Answer> prepareLookup(std::string_view body, const wire::Limits& limits);

// Runs a prepared lookup. Never throws: a DatabaseError becomes a failed result with its text.
[[nodiscard]] Answer runLookup(const PreparedLookup& lookup, db::Database& database);

}  // namespace vor::appserver
