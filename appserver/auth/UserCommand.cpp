#include "UserCommand.h"

#include "Gate.h"
#include "Secrets.h"
#include "appserver/db/Database.h"
#include "appserver/db/UserStore.h"
#include "wire/Redact.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace vor::auth {

std::string userUsage() {
    return "usage: vorserver [--db URL] user add LOGIN --branches CODE[,CODE...] [--plan CODE[,CODE...]]\n"
           "                    [--password-stdin]\n"
           "       vorserver [--db URL] user set LOGIN [--branches CODE[,CODE...]] [--plan CODE[,CODE...]]\n"
           "       vorserver [--db URL] user passwd LOGIN [--password-stdin]\n"
           "       vorserver [--db URL] user disable LOGIN | enable LOGIN | list\n"
           "\n"
           "  --db              database URL (VOR_DB; default sqlite:vor00220.db), before or after\n"
           "                    the subcommand\n"
           "  --branches        the branches the user may read, e.g. 0001,0002\n"
           "  --plan            those of them whose activities the user may change (\"\" for none)\n"
           "  --password-stdin  read the password from the first line of standard input; without\n"
           "                    it the password is asked for twice on the terminal\n"
           "  passwd, set and disable end the user's open sessions on every instance\n";
}

namespace {

class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Command {
    std::string databaseUrl = "sqlite:vor00220.db";
    std::string verb, login, branches, plan;
    bool branchesGiven = false;
    bool planGiven = false;
    bool passwordStdin = false;
};

Command parse(const std::vector<std::string>& args, std::size_t userAt,
              const std::function<const char*(const char*)>& getenv) {
    Command c;
    if (const char* db = getenv("VOR_DB"); db != nullptr && *db != '\0') c.databaseUrl = db;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i == userAt) continue;
        const std::string& a = args[i];
        const auto value = [&](const char* name) {
            if (i + 1 >= args.size()) throw UsageError(std::string(name) + ": a value is missing");
            return args[++i];
        };
        if (a == "--db") c.databaseUrl = value("--db");
        else if (a.starts_with("--db=")) c.databaseUrl = a.substr(5);
        else if (a == "--branches") c.branches = value("--branches"), c.branchesGiven = true;
        else if (a.starts_with("--branches=")) c.branches = a.substr(11), c.branchesGiven = true;
        else if (a == "--plan") c.plan = value("--plan"), c.planGiven = true;
        else if (a.starts_with("--plan=")) c.plan = a.substr(7), c.planGiven = true;
        else if (a == "--password-stdin") c.passwordStdin = true;
        else if (a == "--password" || a.starts_with("--password="))
            throw UsageError("a password is never taken from the command line: use --password-stdin");
        else if (a.starts_with("--")) throw UsageError("unknown option " + a.substr(0, a.find('=')));
        else words.push_back(a);
    }
    if (words.empty()) throw UsageError("user: a subcommand is missing");
    c.verb = words[0];
    const bool takesLogin = c.verb == "add" || c.verb == "set" || c.verb == "passwd" || c.verb == "disable" ||
                            c.verb == "enable";
    if (!takesLogin && c.verb != "list") throw UsageError("user: unknown subcommand " + c.verb);
    if (takesLogin && words.size() != 2) throw UsageError("user " + c.verb + ": expected one LOGIN");
    if (!takesLogin && words.size() != 1) throw UsageError("user list takes no arguments");
    if (takesLogin) c.login = words[1];
    if (takesLogin && !validLogin(c.login))
        throw UsageError("a login is 1 to 64 letters, digits or . _ @ -: " + c.login);
    if (c.verb == "add" && !c.branchesGiven) throw UsageError("user add: --branches is missing");
    const bool setsRights = c.verb == "add" || c.verb == "set";
    if (!setsRights && c.branchesGiven) throw UsageError("--branches only goes with user add and user set");
    if (!setsRights && c.planGiven) throw UsageError("--plan only goes with user add and user set");
    if (c.verb == "set" && !c.branchesGiven && !c.planGiven) throw UsageError("user set: --branches or --plan is missing");
    if (c.passwordStdin && c.verb != "add" && c.verb != "passwd")
        throw UsageError("--password-stdin only goes with user add and user passwd");
    return c;
}

