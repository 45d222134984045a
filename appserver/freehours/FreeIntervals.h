// The free-hours arithmetic: working windows over a period, and the stretches of them that no
// busy interval covers, per operator and for all operators at once. Pure and free of any I/O,
// so the server object and its tests use the same code. Times are whole milliseconds since
// 30 December 1899 (the system's date-time to the millisecond, as the database stores it), so
// every comparison is exact.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vor::freehours {

using Millis = std::int64_t;
inline constexpr Millis kMsPerMinute = 60'000;
inline constexpr Millis kMsPerDay = 86'400'000;

// A half-open stretch of time [start, end): an activity that ends at 10:00 and one that starts at
// 10:00 touch without overlapping, and a free stretch ends where the next busy one begins.
struct Interval {
    Millis start = 0;
    Millis end = 0;
    friend bool operator==(const Interval&, const Interval&) = default;
};

// The working hours of every working day. from == to is a whole day (24 hours from that time);
// from > to is a night shift that ends the next day at to. A window belongs to the day it
// starts on.
struct WorkingHours {
    int fromMinute = 8 * 60;   // 0..1439
    int toMinute = 18 * 60;    // 0..1439
    // The working days by weekday, Sunday first.
    std::array<bool, 7> days = {false, true, true, true, true, true, false};
};

// The weekday of a day number, 0 Sunday .. 6 Saturday (day 0, 30 December 1899, a Saturday).
[[nodiscard]] int weekday(Millis dayNumber) noexcept;

// The working windows inside [periodStart, periodEnd): one per working day whose window
// reaches into the period, cut at the period's edges, in order, windows that touch joined into
// one. Empty when the period is empty or no day is a working day.
[[nodiscard]] std::vector<Interval> workingWindows(Millis periodStart, Millis periodEnd, const WorkingHours& hours);

// The stretches of windows (sorted, disjoint, as workingWindows gives them) that no interval of
// busy covers, each at least minLength long (and never empty). busy may be in any order and may
// overlap, nest or reach outside the windows; it is sorted here, O(n log n) in its size.
[[nodiscard]] std::vector<Interval> freeInside(const std::vector<Interval>& windows, std::vector<Interval> busy,
                                               Millis minLength);

struct FreeHours {
    std::vector<std::vector<Interval>> perOperator;  // in the order of the operators given
    std::vector<Interval> common;                    // free for every operator at once
};

// The free stretches of each operator and those that all share. With no operators there is
// nobody to be free together: common is empty too. O(n log n) in the busy intervals of all
// operators, plus the size of the answer.
[[nodiscard]] FreeHours computeFreeHours(Millis periodStart, Millis periodEnd, const WorkingHours& hours,
                                         Millis minLength, const std::vector<std::vector<Interval>>& busyPerOperator);

}  // namespace vor::freehours
