#include "FreeIntervals.h"

#include <algorithm>
#include <cassert>

namespace vor::freehours {

int weekday(Millis dayNumber) noexcept {
    const Millis w = (dayNumber + 6) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

namespace {
Millis floorDay(Millis t) noexcept {
    Millis d = t / kMsPerDay;
    if (t % kMsPerDay < 0) --d;
    return d;
}
}  // namespace

std::vector<Interval> workingWindows(Millis periodStart, Millis periodEnd, const WorkingHours& hours) {
    assert(hours.fromMinute >= 0 && hours.fromMinute < 24 * 60 && hours.toMinute >= 0 && hours.toMinute < 24 * 60);
    std::vector<Interval> out;
    if (periodEnd <= periodStart) return out;
    const Millis from = hours.fromMinute * kMsPerMinute;
    Millis length = (hours.toMinute - hours.fromMinute) * kMsPerMinute;
    if (length <= 0) length += kMsPerDay;  // a night shift, or a whole day when from == to
    // A window that starts the day before the period may still reach into it.
    for (Millis day = floorDay(periodStart) - 1; day <= floorDay(periodEnd); ++day) {
        if (!hours.days[static_cast<std::size_t>(weekday(day))]) continue;
        const Millis start = std::max(day * kMsPerDay + from, periodStart);
        const Millis end = std::min(day * kMsPerDay + from + length, periodEnd);
        if (start >= end) continue;
        if (!out.empty() && out.back().end >= start)
            out.back().end = std::max(out.back().end, end);
        else
            out.push_back({start, end});
    }
    return out;
}

std::vector<Interval> freeInside(const std::vector<Interval>& windows, std::vector<Interval> busy, Millis minLength) {
    // The busy time as a sorted union of disjoint stretches first: then each stretch is looked at
    // in at most one window besides the one it ends in, whatever the overlaps and nestings were.
    std::sort(busy.begin(), busy.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
    std::size_t merged = 0;
    for (const Interval& i : busy) {
        if (i.end <= i.start) continue;
        if (merged > 0 && busy[merged - 1].end >= i.start)
            busy[merged - 1].end = std::max(busy[merged - 1].end, i.end);
        else
            busy[merged++] = i;
    }
    busy.resize(merged);

    std::vector<Interval> out;
    const auto keep = [&](Millis start, Millis end) {
        if (end > start && end - start >= minLength) out.push_back({start, end});
    };
    std::size_t b = 0;  // the first busy stretch that may still reach into the current window
    for (const Interval& w : windows) {
        while (b < busy.size() && busy[b].end <= w.start) ++b;
        Millis cursor = w.start;
        for (std::size_t i = b; i < busy.size() && busy[i].start < w.end; ++i) {
            keep(cursor, std::max(cursor, busy[i].start));
            cursor = std::max(cursor, busy[i].end);
        }
        keep(cursor, w.end);
    }
    return out;
}

FreeHours computeFreeHours(Millis periodStart, Millis periodEnd, const WorkingHours& hours, Millis minLength,
                           const std::vector<std::vector<Interval>>& busyPerOperator) {
    FreeHours result;
    const std::vector<Interval> windows = workingWindows(periodStart, periodEnd, hours);
    result.perOperator.reserve(busyPerOperator.size());
    std::size_t total = 0;
    for (const auto& busy : busyPerOperator) {
        result.perOperator.push_back(freeInside(windows, busy, minLength));
        total += busy.size();
    }
    if (busyPerOperator.empty()) return result;
    // Everyone is free exactly where nobody is busy.
    std::vector<Interval> everyone;
    everyone.reserve(total);
    for (const auto& busy : busyPerOperator) everyone.insert(everyone.end(), busy.begin(), busy.end());
    result.common = freeInside(windows, std::move(everyone), minLength);
    return result;
}

}  // namespace vor::freehours
