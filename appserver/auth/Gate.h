// The real access check of vorserver: sign-in at POST /session against the users in the
// database, a bearer token on every call, the branches each user was given, and the refusals
// that keep browser pages out (an Origin header, a content type other than JSON). Sessions live
// in the database, so every instance behind a balancer knows them; each instance trusts a
// session it looked up for a short while only, so a disabled user is refused everywhere soon.
#pragma once

#include "Secrets.h"
#include "appserver/Access.h"
#include "appserver/db/Database.h"
#include "appserver/db/UserStore.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vor::auth {

using Clock = std::chrono::system_clock;

struct GateOptions {
    std::chrono::seconds sessionLifetime{std::chrono::hours(12)};
    // How long a session looked up in the database is trusted without asking again: the most
    // that a disabled user or an ended session goes on being served by this instance.
    std::chrono::milliseconds recheck{500};
    // Failed sign-ins of one login from one client address within failureWindow lock the login
    // for that address (for lockout); its user elsewhere signs in as before.
    int failureLimit = 10;
    std::chrono::seconds failureWindow{300};
    std::chrono::seconds lockout{300};
    // The shortest new password a user may choose, in characters.
    std::size_t minPasswordLength = 10;
    // The cost of the hash checked for an unknown login, so that it takes as long as a known one.
    HashCost cost = HashCost::interactive();
    // The time now; tests move it. Empty: the system clock.
    std::function<Clock::time_point()> clock;
    // Where a line per sign-in goes (ok, refused, locked); empty: nowhere.
    std::function<void(const std::string& line)> log;
};

class Gate final : public appserver::Access {
public:
    // Throws std::invalid_argument for a null store.
    Gate(std::shared_ptr<db::UserStore> store, GateOptions options = {});

    [[nodiscard]] std::optional<appserver::HttpReply> screen(const appserver::RequestHead& head) override;
    [[nodiscard]] appserver::CallerPtr recall(const appserver::RequestHead& head) override;
    [[nodiscard]] std::variant<appserver::CallerPtr, appserver::HttpReply> identify(
        const appserver::RequestHead& head) override;
    [[nodiscard]] std::optional<std::string> refuseCall(const appserver::Caller& caller, const wire::MethodSpec* method,
                                                        const wire::Request& call) override;
    [[nodiscard]] appserver::HttpReply signIn(const appserver::RequestHead& head, std::string_view body) override;
    void ping() override;
    // Body {"password": OLD, "newPassword": NEW} with the caller's token: checks OLD as a sign-in
    // does (a wrong one counts towards the lock), refuses a NEW one that passwordRefusal refuses,
    // then stores it, ends every session of the user and answers as a sign-in with a new token.
    [[nodiscard]] appserver::HttpReply changePassword(const appserver::RequestHead& head, std::string_view body) override;

private:
    struct Remembered {
        appserver::CallerPtr caller;
        Clock::time_point checkedAt;
        std::int64_t expiresAt = 0;
    };

    [[nodiscard]] Clock::time_point now() const;
    void remember(const std::string& hash, appserver::CallerPtr caller, std::int64_t expiresAt);
    void forget(const std::string& hash);
    void log(const std::string& line) const;
    void purgeNowAndThen(std::int64_t now);
    void logFailure(const char* what, const db::DatabaseError& e) const;

    std::shared_ptr<db::UserStore> m_store;
    GateOptions m_options;
    std::string m_decoyHash;  // checked for unknown logins
    std::mutex m_mutex;
    std::unordered_map<std::string, Remembered> m_remembered;  // by token hash
    std::atomic<std::int64_t> m_lastPurge{0};
};

// Whether text may be a login: 1 to 64 of letters, digits and . _ @ -.
[[nodiscard]] bool validLogin(std::string_view text);
// Whether text may be a branch code: 1 to 4 letters or digits.
[[nodiscard]] bool validBranch(std::string_view text);

// The shortest password taken when none is set, in characters.
inline constexpr std::size_t kDefaultMinPasswordLength = 10;
// Why a new password is refused (too short for minimum characters, longer than 1024 bytes), or
// empty when it is taken.
[[nodiscard]] std::string passwordRefusal(std::string_view secret, std::size_t minimum);

}  // namespace vor::auth
