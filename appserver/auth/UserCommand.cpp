/*
 * Carries out the user administration commands directly on the database. runUserCommand finds the
 * word user among the arguments, parse turns the rest into a Command and refuses options that do
 * not go together, and run opens the store and executes the one verb. Wrong usage travels as
 * UsageError and ends with the usage text and exit code 2; other exceptions end with their message
 * and 1. Only the list and the help text go to out, everything else to err. Passwords reach the
 * store as hashes only.
 */
#include "UserCommand.h"

#include "Gate.h"
#include "Secrets.h"
#include "appserver/db/Backends.h"
#include "appserver/db/CsvFile.h"
#include "appserver/db/Database.h"
#include "appserver/db/UserStore.h"
#include "wire/Redact.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <chrono>
#include <stdexcept>

namespace vor::auth {

std::string userUsage() {
    return "usage: vorserver [--db URL] user add LOGIN --branches CODE[,CODE...] [--plan CODE[,CODE...]]\n"
           "                    [--password-stdin]\n"
           "       vorserver [--db URL] user add --from-csv FILE\n"
           "       vorserver [--db URL] user passwd LOGIN [--password-stdin]\n"
           "       vorserver [--db URL] user set LOGIN [--branches CODE[,CODE...]] [--plan CODE[,CODE...]]\n"
           "       vorserver [--db URL] user disable LOGIN | enable LOGIN | unlock LOGIN | remove LOGIN | list\n"
           "\n"
           "  --db              database URL (VOR_DB; default sqlite:vor00220.db), before or after\n"
           "                    the subcommand\n"
           "  --branches        the branches the user may read, e.g. 0001,0002\n"
           "  --plan            those of them whose activities the user may change (\"\" for none)\n"
           "  --password-stdin  read the password from the first line of standard input; without\n"
           "                    it the password is asked for twice on the terminal\n"
           "  --from-csv        add every user of FILE (columns login,branches,password; branches\n"
           "                    separated by blanks); all are checked before any is added. The file\n"
           "                    holds passwords: it must be readable by its owner only\n"
           "  --min-password-length N  (VOR_MIN_PASSWORD_LENGTH) shortest password taken, in\n"
           "                    characters; default 10\n"
           "  branches must exist in FILIAL (import them first)\n"
           "  passwd, set, disable and remove end the user's open sessions on every instance;\n"
           "  unlock lifts a lock after failed sign-ins\n";
}

namespace {

// Not only parse throws this: run does too, for a bad branch code or a missing terminal, for
// example. Its handler must stand before the one for std::exception, which would otherwise take it
// and answer without the usage text.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Command {
    std::string databaseUrl = "sqlite:vor00220.db";
    std::string verb, login, branches, plan;
    // Tells an option left out from one given with an empty value. For user set, --plan "" takes
    // all planning rights away, while no --plan keeps those that still fit the branches.
    bool branchesGiven = false;
    bool planGiven = false;
    bool passwordStdin = false;
    std::string fromCsv;  // user add --from-csv FILE
    std::size_t minPasswordLength = kDefaultMinPasswordLength;
};

// A whole number of at least 1, for --min-password-length.
std::size_t lengthSetting(const std::string& text) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The end pointer catches trailing text: "12x" parses as 12 but stops before the x. A minus
    // sign, a blank in front or an empty text already fails in from_chars, since n is unsigned.
    // The top of 1024 matches the longest password taken, so the minimum cannot exceed what
    // password() lets through.
    if (ec != std::errc{} || end != text.data() + text.size() || n < 1 || n > 1024)
        throw UsageError("--min-password-length takes a whole number from 1 to 1024: " + text);
    return n;
}

