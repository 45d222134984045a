/*
 * Decides who may call: it signs users in, turns bearer tokens into callers, checks a call's
 * branch and changes passwords. A data call can be refused by screen() from its headers alone,
 * then answered from memory by recall(), and only when that finds nothing does identify() need the
 * user store. Sessions are stored and remembered under the hash of their token, never the token
 * itself. The remembered callers are shared between threads under m_mutex, and each entry counts
 * only until the recheck interval or its session's end. Failures of the store become 503 answers,
 * so a database outage is not mistaken for a bad token or password.
 */
#include "Gate.h"

#include "appserver/db/Database.h"
#include "wire/MethodTable.h"
#include "wire/Rpc.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

namespace vor::auth {

using appserver::Caller;
using appserver::CallerPtr;
using appserver::HttpReply;
using appserver::RequestHead;

namespace {

// Bounds the memory the remembered callers take; remember() makes room when the map reaches this
// size.
constexpr std::size_t kMaxRemembered = 100'000;
constexpr int kMaxDepth = 8;  // a sign-in body is one flat object

// ---- refusals, one helper per kind -------------------------------------------------------------

HttpReply refusal(int status, int code, const std::string& message, std::string_view kind = {}) {
    nlohmann::ordered_json error = {{"code", code}, {"message", message}};
    if (!kind.empty()) error["data"] = {{"kind", kind}};
    // The id is null because these refusals are made without reading the id of any call in the
    // body.
    nlohmann::ordered_json body = {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", std::move(error)}};
    return HttpReply{status, body.dump(), {}};
}

HttpReply notSignedIn() {
    HttpReply r = refusal(401, -32001, "Sessão inválida ou expirada; entre novamente.");
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
}

// One answer serves an unknown login, a disabled user and a wrong password, so the client cannot
// tell which it was.
HttpReply wrongCredentials() {
    HttpReply r = refusal(401, -32005, "Usuário ou senha inválidos.");
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
}

HttpReply fromBrowser() { return refusal(403, -32002, "Chamadas de páginas de navegador não são aceitas."); }

HttpReply notJson() { return refusal(415, -32003, "O corpo de uma chamada deve ser application/json."); }

HttpReply badSignIn() {
    return refusal(400, -32600, "O pedido de entrada deve ser {\"user\":USUÁRIO,\"password\":SENHA}.");
}

HttpReply locked(std::int64_t seconds) {
    // The text rounds up to whole minutes while Retry-After keeps the seconds: 61 seconds left
    // gives (61 + 59) / 60 = 2 minutes and a header of 61. Rounding down would invite a try that
    // is still locked.
    const std::int64_t minutes = std::max<std::int64_t>(1, (seconds + 59) / 60);
    HttpReply r = refusal(429, -32004, "Muitas tentativas de entrada sem sucesso; tente de novo em " +
                                           std::to_string(minutes) + (minutes == 1 ? " minuto." : " minutos."));
    r.headers.emplace_back("Retry-After", std::to_string(std::max<std::int64_t>(1, seconds)));
    return r;
}

// A client tells its user the database is away, not that the server is overloaded.
HttpReply unavailable() { return refusal(503, -32000, "database unavailable", wire::failure::kUnavailable); }

// ---- reading the head --------------------------------------------------------------------------

bool isJson(std::string_view contentType) {
    // Parameters after the semicolon are ignored, and case and blanks do not matter:
    // "Application/JSON; charset=utf-8" becomes "application/json". Without a semicolon find()
    // gives npos and substr() keeps the whole text.
    const std::string_view type = contentType.substr(0, contentType.find(';'));
    std::string lower;
    for (char c : type)
        if (c != ' ' && c != '\t') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "application/json";
}

// The token of "Bearer TOKEN", or empty.
std::string_view bearer(std::string_view authorization) {
    constexpr std::string_view kScheme = "bearer ";
    // Guarantees that the loop below can read all seven characters of the scheme, and that at
    // least one character follows them. The view returned points into the header's text, so it
    // must not outlive it.
    if (authorization.size() <= kScheme.size()) return {};
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != kScheme[i]) return {};
    std::string_view token = authorization.substr(kScheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    // A token of ours is 43 URL-safe characters; anything far off is no token of ours.
    if (token.empty() || token.size() > 128) return {};
    return token;
}

std::int64_t seconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Gives UTC with a trailing Z, so 0 becomes "1970-01-01T00:00:00Z". gmtime_r fills a local struct,
// which lets several threads format times at once; gmtime would share one buffer.
std::string isoTime(std::int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

// Accepts 1 to 64 characters of a narrow set. signIn() relies on it to keep line breaks and other
// odd text out of the log and to spare the store lookups that cannot succeed. The cast matters:
// isalnum is undefined for negative char values.
bool validLogin(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '@' || c == '-';
    });
}

std::string passwordRefusal(std::string_view secret, std::size_t minimum) {
    if (secret.size() > 1024) return "the password is longer than 1024 bytes";
    // Characters as a person types them: an accented letter counts once.
    std::size_t characters = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "ação" is 6 bytes but
    // counts as 4 characters, so the minimum is in characters while the maximum above is in bytes.
    for (unsigned char ch : secret) characters += (ch & 0xC0) != 0x80;
    if (characters < minimum) return "the password is shorter than " + std::to_string(minimum) + " characters";
    return {};
}

bool validBranch(std::string_view text) {
    if (text.empty() || text.size() > 4) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

Gate::Gate(std::shared_ptr<db::UserStore> store, GateOptions options)
    : m_store(std::move(store)), m_options(std::move(options)) {
    if (!m_store) throw std::invalid_argument("the access check needs a user store");
    // Made from a random token that is not kept, at the same cost as new passwords, so that
    // checking it takes as long as checking a hash of that cost. signIn() uses it when there is no
    // user to check.
    m_decoyHash = hashPassword(newToken(), m_options.cost);
}

// All expiry, lockout and recheck arithmetic here takes its time from this one place, so a clock
// given in the options moves all of it together.
Clock::time_point Gate::now() const { return m_options.clock ? m_options.clock() : Clock::now(); }

void Gate::log(const std::string& line) const {
    if (m_options.log) m_options.log(line);
}

// Looks only at the headers, with no store, lock or hash, so it is cheap enough to run first. An
// empty result means only that the call may go on to recall() or identify(), not that its token is
// valid.
std::optional<HttpReply> Gate::screen(const RequestHead& head) {
    if (head.hasOrigin) return fromBrowser();
    if (!isJson(head.contentType)) return notJson();
    if (bearer(head.authorization).empty()) return notSignedIn();
    return std::nullopt;
}

// A null result is not a refusal: it means that memory cannot answer and identify() must ask the
// store. No database is used here, so the call cannot wait for one.
CallerPtr Gate::recall(const RequestHead& head) {
    const std::string hash = tokenHash(bearer(head.authorization));
    const auto at = now();
    // The hash and the time are taken before the lock, which then covers just the lookup and the
    // checks on the entry.
    std::lock_guard lock(m_mutex);
    const auto it = m_remembered.find(hash);
    if (it == m_remembered.end()) return nullptr;
    // An entry is also ignored when the clock now reads earlier than its check, since after a step
    // back it could otherwise look fresh for far too long. A session ends at its expiresAt second,
    // not after it: with expiresAt 1000, a call at 1000 is already too late.
    if (at - it->second.checkedAt >= m_options.recheck || at < it->second.checkedAt ||
        seconds(at) >= it->second.expiresAt)
        return nullptr;
    return it->second.caller;
}

// Asks the store each time, whatever is remembered, and refreshes the memory with what it finds.
// Rights changed in the store therefore reach recall() through here.
std::variant<CallerPtr, HttpReply> Gate::identify(const RequestHead& head) {
    const std::string_view token = bearer(head.authorization);
    if (token.empty()) return notSignedIn();
    const std::string hash = tokenHash(token);
    std::optional<db::SessionRow> session;
    try {
        session = m_store->session(hash, seconds(now()));
    } catch (const db::DatabaseError& e) {
        // The remembered entry is left alone: a failed lookup says nothing about the session, so
        // only a lookup that finds none forgets it.
        logFailure("token lookup", e);
        return unavailable();
    }
    if (!session) {
        forget(hash);
        return notSignedIn();
    }
    // The caller is immutable and shared, so calls that hold it keep a consistent set of rights
    // even when the entry is replaced or erased meanwhile.
    auto caller = std::make_shared<const Caller>(Caller{session->login, session->branches, session->planBranches});
    remember(hash, caller, session->expiresAt);
    return caller;
}

std::optional<std::string> Gate::refuseCall(const Caller& caller, const wire::MethodSpec* method,
                                            const wire::Request& call) {
    // Refused unless the object declares the method: a name that no table knows has no branch
    // argument the check could read, so it is no call to let through.
    if (method == nullptr) return "Método desconhecido.";
    // A method that declares no branch argument is open to any caller; for the others the table
    // tells which parameter holds the branch.
    if (!method->branch.present()) return std::nullopt;
    const std::size_t at = method->branch.index();
    // The index comes from the table but the parameters from the client, so a short list must be
    // caught before it is indexed.
    if (at >= call.params.size()) return "Acesso negado: a chamada não diz a filial.";
    const std::string& branch = call.params[at].text;
    if (std::find(caller.branches.begin(), caller.branches.end(), branch) != caller.branches.end()) return std::nullopt;
    // The code is the caller's own text; a long one is cut rather than sent back whole.
    return "Acesso negado à filial " + branch.substr(0, 16) + ".";
}

HttpReply Gate::signIn(const RequestHead& head, std::string_view body) {
    if (head.hasOrigin) return fromBrowser();
    if (!isJson(head.contentType)) return notJson();
    std::string login, password;
    try {
        const nlohmann::json request = nlohmann::json::parse(
            body, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) { return depth <= kMaxDepth; });
        // The contains() tests have to come first, because operator[] on a const json object is
        // undefined for an absent key. Extra members are ignored.
        if (!request.is_object() || !request.contains("user") || !request.contains("password") ||
            !request["user"].is_string() || !request["password"].is_string())
            return badSignIn();
        login = request["user"].get<std::string>();
        password = request["password"].get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return badSignIn();
    }

    const auto at = now();
    const std::int64_t nowSeconds = seconds(at);
    // A login that fails this is neither counted nor looked up, and the log shows "-" for it, but
    // it still goes through the password check and gets the ordinary wrong-credentials answer.
    const bool plausible = validLogin(login);
    const std::string shown = plausible ? login : "-";
    // Sign-ins are counted per client address as the server sees it.
    const std::string& address = head.address;
    try {
        db::Attempt attempt;
        if (plausible) {
            // Counted before the check: however many guesses arrive at once, no more than the
            // limit are checked.
            attempt = m_store->countAttempt(login, address, nowSeconds, m_options.failureWindow.count());
            std::int64_t until = attempt.lockedUntil;
            // No lock is in force, yet this attempt is past the limit, so it sets one before any
            // password is looked at. With a failureLimit of 5, attempt 5 is still checked and
            // attempt 6 is answered 429.
            if (until <= nowSeconds && attempt.number > m_options.failureLimit) {
                until = nowSeconds + m_options.lockout.count();
                m_store->lockAddress(login, address, until);
            }
            if (until > nowSeconds) {
                log("sign-in locked for " + shown);
                return locked(until - nowSeconds);
            }
        }
        const std::optional<db::UserRow> user = plausible ? m_store->user(login) : std::nullopt;
        // An unknown login costs the same hash check as a known one: the answer's time tells
        // nothing about which logins exist.
        const bool match = verifyPassword(user ? user->passwordHash : m_decoyHash, password);
        // The password was verified above before this test on purpose: testing for a missing or
        // disabled user first would make those answers faster than a wrong password's.
        if (!user || !user->enabled || !match) {
            // The limit-th failure locks from now (one beyond it would not be checked anyway).
            if (plausible && attempt.number >= m_options.failureLimit)
                m_store->lockAddress(login, address, nowSeconds + m_options.lockout.count());
            log("sign-in refused for " + shown);
            purgeNowAndThen(nowSeconds);
            return wrongCredentials();
        }
        // A success wipes the count for this login and address, so earlier typing errors do not
        // add up towards a lock.
        m_store->clearAttempts(login, address);
        const std::string token = newToken();
        const std::string hash = tokenHash(token);
        const std::int64_t expiresAt = nowSeconds + m_options.sessionLifetime.count();
        // The session must be stored before it is remembered: if the insert throws, no caller
        // stays in memory for a session that does not exist.
        m_store->addSession(hash, login, nowSeconds, expiresAt);
        remember(hash, std::make_shared<const Caller>(Caller{login, user->branches, user->planBranches}), expiresAt);
        log("sign-in ok for " + shown);
        nlohmann::ordered_json answer = {{"token", token}, {"expiresAt", isoTime(expiresAt)}, {"branches", user->branches},
                                          {"planBranches", user->planBranches}};
        // The body carries the token in clear, the only time it leaves the server, so no cache may
        // keep it.
        return HttpReply{200, answer.dump(), {{"Cache-Control", "no-store"}}};
    } catch (const db::DatabaseError& e) {
        logFailure("sign-in", e);
        return unavailable();
    }
}

HttpReply Gate::changePassword(const RequestHead& head, std::string_view body) {
    if (head.hasOrigin) return fromBrowser();
    if (!isJson(head.contentType)) return notJson();
    // Uses identify() rather than recall(), so the session is confirmed by the store at this
    // moment and not by an entry that may be up to a recheck interval old.
    const auto who = identify(head);
    if (const auto* refused = std::get_if<HttpReply>(&who)) return *refused;
    const std::string login = std::get<CallerPtr>(who)->login;
    std::string oldPassword, newPassword;
    try {
        const nlohmann::json request = nlohmann::json::parse(
            body, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) { return depth <= kMaxDepth; });
        if (!request.is_object() || !request.contains("password") || !request.contains("newPassword") ||
            !request["password"].is_string() || !request["newPassword"].is_string())
            return refusal(400, -32600, "O pedido deve ser {\"password\":SENHA,\"newPassword\":NOVA}.");
        oldPassword = request["password"].get<std::string>();
        newPassword = request["newPassword"].get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return refusal(400, -32600, "O pedido deve ser {\"password\":SENHA,\"newPassword\":NOVA}.");
    }
    const std::int64_t nowSeconds = seconds(now());
    try {
        // A stolen token must not become a way round the lock on guessing passwords: the try is
        // counted as a sign-in's, before its check.
        const db::Attempt attempt = m_store->countAttempt(login, head.address, nowSeconds, m_options.failureWindow.count());
        std::int64_t until = attempt.lockedUntil;
        // The same rule and the same counter as in signIn(), keyed by login and address, so tries
        // made here and at sign-in add up to one limit.
        if (until <= nowSeconds && attempt.number > m_options.failureLimit) {
            until = nowSeconds + m_options.lockout.count();
            m_store->lockAddress(login, head.address, until);
        }
        if (until > nowSeconds) return locked(until - nowSeconds);
        const std::optional<db::UserRow> user = m_store->user(login);
        if (!user || !verifyPassword(user->passwordHash, oldPassword)) {
            if (attempt.number >= m_options.failureLimit)
                m_store->lockAddress(login, head.address, nowSeconds + m_options.lockout.count());
            log("password change refused for " + login + ": wrong password");
            return refusal(403, -32006, "A senha atual não confere.");
        }
        // Tested only after the old password has matched, so the new one's faults are told to
        // nobody who does not know the current one. The reason found goes to the log; the client
        // gets one fixed text that states both limits.
        if (const std::string why = passwordRefusal(newPassword, m_options.minPasswordLength); !why.empty()) {
            log("password change refused for " + login + ": " + why);
            return refusal(400, -32007, "A nova senha deve ter de " + std::to_string(m_options.minPasswordLength) +
                                            " caracteres a 1024 bytes.");
        }
        if (newPassword == oldPassword) return refusal(400, -32007, "A nova senha deve ser diferente da atual.");
        // Every session ends with the old password, this one included: the answer carries the
        // caller's new one.
        if (!m_store->setPasswordHash(login, hashPassword(newPassword, m_options.cost))) return notSignedIn();
        m_store->clearAttempts(login, head.address);
        const std::string token = newToken();
        const std::string hash = tokenHash(token);
        const std::int64_t expiresAt = nowSeconds + m_options.sessionLifetime.count();
        m_store->addSession(hash, login, nowSeconds, expiresAt);
        // The old token's entry has to go by hand, or recall() would keep accepting it until its
        // recheck was due.
        forget(tokenHash(bearer(head.authorization)));
        remember(hash, std::make_shared<const Caller>(Caller{login, user->branches, user->planBranches}), expiresAt);
        log("password changed for " + login);
        nlohmann::ordered_json answer = {{"token", token}, {"expiresAt", isoTime(expiresAt)}, {"branches", user->branches},
                                          {"planBranches", user->planBranches}};
        return HttpReply{200, answer.dump(), {{"Cache-Control", "no-store"}}};
    } catch (const db::DatabaseError& e) {
        logFailure("sign-in", e);
        return unavailable();
    }
}

void Gate::ping() { m_store->ping(); }

// The records of old attempts go at most once a minute, in a statement of their own, so the
// table holds about one window's attempts and a failed sign-in never pays for a large delete.
void Gate::purgeNowAndThen(std::int64_t now) {
    std::int64_t last = m_lastPurge.load();
    // When several failed sign-ins arrive together, the exchange succeeds for one thread and the
    // others return, so a single purge runs. With the last one at 1000, a call at 1059 does
    // nothing and one at 1060 purges.
    if (now - last < 60 || !m_lastPurge.compare_exchange_strong(last, now)) return;
    try {
        // The longer of the two spans is passed, so that neither the counting window nor a longer
        // lockout is cut short by the purge. A failure is only logged, because the sign-in's
        // answer does not depend on it.
        m_store->purgeAttempts(now, std::max(m_options.failureWindow.count(), m_options.lockout.count()));
    } catch (const db::DatabaseError& e) {
        logFailure("purge of old sign-in attempts", e);
    }
}

// The database's own message and detail go to the log alone; the client sees just the general text
// of unavailable().
void Gate::logFailure(const char* what, const db::DatabaseError& e) const {
    log(std::string(what) + " failed: " + e.what() + (e.detail().empty() ? "" : ": " + e.detail()));
}

void Gate::remember(const std::string& hash, CallerPtr caller, std::int64_t expiresAt) {
    const auto at = now();
    std::lock_guard lock(m_mutex);
    if (m_remembered.size() >= kMaxRemembered) {
        // Forgetting costs one more lookup, never a refusal: drop what is stale, or all.
        std::erase_if(m_remembered, [&](const auto& e) { return at - e.second.checkedAt >= m_options.recheck; });
        // Reached when too few entries were stale. After this the map is below the cap, so the
        // insertion that follows never takes it over kMaxRemembered.
        if (m_remembered.size() >= kMaxRemembered) m_remembered.clear();
    }
    m_remembered[hash] = Remembered{std::move(caller), at, expiresAt};
}

void Gate::forget(const std::string& hash) {
    std::lock_guard lock(m_mutex);
    m_remembered.erase(hash);
}

}  // namespace vor::auth
