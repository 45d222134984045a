// vorserver's log lines: one line per event, on stderr unless a sink is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vor::appserver {

// Text taken from a request, made safe to write into a line: every byte outside printable ASCII
// (newlines, escape sequences, NUL, bytes of other encodings) and the backslash become \xNN, so
// a client can neither end a line nor forge one nor drive the terminal that shows the log.
[[nodiscard]] std::string escapeForLog(std::string_view text);

// "2026-12-18T18:30:55.123Z ": the time now in UTC to the millisecond, ISO 8601, and a blank.
[[nodiscard]] std::string logTimestamp();

// Whether lines need a time of their own: not when the journal takes them (it stamps each line).
[[nodiscard]] bool logUnderJournal();

// Writes "vorserver: " + text + "\n" to stderr in one write, after the timestamp when
// timestamps is set. text is the server's own; escape what came from a request first. In the
// JSON format (setJsonLogs) the line is formatLine's object instead.
void logLine(std::string_view text, bool timestamps);

// A named value that a JSON line carries beside its message: a text, or a number.
struct LogField {
    std::string key;
    std::string text;
    double number = 0;
    bool isNumber = false;
};

// One line as written, with its newline: "[TIME ]vorserver: TEXT", or with json one object
// {"time":..., "program":"vorserver", "message":TEXT, FIELDS...} (the time always: a collector
// needs it whoever stamps the text lines).
[[nodiscard]] std::string formatLine(std::string_view text, bool timestamps, bool json, const std::vector<LogField>& fields = {});

// Makes logLine write JSON lines from now on (the start, stop and sign-in lines).
void setJsonLogs(bool json);

}  // namespace vor::appserver