Command parse(const std::vector<std::string>& args, std::size_t userAt,
              const std::function<const char*(const char*)>& getenv) {
    Command c;
    // The environment is read before the arguments, so an option overwrites it. An empty variable
    // counts as unset. A malformed length in the environment is refused at once, even if the
    // option is given as well.
    if (const char* db = getenv("VOR_DB"); db != nullptr && *db != '\0') c.databaseUrl = db;
    if (const char* n = getenv("VOR_MIN_PASSWORD_LENGTH"); n != nullptr && *n != '\0') c.minPasswordLength = lengthSetting(n);
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Left out by position, not by its text, so that a login may itself be called user, as in
        // "user passwd user".
        if (i == userAt) continue;
        const std::string& a = args[i];
        // Moves i on to the value, so the loop does not see it again as a word or an option.
        // Whatever follows is taken, even if it begins with dashes.
        const auto value = [&](const char* name) {
            if (i + 1 >= args.size()) throw UsageError(std::string(name) + ": a value is missing");
            return args[++i];
        };
        // The forms with = cut off the name and its sign: "--db=" is 5 characters, "--branches="
        // 11. If an option is repeated, the last one counts. A password as an argument would show
        // in the process list and the shell's history, hence its own refusal. An unknown option is
        // reported up to its = only, so that a value is not echoed.
        if (a == "--db") c.databaseUrl = value("--db");
        else if (a.starts_with("--db=")) c.databaseUrl = a.substr(5);
        else if (a == "--branches") c.branches = value("--branches"), c.branchesGiven = true;
        else if (a.starts_with("--branches=")) c.branches = a.substr(11), c.branchesGiven = true;
        else if (a == "--plan") c.plan = value("--plan"), c.planGiven = true;
        else if (a.starts_with("--plan=")) c.plan = a.substr(7), c.planGiven = true;
        else if (a == "--password-stdin") c.passwordStdin = true;
        else if (a == "--from-csv") c.fromCsv = value("--from-csv");
        else if (a.starts_with("--from-csv=")) c.fromCsv = a.substr(11);
        else if (a == "--min-password-length") c.minPasswordLength = lengthSetting(value("--min-password-length"));
        else if (a.starts_with("--min-password-length=")) c.minPasswordLength = lengthSetting(a.substr(22));
        else if (a == "--password" || a.starts_with("--password="))
            throw UsageError("a password is never taken from the command line: use --password-stdin");
        else if (a.starts_with("--")) throw UsageError("unknown option " + a.substr(0, a.find('=')));
        else words.push_back(a);
    }
    if (words.empty()) throw UsageError("user: a subcommand is missing");
    c.verb = words[0];
    static const std::vector<std::string> withLogin = {"add", "passwd", "set", "disable", "enable", "unlock", "remove"};
    // With a file, add changes its shape: the logins come from the rows, so words may hold the
    // verb alone. From here on the two forms of add are told apart by this flag.
    const bool fromCsv = c.verb == "add" && !c.fromCsv.empty();
    const bool takesLogin = std::find(withLogin.begin(), withLogin.end(), c.verb) != withLogin.end() && !fromCsv;
    if (!takesLogin && c.verb != "list" && !fromCsv) throw UsageError("user: unknown subcommand " + c.verb);
    // The verb is counted too: "disable anna" makes two words, "list" makes one.
    if (takesLogin && words.size() != 2) throw UsageError("user " + c.verb + ": expected one LOGIN");
    if (!takesLogin && words.size() != 1)
        throw UsageError(fromCsv ? "user add --from-csv takes the logins from the file, not the command line"
                                 : "user list takes no arguments");
    if (takesLogin) c.login = words[1];
    if (takesLogin && !validLogin(c.login))
        throw UsageError("a login is 1 to 64 letters, digits or . _ @ -: " + c.login);
    if (!c.fromCsv.empty() && c.verb != "add") throw UsageError("--from-csv only goes with user add");
    if (fromCsv && (c.branchesGiven || c.planGiven || c.passwordStdin))
        throw UsageError("user add --from-csv takes branches and passwords from the file");
    if (c.verb == "add" && !fromCsv && !c.branchesGiven) throw UsageError("user add: --branches is missing");
    // The rights options are refused for the other verbs rather than ignored, so that nobody
    // believes "user enable LOGIN --branches 0001" has changed the branches.
    const bool setsRights = (c.verb == "add" && !fromCsv) || c.verb == "set";
    if (!setsRights && c.branchesGiven) throw UsageError("--branches only goes with user add and user set");
    if (!setsRights && c.planGiven) throw UsageError("--plan only goes with user add and user set");
    if (c.verb == "set" && !c.branchesGiven && !c.planGiven) throw UsageError("user set: --branches or --plan is missing");
    if (c.passwordStdin && c.verb != "add" && c.verb != "passwd")
        throw UsageError("--password-stdin only goes with user add and user passwd");
    return c;
}

