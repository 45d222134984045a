/*
 * Builds the server's log lines and writes them to stderr as plain text or as JSON objects.
 * logLine reads the process-wide format switch and passes it to formatLine, which takes the format
 * as an argument and so can be used without touching that switch. Escaping is a separate step that
 * callers apply to request text before they put it into a message.
 */
#include "Log.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vor::appserver {

std::string escapeForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // char may be signed; without the cast a byte such as 0xe9 would be negative and index
        // outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        // A newline becomes \x0a. The backslash becomes \x5c, so a literal "\x0a" sent by a client
        // cannot be mistaken for an escaped newline.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += ch;
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::string logTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    // gmtime_r fills a local struct, whereas gmtime shares a static one between threads logging at
    // once.
    gmtime_r(&secs, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

bool logUnderJournal() {
    // systemd sets this variable for services whose output goes to the journal; an empty value
    // counts as unset.
    const char* stream = std::getenv("JOURNAL_STREAM");
    return stream != nullptr && *stream != '\0';
}

namespace {
std::atomic<bool> g_jsonLogs{false};
}  // namespace

void setJsonLogs(bool json) { g_jsonLogs = json; }

std::string formatLine(std::string_view text, bool timestamps, bool json, const std::vector<LogField>& fields) {
    if (!json) {
        std::string line = timestamps ? logTimestamp() : std::string();
        line += "vorserver: ";
        line += text;
        line += '\n';
        return line;
    }
    std::string time = logTimestamp();
    time.pop_back();  // the blank after it
    // ordered_json keeps insertion order, so time comes first. A field whose key is time, program
    // or message replaces that value.
    nlohmann::ordered_json object = {{"time", time}, {"program", "vorserver"}, {"message", std::string(text)}};
    for (const LogField& f : fields) {
        if (f.isNumber) object[f.key] = f.number;
        else object[f.key] = f.text;
    }
    // Replacement characters for bytes that are no UTF-8 (the texts are escaped already).
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void logLine(std::string_view text, bool timestamps) {
    const std::string line = formatLine(text, timestamps, g_jsonLogs);
    // One write per line keeps lines of concurrent threads whole on an unbuffered stderr.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vor::appserver