std::vector<std::string> branchList(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string code = text.substr(start, comma - start);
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
    std::string line;
    for (int c; (c = std::fgetc(in)) != EOF && c != '\n';) line += static_cast<char>(c);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string askHidden(std::FILE* in, std::FILE* err, const char* prompt) {
    const int fd = fileno(in);
    termios old{};
    if (tcgetattr(fd, &old) != 0) throw std::runtime_error("cannot turn off the terminal's echo");
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::fputs(prompt, err);
    std::fflush(err);
    tcsetattr(fd, TCSAFLUSH, &quiet);
    std::string line = readLine(in);
    tcsetattr(fd, TCSAFLUSH, &old);
    std::fputs("\n", err);
    return line;
}

std::string password(const Command& c, std::FILE* in, std::FILE* err) {
    std::string first;
    if (c.passwordStdin) {
        first = readLine(in);
    } else {
        if (!isatty(fileno(in))) throw UsageError("no terminal to ask for the password: use --password-stdin");
        first = askHidden(in, err, "Password: ");
        std::string second = askHidden(in, err, "Password again: ");
        const bool same = first == second;
        sodium_memzero(second.data(), second.size());
        if (!same) throw std::runtime_error("the two passwords differ");
    }
    if (first.empty()) throw std::runtime_error("the password is empty");
    if (first.size() > 1024) throw std::runtime_error("the password is longer than 1024 bytes");
    return first;
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int run(const Command& c, std::FILE* in, std::FILE* out, std::FILE* err) {
    auto store = db::openUserStore(c.databaseUrl, 1);
    if (c.verb == "add") {
        db::UserRow user{c.login, {}, true, branchList(c.branches)};
        if (c.planGiven) user.planBranches = planList(c.plan);
        checkPlanWithin(user.planBranches, user.branches);
        std::string secret = password(c, in, err);
        user.passwordHash = hashPassword(secret, HashCost::interactive());
        sodium_memzero(secret.data(), secret.size());
        store->addUser(user);
        std::fprintf(err, "vorserver: user %s added with branches %s%s%s\n", c.login.c_str(), joined(user.branches).c_str(),
                     user.planBranches.empty() ? "" : ", planning ", joined(user.planBranches).c_str());
        return 0;
    }
    if (c.verb == "set") {
        const std::optional<db::UserRow> user = store->user(c.login);
        if (!user) throw db::UserError("no user " + c.login);
        std::optional<std::vector<std::string>> branches, plan;
        if (c.branchesGiven) branches = branchList(c.branches);
        if (c.planGiven) plan = planList(c.plan);
        const std::vector<std::string>& read = branches ? *branches : user->branches;
        // Branches taken away take their plan right with them.
        std::vector<std::string> planned = plan ? *plan : user->planBranches;
        if (plan) checkPlanWithin(*plan, read);
        std::erase_if(planned, [&](const std::string& b) { return std::find(read.begin(), read.end(), b) == read.end(); });
        if (!store->setRights(c.login, branches, planned)) throw db::UserError("no user " + c.login);
        std::fprintf(err, "vorserver: user %s now has branches %s, planning %s; its sessions are ended\n", c.login.c_str(),
                     joined(read).c_str(), planned.empty() ? "none" : joined(planned).c_str());
        return 0;
    }
    if (c.verb == "passwd") {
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
        std::fprintf(err, enable ? "vorserver: user %s enabled\n" : "vorserver: user %s disabled; its sessions are ended\n",
                     c.login.c_str());
        return 0;
    }
    std::fprintf(out, "%-24s %-9s %-9s %-15s %s\n", "LOGIN", "STATE", "SESSIONS", "BRANCHES", "PLAN");
    const std::int64_t now = nowSeconds();
    for (const db::UserRow& u : store->users()) {
        char line[512];
        std::snprintf(line, sizeof line, "%-24s %-9s %-9d %-15s %s", u.login.c_str(), u.enabled ? "enabled" : "disabled",
                      store->sessionCount(u.login, now), joined(u.branches).c_str(), joined(u.planBranches).c_str());
        std::string text = line;
        text.erase(text.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", text.c_str());
    }
    return 0;
}

}  // namespace

std::optional<int> runUserCommand(const std::vector<std::string>& args,
                                  const std::function<const char*(const char*)>& getenv, std::FILE* in, std::FILE* out,
                                  std::FILE* err) {
    // "user" is the first word that is no option and no option's value.
    std::size_t userAt = args.size();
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
