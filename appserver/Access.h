// Who may call: the checks that the server runs on every request before it serves it, behind
// one interface so that the network side knows nothing of users, passwords or sessions. The
// server cannot be built without one (auth/Gate.h is the real one).
#pragma once

#include "wire/MethodTable.h"
#include "wire/Rpc.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vor::appserver {

// An answer given instead of serving the request (401, 403, 415, 429, ...), or the answer of
// the sign-in route. The body is JSON.
struct HttpReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // extra ones: WWW-Authenticate, Retry-After
};

// What the checks read of a request.
struct RequestHead {
    bool hasOrigin = false;
    std::string contentType;
    std::string authorization;
    std::string address;  // the client's address as the server sees it (no port)
};

// Who is calling, as a valid session says.
struct Caller {
    std::string login;
    std::vector<std::string> branches;  // the branch codes the user was given
    std::vector<std::string> planBranches;  // those whose activities the user may change
};
using CallerPtr = std::shared_ptr<const Caller>;

class Access {
public:
    virtual ~Access() = default;
    // Checks that need neither the database nor time: a browser's Origin, the content type, a
    // bearer token present. Runs on an io thread. Returns the refusal, or nothing.
    [[nodiscard]] virtual std::optional<HttpReply> screen(const RequestHead& head) = 0;
    // The caller behind the request's token when it was looked up lately enough to trust
    // without asking the database again; nullptr otherwise. Never blocks.
    [[nodiscard]] virtual CallerPtr recall(const RequestHead& head) = 0;
    // Looks the token up in the database. Blocks. Returns the caller, or the refusal (401 for a
    // token that is unknown, expired or whose user was disabled).
    [[nodiscard]] virtual std::variant<CallerPtr, HttpReply> identify(const RequestHead& head) = 0;
    // The failed-result text for a call that the caller may not make, or nothing when it may.
    // method is the call's declaration in the table of the object it addresses (nullptr when
    // the object declares no such method): a method not declared is refused, and so is one
    // whose declared branch argument names a branch the caller was not given.
    [[nodiscard]] virtual std::optional<std::string> refuseCall(const Caller& caller, const wire::MethodSpec* method,
                                                                const wire::Request& call) = 0;
    // POST /session with its body: the sign-in. Blocks (a slow password hash, the database).
    [[nodiscard]] virtual HttpReply signIn(const RequestHead& head, std::string_view body) = 0;
    // Asks the store of users and sessions a trivial question, for the health probe. Blocks.
    // Throws when it does not answer; the default has no store to ask.
    virtual void ping() {}
    // POST /session/password with its body: a signed-in user changes their own password. Blocks
    // like signIn. A check without users has no passwords to change: 404.
    [[nodiscard]] virtual HttpReply changePassword(const RequestHead&, std::string_view) {
        return HttpReply{404, R"({"error":"no such server object"})", {}};
    }
};

// The path of the sign-in route, and of a user's own password change.
inline constexpr std::string_view kSessionPath = "/session";
// The path of the change feed's event stream.
inline constexpr std::string_view kEventsPath = "/events";
inline constexpr std::string_view kPasswordPath = "/session/password";

}  // namespace vor::appserver
