// Reading what the load's calls are made of: the lookup codes from the database, the
// operators and the server's day from the server itself.
#pragma once

#include "ScreenMix.h"

#include <string>
#include <vector>

namespace vor::load {

// Reads the codes of CARGO, EQUIPETRAB and DEPARTAMENTO from the database at url
// ("sqlite:PATH" or "postgresql://...") into facts, with fixed SQL. Throws std::runtime_error
// when the database cannot be read.
void readLookups(const std::string& url, DemoFacts& facts);

// Asks the server at endpoint for its day (GetHoraServidor) and for the responsible operators of
// each branch (GetResp), each call within timeout, into facts. Throws std::runtime_error when a
// call fails or no branch has an operator.
void readServerFacts(const bench::tcp::endpoint& endpoint, const std::vector<std::string>& branches,
                     std::chrono::milliseconds timeout, DemoFacts& facts);

// The session token that every call of the driver carries from now on (Authorization: Bearer).
void useSession(std::string token);
// "Bearer TOKEN", or empty before useSession.
[[nodiscard]] const std::string& authorization();
// Signs user in at endpoint (POST /session); the token. Throws std::runtime_error when refused.
[[nodiscard]] std::string signIn(const bench::tcp::endpoint& endpoint, const std::string& user,
                                 const std::string& password, std::chrono::milliseconds timeout);

// One call on a connection of its own: the answer's body. Throws std::runtime_error for no
// answer within timeout or an answer other than 200.
[[nodiscard]] std::string callOnce(const bench::tcp::endpoint& endpoint, const std::string& body,
                                   std::chrono::milliseconds timeout);

}  // namespace vor::load
