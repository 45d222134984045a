/*
 * Converts between calendar fields and automation dates. Both directions go through a whole count
 * of days from 1 January 1970, shifted by kUnixEpochAsOle, with the time of day handled as
 * milliseconds.
 */
#include "DateTime.h"

#include <cassert>
#include <cmath>

namespace vor::wire {
namespace {
constexpr std::int64_t kUnixEpochAsOle = 25569;  // 1 January 1970
constexpr std::int64_t kMsPerDay = 86'400'000;

// Howard Hinnant's days-from-civil, counted from 1 January 1970.
std::int64_t unixDays(int y, int m, int d) noexcept {
    // Years run from March here, so that a leap day comes last: January and February count with
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, 0 for 1 March. For 1 January 1970 it is (153 * 10 + 2) / 5 + 1
    // - 1 = 306, and the final result is 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of unixDays, with the same March-based year; the last line gives January and
// February back to the following calendar year.
void civilFromUnixDays(std::int64_t z, int& y, int& m, int& d) noexcept {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}
}  // namespace

std::int64_t daysFromCivil(int year, int month, int day) noexcept {
    return unixDays(year, month, day) + kUnixEpochAsOle;
}

double toOleDate(const CivilDateTime& dt) noexcept {
    const double days = static_cast<double>(daysFromCivil(dt.year, dt.month, dt.day));
    const double ms = ((dt.hour * 60.0 + dt.minute) * 60.0 + dt.second) * 1000.0 + dt.millisecond;
    return days + ms / static_cast<double>(kMsPerDay);
}

CivilDateTime fromOleDate(double value) noexcept {
    assert(std::isfinite(value) && value >= 0);
    // Rounding comes before the split into day and time so that it can carry over midnight:
    // 1.9999999999 becomes 172800000 ms, which is day 2 at 00:00, not day 1 at 24:00.
    const auto totalMs = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    const std::int64_t days = totalMs / kMsPerDay;
    std::int64_t ms = totalMs % kMsPerDay;
    CivilDateTime out;
    civilFromUnixDays(days - kUnixEpochAsOle, out.year, out.month, out.day);
    out.hour = static_cast<int>(ms / 3'600'000);
    ms %= 3'600'000;
    out.minute = static_cast<int>(ms / 60'000);
    ms %= 60'000;
    out.second = static_cast<int>(ms / 1000);
    out.millisecond = static_cast<int>(ms % 1000);
    return out;
}

int daysInMonth(int year, int month) noexcept {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must precede the table lookup, which month - 1 would otherwise leave; callers get 0 days for
    // a month that does not exist.
    if (month < 1 || month > 12) return 0;
    // So 2000 has a 29 February and 1900 has none.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool isValidDate(int year, int month, int day) noexcept {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

}  // namespace vor::wire
