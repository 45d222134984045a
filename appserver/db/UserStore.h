// Users, their branch rights, their sessions and their failed sign-ins, in the application
// server's own database, so that every instance behind a balancer sees the same ones. Times
// are seconds since 1970 (UTC). Holds password hashes and token hashes only, never a password
// or a token. Every method may be called from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vor::db {

// Something asked of the store that cannot be done (a user that exists already); the message
// says what, for the administrator.
class UserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct UserRow {
    std::string login;
    std::string passwordHash;  // libsodium's argon2id string
    bool enabled = true;
    std::vector<std::string> branches;  // in code order
    std::vector<std::string> planBranches;  // those of branches whose activities the user may change
};

struct SessionRow {
    std::string login;
    std::vector<std::string> branches;
    std::int64_t expiresAt = 0;
    std::vector<std::string> planBranches;
};

// One sign-in attempt as counted.
struct Attempt {
    int number = 1;               // within its window, this one included
    std::int64_t lockedUntil = 0; // the login's lock for the address
};

class UserStore {
public:
    virtual ~UserStore() = default;

    // Adds a user. Throws UserError when the login exists, DatabaseError when the database fails.
    virtual void addUser(const UserRow& user) = 0;
    // Replaces the password hash and ends the user's sessions. False when there is no such user.
    virtual bool setPasswordHash(const std::string& login, const std::string& hash) = 0;
    // Enables or disables the user; disabling ends the user's sessions. False when there is no
    // such user.
    virtual bool setEnabled(const std::string& login, bool enabled) = 0;
    // Replaces the user's branches and/or plan branches (nullopt: left as they are) and ends the
    // user's sessions, so the new rights hold from the next sign-in. False when there is no such user.
    virtual bool setRights(const std::string& login, const std::optional<std::vector<std::string>>& branches,
                           const std::optional<std::vector<std::string>>& planBranches) = 0;
    // Deletes the user with its branches, sessions and failed sign-ins. False when there is no
    // such user.
    virtual bool removeUser(const std::string& login) = 0;
    // Every user, by login, with branches.
    [[nodiscard]] virtual std::vector<UserRow> users() = 0;
    // One user, or nothing.
    [[nodiscard]] virtual std::optional<UserRow> user(const std::string& login) = 0;

    // Records a session under the hash of its token; sessions expired before now go.
    virtual void addSession(const std::string& tokenHash, const std::string& login, std::int64_t now,
                            std::int64_t expiresAt) = 0;
    // The session of a token hash when it has not expired at now and its user is enabled.
    [[nodiscard]] virtual std::optional<SessionRow> session(const std::string& tokenHash, std::int64_t now) = 0;
    // Open sessions of a user at now.
    [[nodiscard]] virtual int sessionCount(const std::string& login, std::int64_t now) = 0;

    // Counts a sign-in attempt of login from address at now, before its password is checked, so
    // that parallel guesses cannot outrun the count (atomic, across instances too). Attempts count
    // within window seconds of the first; a lock that holds counts none. Returns the attempt's
    // number and until when login is locked for address (0, or a time before now: not locked).
    virtual Attempt countAttempt(const std::string& login, const std::string& address, std::int64_t now,
                                 std::int64_t window) = 0;
    // Locks login for address until then; the count starts afresh once it has passed.
    virtual void lockAddress(const std::string& login, const std::string& address, std::int64_t until) = 0;
    // Forgets the attempts of login from address (after a good sign-in).
    virtual void clearAttempts(const std::string& login, const std::string& address) = 0;
    // Ends every lock-out of login, from every address (the administrator's unlock). Returns
    // whether there was any attempt on record.
    virtual bool unlockLogin(const std::string& login) = 0;
    // Drops the records of attempts whose window and lock have both passed at now: what keeps
    // the table as small as the attempts of the last window.
    virtual void purgeAttempts(std::int64_t now, std::int64_t window) = 0;

    // Asks the database a trivial question on the sessions' table. Throws DatabaseError when it
    // does not answer.
    virtual void ping() = 0;
};

// Opens the store of "sqlite:PATH" or "postgresql://..." (also "postgres://...") with
// poolSize connections at most, creating its tables when missing. Throws DatabaseError when the
// database cannot be opened, std::invalid_argument for a URL of another scheme.
[[nodiscard]] std::unique_ptr<UserStore> openUserStore(const std::string& url, int poolSize = 2);

}  // namespace vor::db
