// vorserver's log lines: one line per event, on stderr unless a sink is given.
#pragma once

#include <string>
#include <string_view>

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
// timestamps is set. text is the server's own; escape what came from a request first.
void logLine(std::string_view text, bool timestamps);

}  // namespace vor::appserver
