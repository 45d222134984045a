// What the change feed says: one committed change of activities, as the JSON object that is the
// data of one Server-Sent Event, and as the payload of a PostgreSQL notification between
// instances. Both ends read and write it through here, so the desktop and the server never
// disagree on a field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vor::wire {

struct ChangeEvent {
    enum class Kind { Activity, Import };
    Kind kind = Kind::Activity;
    std::string branch;
    // Of an activity only: its responsible operator (without the padding a client adds), the
    // task and activity numbers, and the period the change touches (the union of the old and
    // the new planned spans), as the system's 8-byte dates.
    std::string operatorCode;
    std::string task;
    std::string activity;
    double start = 0;
    double end = 0;

    friend bool operator==(const ChangeEvent&, const ChangeEvent&) = default;
};

// The longest event text the feed carries; PostgreSQL's notifications take up to 8000 bytes.
inline constexpr std::size_t kMaxChangeEventBytes = 4000;

// The event as one line of compact JSON, fields in the order docs/wire.md gives them:
// {"kind":"activity","branch":"0001","operator":"CODE","task":"N","activity":"M","start":D,"end":D}
// or {"kind":"import","branch":"0001"}. Throws std::invalid_argument for a date that is not
// finite, an empty branch, or text that would make the event longer than kMaxChangeEventBytes.
[[nodiscard]] std::string encodeChangeEvent(const ChangeEvent& event);

// Reads what encodeChangeEvent wrote (fields in any order; unknown fields ignored). Nothing for
// text that is no such event: not JSON, another kind, a field missing or of another type, a
// period that ends before it starts, or longer than kMaxChangeEventBytes.
[[nodiscard]] std::optional<ChangeEvent> decodeChangeEvent(std::string_view text);

// The activity event for a change that moved an activity from [oldStart, oldEnd] to
// [newStart, newEnd]: the period is the union of both (a new activity passes its new span as
// the old one too).
[[nodiscard]] ChangeEvent activityChanged(std::string branch, std::string operatorCode, std::string task,
                                          std::string activity, double oldStart, double oldEnd, double newStart,
                                          double newEnd);

}  // namespace vor::wire