// Gives the codes sorted and without duplicates: "0002, 0001,0002" becomes 0001 and 0002. An empty
// code is refused, and so is an empty text or a comma at the end.
std::vector<std::string> branchList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The comparison includes the end of the text, so that what follows a last comma is checked as
    // well: for "0001," the second round starts at 5, the size, and finds an empty code. After the
    // last code, start is the size plus 1 and the loop ends.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string code = text.substr(start, comma - start);
        // For a code of blanks only, the search gives npos and this erases everything; the next
        // line then erases from npos + 1, which is 0, and does no harm.
        code.erase(0, code.find_first_not_of(' '));
        code.erase(code.find_last_not_of(' ') + 1);
        if (!validBranch(code)) throw UsageError("a branch code is 1 to 4 letters or digits: '" + code + "'");
        if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
        start = comma + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The plan branches: a branch list, or none at all for an empty text.
std::vector<std::string> planList(const std::string& text) {
    // branchList would refuse an empty text, but for planning it is a valid wish: no rights at
    // all.
    if (text.find_first_not_of(' ') == std::string::npos) return {};
    return branchList(text);
}

// The plan branches must be among the branches read: planning what one cannot see is no right.
void checkPlanWithin(const std::vector<std::string>& plan, const std::vector<std::string>& branches) {
    for (const std::string& b : plan)
        if (std::find(branches.begin(), branches.end(), b) == branches.end())
            throw UsageError("--plan names branch " + b + ", which is not among the user's branches");
}

std::string joined(const std::vector<std::string>& codes) {
    std::string out;
    for (const std::string& b : codes) out += (out.empty() ? "" : ",") + b;
    return out;
}

