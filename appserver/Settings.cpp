/*
 * Turns the environment and the command line into one Settings value. parseSettings starts from
 * the defaults in the structs, applies the variables that are set and then goes through the
 * arguments, so a later source overwrites an earlier one. A setting that carries a value ends in
 * apply, whichever source it came from; apply picks the field by key and has number check the
 * range, so a flag and its variable share one set of limits. Bad input is thrown as
 * std::invalid_argument, and no half-filled Settings reaches the caller.
 */
#include "Settings.h"

#include <arpa/inet.h>

#include <charconv>
#include <limits>
#include <stdexcept>

namespace vor::appserver {

// The text is written by hand: nothing ties it to kVariables, to apply or to the initialisers of
// ServerOptions and Settings. Whoever changes a default, a limit or a flag there has to change its
// passage here too.
std::string usage() {
    // Adjacent literals join into one string, so each line needs its own newline at the end.
    return "usage: vorserver [--listen ADDRESS:PORT] [--db sqlite:PATH | --db postgresql://...]\n"
           "                 [--threads N] [--workers N] [--max-body BYTES] [--max-connections N]\n"
           "                 [--max-connections-per-address N] [--call-deadline-ms N] [--max-codes N]\n"
           "                 [--read-timeout-ms N] [--write-timeout-ms N] [--stop-grace-ms N]\n"
           "                 [--health-timeout-ms N] [--max-subscribers N] [--max-subscribers-per-user N]\n"
           "                 [--sign-in-threads N] [--sign-in-queue N] [--sign-in-rate N]\n"
           "                 [--tls-handshake-timeout-ms N]\n"
           "                 [--quiet] [--min-password-length N] [--trusted-proxies ADDRESSES]\n"
           "                 [--log-format text|json]\n"
           "                 [--demo-data [--seed N] [--activities N]] [--help] [--version]\n"
           "\n"
           "  --listen           address and port to serve on (VOR_LISTEN; default 127.0.0.1:8220)\n"
           "  --db               database URL (VOR_DB; default sqlite:vor00220.db, created with demo\n"
           "                     data when it is missing or empty; an SQLite file named here must exist;\n"
           "                     PostgreSQL is never filled: its schema comes from vorserver migrate)\n"
           "  --threads          io threads (VOR_THREADS; default 2)\n"
           "  --workers          threads and database connections for calls (VOR_WORKERS; default 4)\n"
           "  --max-body         largest request body in bytes, 413 beyond (VOR_MAX_BODY; default 1048576)\n"
           "  --max-connections  open connections at most (VOR_MAX_CONNECTIONS; default 512); at the cap the\n"
           "                     connection idle longest is closed for a new one, 503 when none is idle\n"
           "  --max-connections-per-address  the same cap for the connections of one client address\n"
           "                     (VOR_MAX_CONNECTIONS_PER_ADDRESS; default 256)\n"
           "  --call-deadline-ms a call that needs the database is answered within this; a query still\n"
           "                     running is cancelled (VOR_CALL_DEADLINE_MS; default 10000)\n"
           "  --max-codes        codes one filter selection may hold (VOR_MAX_CODES; default 5000)\n"
           "  --read-timeout-ms  a request must arrive within this, 408 otherwise; idle connections close\n"
           "                     after it (VOR_READ_TIMEOUT_MS; default 30000)\n"
           "  --write-timeout-ms an answer must be sent (taken by the client) within this\n"
           "                     (VOR_WRITE_TIMEOUT_MS; default 30000)\n"
           "  --stop-grace-ms    on SIGTERM, calls under way may finish within this; then they are\n"
           "                     cancelled (VOR_STOP_GRACE_MS; default 10000)\n"
           "  --health-timeout-ms GET /health is 503 when the database has not answered within this\n"
           "                     (VOR_HEALTH_TIMEOUT_MS; default 2000)\n"
           "  --sign-in-threads  threads that check passwords, apart from the calls' (VOR_SIGN_IN_THREADS;\n"
           "                     default 2); each check takes about 64 MiB while it runs\n"
           "  --sign-in-queue    sign-ins that may wait for those threads; more get 503 with Retry-After\n"
           "                     at once (VOR_SIGN_IN_QUEUE; default 16)\n"
           "  --sign-in-rate     sign-ins a minute from one client address, in bursts of 10; more get 429\n"
           "                     (VOR_SIGN_IN_RATE; default 30; 0: no limit)\n"
           "  --tls-handshake-timeout-ms  a TLS handshake must end within this of the connection\n"
           "                     (VOR_TLS_HANDSHAKE_TIMEOUT_MS; default 5000)\n"
           "  --max-subscribers  change-feed streams (GET /events) on this instance at most, 503 beyond; they\n"
           "                     do not count against --max-connections (VOR_MAX_SUBSCRIBERS; default 10000)\n"
           "  --max-subscribers-per-user  the same for the streams of one user (VOR_MAX_SUBSCRIBERS_PER_USER;\n"
           "                     default 8)\n"
           "  --quiet            no log line per call (VOR_QUIET=1; any other value keeps them)\n"
           "  --log-format       text or json: one JSON object per line for log collectors\n"
           "                     (VOR_LOG_FORMAT; default text)\n"
           "  --trusted-proxies  addresses of the balancers in front, comma-separated: from these,\n"
           "                     X-Real-IP or X-Forwarded-For names the client in the log\n"
           "                     (VOR_TRUSTED_PROXIES; default none)\n"
           "  --min-password-length  the shortest new password a user may choose, in characters\n"
           "                     (VOR_MIN_PASSWORD_LENGTH; default 10)\n"
           "  --session-hours    a sign-in lasts this many hours (VOR_SESSION_HOURS; default 12)\n"
           "  --tls-cert, --tls-key  PEM files of the certificate chain and its key: HTTPS only\n"
           "                     (VOR_TLS_CERT, VOR_TLS_KEY); without them only loopback is served\n"
           "  --demo-data        replace the database's content with demo data and exit\n"
           "  --seed, --activities  the demo data's seed and number of activities, with --demo-data or\n"
           "                     when an empty SQLite file is filled at start (defaults 20240310, 5000)\n"
           "  --help, -h         this text; every flag also takes the form --flag=value\n"
           "\n"
           "Users (who may sign in, and their branches): vorserver user --help\n";
}

namespace {

// Converts the whole text or throws; min and max are both allowed values. T is deduced from the
// limits, so plain literals give int, and a field of another type names T at the call. name is
// only for the message: the flag or the variable, as the user wrote it.
template <typename T>
T number(const std::string& name, const std::string& text, T min, T max) {
    // from_chars leaves value alone when it fails; the test below looks at ec first, so the zero
    // set here is never taken for a parsed number.
    T value{};
    // from_chars takes no leading blank and no plus sign, and no minus sign for an unsigned T. It
    // also ignores the locale, so a setting reads the same on every machine.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Three kinds of bad text end here: no number or one too large for T (ec), something left
    // after the number (end), and a number outside the limits. For a port, "70000" does not fit
    // std::uint16_t and sets ec; "80x" parses as 80 but stops before the x; empty text sets ec as
    // well.
    if (ec != std::errc{} || end != text.data() + text.size() || value < min || value > max)
        throw std::invalid_argument(name + ": not a number from " + std::to_string(min) + " to " + std::to_string(max) +
                                    ": " + text);
    return value;
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8220" has its last
// one at index 5, which gives "[::1]" and "8220".
void setListen(Settings& s, const std::string& name, const std::string& text) {
    // ADDRESS:PORT, the address in brackets for IPv6 ([::1]:8220).
    const auto colon = text.rfind(':');
    // A colon at index 0 means that the address is empty, as in ":8220"; it is refused rather than
    // read as every interface.
    if (colon == std::string::npos || colon == 0) throw std::invalid_argument(name + ": expected ADDRESS:PORT: " + text);
    std::string address = text.substr(0, colon);
    // The brackets only set the address apart from the port and are no part of it: "[::1]" becomes
    // "::1". The size test leaves a bare "[]" as it stands.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    // The address is not checked here: the Server constructor throws for one that is no IP
    // address.
    s.server.address = address;
    s.server.port = number<std::uint16_t>(name, text.substr(colon + 1), 0, 65535);
}

// One setting, whether it came from a flag or a variable.
void apply(Settings& s, const std::string& key, const std::string& name, const std::string& value) {
    // Each branch converts and checks its value before it assigns, so a refused value never
    // reaches the field. The largest time allowed, 86'400'000 ms, is one day (24 * 3'600'000) and
    // fits the int that number deduces. A lower limit of 0 stands where zero has a meaning of its
    // own: no grace at stop, no sign-in waiting, no sign-in rate. A key that matches no branch
    // throws at the end of the chain.
    if (key == "listen") setListen(s, name, value);
    else if (key == "db") {
        // The URL is taken as text; nothing here looks at its scheme or its path.
        s.databaseUrl = value;
        // Set even when the given URL equals the default: what counts is that someone named the
        // database, not which one.
        s.databaseGiven = true;
    }
    else if (key == "threads") s.server.ioThreads = number(name, value, 1, 256);
    else if (key == "workers") s.server.workerThreads = number(name, value, 1, 256);
    else if (key == "max-body") s.server.maxBodyBytes = number<std::size_t>(name, value, 1, std::size_t{1} << 31);
    else if (key == "max-connections") s.server.maxConnections = number(name, value, 1, 1'000'000);
    else if (key == "max-connections-per-address") s.server.maxConnectionsPerAddress = number(name, value, 1, 1'000'000);
    else if (key == "call-deadline-ms") s.server.callDeadline = std::chrono::milliseconds(number(name, value, 1, 86'400'000));
    else if (key == "max-codes") s.server.maxCodes = number<std::size_t>(name, value, 1, 10'000'000);
    else if (key == "stop-grace-ms") s.server.stopGrace = std::chrono::milliseconds(number(name, value, 0, 86'400'000));
    else if (key == "read-timeout-ms") s.server.readTimeout = std::chrono::milliseconds(number(name, value, 1, 86'400'000));
    else if (key == "write-timeout-ms") s.server.writeTimeout = std::chrono::milliseconds(number(name, value, 1, 86'400'000));
    else if (key == "health-timeout-ms") s.server.healthTimeout = std::chrono::milliseconds(number(name, value, 1, 600'000));
    else if (key == "sign-in-threads") s.server.signInThreads = number(name, value, 1, 64);
    else if (key == "sign-in-queue") s.server.signInQueue = number(name, value, 0, 100'000);
    else if (key == "sign-in-rate") s.server.signInsPerMinute = number(name, value, 0, 1'000'000);
    else if (key == "tls-handshake-timeout-ms")
        s.server.tlsHandshakeTimeout = std::chrono::milliseconds(number(name, value, 1, 600'000));
    else if (key == "max-subscribers") s.server.maxSubscribers = number<std::size_t>(name, value, 1, 1'000'000);
    else if (key == "max-subscribers-per-user")
        s.server.maxSubscribersPerUser = number<std::size_t>(name, value, 1, 10'000);
    else if (key == "session-hours") s.sessionLifetime = std::chrono::hours(number(name, value, 1, 24 * 366));
    else if (key == "trusted-proxies") {
        // A list replaces the one before it, so --trusted-proxies overrides VOR_TRUSTED_PROXIES
        // instead of adding to it.
        s.server.trustedProxies.clear();
        std::size_t from = 0;
        // The test is <= so that the item after a trailing comma is looked at too: it is empty,
        // and so refused as no IP address. An empty list is refused in the same way.
        while (from <= value.size()) {
            // Without a further comma find gives npos; min turns that into the end of the text, so
            // the last item needs no case of its own.
            const std::size_t comma = std::min(value.find(',', from), value.size());
            // Blanks are not trimmed, so the list has to be written without any: " ::1" is no
            // address to inet_pton.
            const std::string address = value.substr(from, comma - from);
            // Room for the 16 bytes of an IPv6 address, the larger of the two kinds. Only the
            // return value of inet_pton is used; the bytes are dropped.
            unsigned char bytes[16];
            if (inet_pton(AF_INET, address.c_str(), bytes) != 1 && inet_pton(AF_INET6, address.c_str(), bytes) != 1)
                throw std::invalid_argument(name + ": not an IP address: " + address);
            // Stored as typed, not in a normal form, although IPv6 has several spellings for one
            // address.
            s.server.trustedProxies.push_back(address);
            // Steps over the comma; after the last item this is one past the size, which ends the
            // loop.
            from = comma + 1;
        }
    }
    else if (key == "log-format") {
        // Exact words in lower case only: a mistyped format stops the start instead of falling
        // back to text.
        if (value != "text" && value != "json") throw std::invalid_argument(name + ": text or json, not " + value);
        // Assigned both ways, so --log-format text undoes a json that came from the variable.
        s.server.logJson = value == "json";
    }
    else if (key == "min-password-length") s.minPasswordLength = number<std::size_t>(name, value, 1, 1024);
    else if (key == "tls-cert") s.server.tlsCertFile = value;
    else if (key == "tls-key") s.server.tlsKeyFile = value;
    else if (key == "seed") s.seed = number<std::uint64_t>(name, value, 0, std::numeric_limits<std::uint64_t>::max());
    else if (key == "activities") s.activities = number<std::int64_t>(name, value, 0, 100'000'000);
    else throw std::invalid_argument("unknown option " + name);
}

// Ties an environment variable to the key that apply knows; the key is also the flag's name
// without its dashes.
struct Variable {
    const char* env;
    const char* key;
};
// Serves two ends: parseSettings reads these variables, and it accepts as flags only the keys
// listed here besides seed and activities. A new setting therefore needs a row here and a branch
// in apply. Without the row its flag is unknown; without the branch apply throws as soon as the
// setting is used.
constexpr Variable kVariables[] = {
    {"VOR_LISTEN", "listen"},           {"VOR_DB", "db"},
    {"VOR_THREADS", "threads"},         {"VOR_WORKERS", "workers"},
    {"VOR_MAX_BODY", "max-body"},       {"VOR_MAX_CONNECTIONS", "max-connections"},
    {"VOR_READ_TIMEOUT_MS", "read-timeout-ms"}, {"VOR_WRITE_TIMEOUT_MS", "write-timeout-ms"},
    {"VOR_MAX_CONNECTIONS_PER_ADDRESS", "max-connections-per-address"},
    {"VOR_CALL_DEADLINE_MS", "call-deadline-ms"}, {"VOR_MAX_CODES", "max-codes"},
    {"VOR_STOP_GRACE_MS", "stop-grace-ms"},
    {"VOR_HEALTH_TIMEOUT_MS", "health-timeout-ms"},
    {"VOR_SESSION_HOURS", "session-hours"},  {"VOR_MAX_SUBSCRIBERS", "max-subscribers"},
    {"VOR_MAX_SUBSCRIBERS_PER_USER", "max-subscribers-per-user"},  {"VOR_TLS_CERT", "tls-cert"},
    {"VOR_TLS_KEY", "tls-key"},         {"VOR_MIN_PASSWORD_LENGTH", "min-password-length"},
    {"VOR_TRUSTED_PROXIES", "trusted-proxies"}, {"VOR_LOG_FORMAT", "log-format"},
    {"VOR_SIGN_IN_THREADS", "sign-in-threads"}, {"VOR_SIGN_IN_QUEUE", "sign-in-queue"},
    {"VOR_SIGN_IN_RATE", "sign-in-rate"},  {"VOR_TLS_HANDSHAKE_TIMEOUT_MS", "tls-handshake-timeout-ms"},
};

}  // namespace

// The order of the two passes is what makes flags win. A bad variable throws in the first pass,
// even when a flag would have replaced its value.
Settings parseSettings(const std::vector<std::string>& args, const std::function<const char*(const char*)>& getenv) {
    // Holds the defaults from the member initialisers; whatever no source names stays so.
    Settings s;
    for (const Variable& v : kVariables)
        if (const char* value = getenv(v.env); value != nullptr && *value != '\0') apply(s, v.key, v.env, value);
    // Outside kVariables, because --quiet takes no value. Anything but exactly "1" leaves the log
    // lines on, "true" and "yes" included.
    if (const char* quiet = getenv("VOR_QUIET"); quiet != nullptr && std::string_view(quiet) == "1")
        s.server.logCalls = false;
    // The journal stamps every line itself.
    if (const char* journal = getenv("JOURNAL_STREAM"); journal != nullptr && *journal != '\0')
        s.server.logTimestamps = false;

    // Arguments apply from left to right, so the last of a repeated flag wins. The index is
    // advanced inside the loop when a value stands in an argument of its own.
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // The switches without a value are matched whole and come first; otherwise the branch for
        // "--" below would refuse them as unknown. --help and --version only set a flag, and
        // parsing goes on, so an error further along still throws.
        if (arg == "--help" || arg == "-h") s.help = true;
        else if (arg == "--version") s.version = true;
        else if (arg == "--demo-data") s.demoData = true;
        else if (arg == "--quiet") s.server.logCalls = false;
        else if (arg.rfind("--", 0) == 0) {
            // value stays empty until one of the two forms below fills it.
            std::string key = arg.substr(2), value;
            // The name up to the first '='; without one, find gives npos and substr takes the
            // whole key.
            const std::string bare = key.substr(0, key.find('='));
            // These two have no environment variable and so no row in the table; they are named
            // here by hand.
            bool known = bare == "seed" || bare == "activities";
            for (const Variable& v : kVariables) known = known || bare == v.key;
            // Checked before the value is looked for, so a mistyped flag at the end of the line is
            // reported as unknown, not as lacking its value.
            if (!known) throw std::invalid_argument("unknown option --" + bare);
            if (const auto eq = key.find('='); eq != std::string::npos) {
                // Taken before key is cut on the next line, which would lose it.
                value = key.substr(eq + 1);
                key = key.substr(0, eq);
            } else {
                // i + 1 rather than size() - 1, which would wrap for an empty list.
                if (i + 1 >= args.size()) throw std::invalid_argument(arg + ": a value is missing");
                // Takes the next argument whatever it looks like, even one that begins with
                // dashes, and moves i past it so that the loop does not read it again.
                value = args[++i];
            }
            // The dashes are put back, so that an error names the flag as it was typed.
            apply(s, key, "--" + key, value);
        } else {
            // There are no positional arguments, so a stray word stops the start instead of being
            // ignored.
            throw std::invalid_argument("unexpected argument " + arg);
        }
    }
    return s;
}

}  // namespace vor::appserver