// One line of in without its line end; the buffer is wiped after use.
std::string readLine(std::FILE* in) {
    // Stops at the first line end and leaves the rest of the input unread. An input that has ended
    // gives an empty line, which password() refuses. The carriage return of a file with Windows
    // line ends is dropped, or it would become part of the password.
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string askHidden(std::FILE* in, std::FILE* err, const char* prompt) {
    const int fd = fileno(in);
    termios old{};
    // Fails before the prompt is shown, so nobody is asked to type a password that would be
    // visible.
    if (tcgetattr(fd, &old) != 0) throw std::runtime_error("cannot turn off the terminal's echo");
    termios quiet = old;
    // Only the echo goes; the terminal still collects a whole line, so the erase key works while
    // typing.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::fputs(prompt, err);
    std::fflush(err);
    // TCSAFLUSH throws away what was typed but not yet read, so keys pressed before the prompt do
    // not end up in the password.
    tcsetattr(fd, TCSAFLUSH, &quiet);
    std::string line = readLine(in);
    tcsetattr(fd, TCSAFLUSH, &old);
    // The user's own Enter was not echoed, so the cursor still stands behind the prompt.
    std::fputs("\n", err);
    return line;
}

void checkPasswordLength(const std::string& secret, std::size_t minimum) {
    if (const std::string why = passwordRefusal(secret, minimum); !why.empty())
        throw std::runtime_error(why + " (--min-password-length)");
}

// Refuses branches that FILIAL does not hold: a typing error would otherwise give a right to
// nothing, or to a branch created later by someone else.
void checkBranchesExist(const std::string& url, const std::vector<std::string>& branches) {
    std::vector<std::string> known = db::existingKeys(url, db::Table::Filial, 1);
    for (std::string& k : known) k.pop_back();  // the key separator
    // All missing codes are gathered first, so that one message names every one of them.
    std::string unknown;
    for (const std::string& b : branches)
        if (std::find(known.begin(), known.end(), b) == known.end()) unknown += (unknown.empty() ? "" : ", ") + b;
    if (!unknown.empty()) throw db::UserError("no branch " + unknown + " in FILIAL (import the branches first)");
}

// Returns the password in the clear; the caller hashes it and then wipes it. The length rules hold
// for both sources, terminal and standard input.
std::string password(const Command& c, std::FILE* in, std::FILE* err) {
    std::string first;
    if (c.passwordStdin) {
        first = readLine(in);
    } else {
        // Without this option, piped input is refused and not silently read as a password.
        if (!isatty(fileno(in))) throw UsageError("no terminal to ask for the password: use --password-stdin");
        first = askHidden(in, err, "Password: ");
        std::string second = askHidden(in, err, "Password again: ");
        // The result is kept so that the second copy can be wiped before a mismatch throws.
        const bool same = first == second;
        sodium_memzero(second.data(), second.size());
        if (!same) throw std::runtime_error("the two passwords differ");
    }
    if (first.empty()) throw std::runtime_error("the password is empty");
    if (first.size() > 1024) throw std::runtime_error("the password is longer than 1024 bytes");
    try {
        checkPasswordLength(first, c.minPasswordLength);
    } catch (...) {
        // Wiped here because the exception leaves the caller without a string to wipe.
        sodium_memzero(first.data(), first.size());
        throw;
    }
    return first;
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// user add --from-csv: every row checked (login, branches, password, no login twice, none
// that exists) before the first is added.
int addFromCsv(const Command& c, db::UserStore& store, std::FILE* err) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::perms perms = fs::status(c.fromCsv, ec).permissions();
    if (ec) throw std::runtime_error(c.fromCsv + ": cannot be read");
    // A single bit for group or others is enough for a refusal: mode 0640 fails on the group's
    // read bit, 0600 passes.
    if ((perms & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none)
        throw std::runtime_error(c.fromCsv + " holds passwords and others may read it: chmod 600 it first");
    db::CsvFile file(c.fromCsv);
    std::vector<std::string> fields;
    if (!file.next(fields)) file.fail("the file is empty: its first line must name the columns login,branches,password");
    // The number of columns stands for "not found", since no column has that index.
    std::size_t at[3] = {fields.size(), fields.size(), fields.size()};
    const char* names[3] = {"login", "branches", "password"};
    // Columns are found by name, so their order is free and further ones are ignored. A first line
    // of password,login,branches gives at = 1, 2, 0.
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            if (fields[i] == names[k]) at[k] = i;
    for (std::size_t k = 0; k < 3; ++k)
        if (at[k] == fields.size()) file.fail(std::string("column ") + names[k] + " is missing from the first line");
    // Kept apart because fields is overwritten by each row. A row of another width is refused
    // before at is used on it, so the three indexes stay within the row.
    const std::size_t width = fields.size();
    std::vector<db::UserRow> users;
    std::vector<std::string> seen;
    while (file.next(fields)) {
        if (fields.size() != width) file.fail(std::to_string(fields.size()) + " values where the first line names " + std::to_string(width));
        // The file has no column for planning rights, so these users start without any; user set
        // --plan gives them later.
        db::UserRow user{fields[at[0]], {}, true, {}};
        if (!validLogin(user.login)) file.fail("a login is 1 to 64 letters, digits or . _ @ -: " + user.login);
        // The store cannot notice this, because no row is added until the whole file has been
        // checked.
        if (std::find(seen.begin(), seen.end(), user.login) != seen.end()) file.fail("user " + user.login + " is on an earlier line too");
        if (store.user(user.login)) file.fail("user " + user.login + " exists already");
        std::string spaced = fields[at[1]];
        // Turns the blanks into the commas branchList expects: "0001 0002" becomes "0001,0002".
        // Two blanks in a row make an empty code, which is refused.
        std::replace(spaced.begin(), spaced.end(), ' ', ',');
        // A reference, not a copy, so that wiping it clears the password in the row itself.
        std::string& secret = fields[at[2]];
        // An error of these checks is passed on through file.fail, as the other errors of a row
        // are, after the password is wiped. A bad branch code is thus reported as a fault of the
        // file.
        try {
            user.branches = branchList(spaced);
            checkBranchesExist(c.databaseUrl, user.branches);
            checkPasswordLength(secret, c.minPasswordLength);
        } catch (const std::exception& e) {
            sodium_memzero(secret.data(), secret.size());
            file.fail(e.what());
        }
        // Only the hash is kept while the remaining rows are checked. It is slow on purpose, so
        // the time for a long file grows with its rows.
        user.passwordHash = hashPassword(secret, HashCost::interactive());
        sodium_memzero(secret.data(), secret.size());
        seen.push_back(user.login);
        users.push_back(std::move(user));
    }
    // Every user is added by a call of its own and reported after it. If one call throws, the
    // lines printed so far name the users already added.
    for (const db::UserRow& user : users) {
        store.addUser(user);
        std::fprintf(err, "vorserver: user %s added with branches %s\n", user.login.c_str(), joined(user.branches).c_str());
    }
    std::fprintf(err, "vorserver: %zu users added from %s\n", users.size(), file.name().c_str());
    return 0;
}

int run(const Command& c, std::FILE* in, std::FILE* out, std::FILE* err) {
    auto store = db::openUserStore(c.databaseUrl, 1);
    if (c.verb == "add" && !c.fromCsv.empty()) return addFromCsv(c, *store, err);
    if (c.verb == "remove") {
        if (!store->removeUser(c.login)) throw db::UserError("no user " + c.login);
        std::fprintf(err, "vorserver: user %s removed, with its sessions\n", c.login.c_str());
        return 0;
    }
    if (c.verb == "unlock") {
        // Looked up first because the result of unlockLogin is not used, and a mistyped login
        // would otherwise be reported as unlocked.
        if (!store->user(c.login)) throw db::UserError("no user " + c.login);
        (void)store->unlockLogin(c.login);  // from every address
        std::fprintf(err, "vorserver: sign-ins of %s are no longer locked\n", c.login.c_str());
        return 0;
    }
    if (c.verb == "add") {
        // Everything that can be refused without the password is checked first, so a typing error
        // in a branch shows before anyone is asked to type a password twice.
        db::UserRow user{c.login, {}, true, branchList(c.branches)};
        if (c.planGiven) user.planBranches = planList(c.plan);
        // Once the plan branches are known to be among those read, checking the latter against
        // FILIAL covers both.
        checkPlanWithin(user.planBranches, user.branches);
        checkBranchesExist(c.databaseUrl, user.branches);
        if (store->user(c.login)) throw db::UserError("user " + c.login + " exists already");
        std::string secret = password(c, in, err);
        user.passwordHash = hashPassword(secret, HashCost::interactive());
        sodium_memzero(secret.data(), secret.size());
        store->addUser(user);
        std::fprintf(err, "vorserver: user %s added with branches %s%s%s\n", c.login.c_str(), joined(user.branches).c_str(),
                     user.planBranches.empty() ? "" : ", planning ", joined(user.planBranches).c_str());
        return 0;
    }
    if (c.verb == "set") {
        // The stored row fills in what the command leaves out: with --plan alone, the new plan is
        // checked against the branches the user already has.
        const std::optional<db::UserRow> user = store->user(c.login);
        if (!user) throw db::UserError("no user " + c.login);
        // Without --branches this stays empty, and setRights is handed the empty optional, not the
        // stored list.
        std::optional<std::vector<std::string>> branches, plan;
        if (c.branchesGiven) branches = branchList(c.branches);
        if (branches) checkBranchesExist(c.databaseUrl, *branches);
        if (c.planGiven) plan = planList(c.plan);
        const std::vector<std::string>& read = branches ? *branches : user->branches;
        // Branches taken away take their plan right with them.
        std::vector<std::string> planned = plan ? *plan : user->planBranches;
        // A plan given now must fit exactly, while a stored one is trimmed below. For a user who
        // reads 0001 and 0002 and plans 0002, "--branches 0001" alone leaves no planning rights,
        // but together with "--plan 0002" it is refused.
        if (plan) checkPlanWithin(*plan, read);
        std::erase_if(planned, [&](const std::string& b) { return std::find(read.begin(), read.end(), b) == read.end(); });
        // The user was found above but may have been removed since by another process.
        if (!store->setRights(c.login, branches, planned)) throw db::UserError("no user " + c.login);
        std::fprintf(err, "vorserver: user %s now has branches %s, planning %s; its sessions are ended\n", c.login.c_str(),
                     joined(read).c_str(), planned.empty() ? "none" : joined(planned).c_str());
        return 0;
    }
    if (c.verb == "passwd") {
        // Asked before the password, so a mistyped login is reported at once. The result of
        // setPasswordHash is checked as well, since the user may be removed while the password is
        // being typed.
        if (!store->user(c.login)) throw db::UserError("no user " + c.login);
        std::string secret = password(c, in, err);
        const std::string hash = hashPassword(secret, HashCost::interactive());
        sodium_memzero(secret.data(), secret.size());
        if (!store->setPasswordHash(c.login, hash)) throw db::UserError("no user " + c.login);
        std::fprintf(err, "vorserver: password of %s changed; its sessions are ended\n", c.login.c_str());
        return 0;
    }
    if (c.verb == "disable" || c.verb == "enable") {
        const bool enable = c.verb == "enable";
        if (!store->setEnabled(c.login, enable)) throw db::UserError("no user " + c.login);
        // Both texts hold exactly one %s, for the login; keep it so when changing either.
        std::fprintf(err, enable ? "vorserver: user %s enabled\n" : "vorserver: user %s disabled; its sessions are ended\n",
                     c.login.c_str());
        return 0;
    }
    // Only list gets here, as parse refuses unknown verbs and the others have returned. A verb
    // added to parse needs its own branch above, or it would print this table.
    std::fprintf(out, "%-24s %-9s %-9s %-15s %s\n", "LOGIN", "STATE", "SESSIONS", "BRANCHES", "PLAN");
    const std::int64_t now = nowSeconds();
    for (const db::UserRow& u : store->users()) {
        char line[512];
        std::snprintf(line, sizeof line, "%-24s %-9s %-9d %-15s %s", u.login.c_str(), u.enabled ? "enabled" : "disabled",
                      store->sessionCount(u.login, now), joined(u.branches).c_str(), joined(u.planBranches).c_str());
        std::string text = line;
        // The padded columns leave blanks at the end of the line when a user has no planning
        // rights.
        text.erase(text.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", text.c_str());
    }
    return 0;
}

}  // namespace

// An empty result means that this is no user command and the caller should go on with the
// arguments; otherwise it holds the exit code.
std::optional<int> runUserCommand(const std::vector<std::string>& args,
                                  const std::function<const char*(const char*)>& getenv, std::FILE* in, std::FILE* out,
                                  std::FILE* err) {
    // "user" is the first word that is no option and no option's value.
    std::size_t userAt = args.size();
    // For "--db URL user list" the value at 1 is stepped over and user is found at 2. No other
    // option's value is skipped, so in front of user those must be written with =, as in
    // --min-password-length=12. Any other first word ends the search.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--db") {
            ++i;
            continue;
        }
        if (args[i].starts_with("--")) continue;
        if (args[i] == "user") userAt = i;
        break;
    }
    if (userAt == args.size()) return std::nullopt;
    // Looked for before parsing, so help is given even for an incomplete command and without
    // opening the database.
    if (std::find(args.begin(), args.end(), "--help") != args.end() || std::find(args.begin(), args.end(), "-h") != args.end()) {
        std::fputs(userUsage().c_str(), out);
        return 0;
    }
    try {
        return run(parse(args, userAt, getenv), in, out, err);
    } catch (const UsageError& e) {
        std::fprintf(err, "vorserver: %s\n%s", e.what(), userUsage().c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(err, "vorserver: %s\n", e.what());
        return 1;
    }
}

}  // namespace vor::auth
