// The system's date-time: an 8-byte real counting days since 30 December 1899, the time of day
// as its fraction (an automation date). A date alone is a whole number. Dates before the epoch
// are not used by this system and are not supported.
#pragma once

#include <cstdint>

namespace vor::wire {

struct CivilDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// Days from 30 December 1899 to the given proleptic Gregorian date (negative before it).
[[nodiscard]] std::int64_t daysFromCivil(int year, int month, int day) noexcept;
// The date-time as an automation date. Fields are not range-checked beyond what the arithmetic
// does: callers pass valid dates.
[[nodiscard]] double toOleDate(const CivilDateTime& dt) noexcept;
// The civil date-time of an automation date, rounded to the nearest millisecond (so that
// 08:00 stored as 0.3333... reads back as 08:00:00.000). Requires a finite value >= 0.
[[nodiscard]] CivilDateTime fromOleDate(double value) noexcept;
// True when year, month and day name a date that exists.
[[nodiscard]] bool isValidDate(int year, int month, int day) noexcept;
[[nodiscard]] int daysInMonth(int year, int month) noexcept;

// One past the last automation date this system handles: 1 January 10000.
inline constexpr double kOleDateEnd = 2958466.0;
// True for a date-time this system can hold and convert: finite, from the epoch up to the end
// of year 9999. Wire decoders refuse any other value.
[[nodiscard]] constexpr bool isSupportedOleDate(double value) noexcept {
    return value >= 0.0 && value < kOleDateEnd;  // false for NaN as well
}

}  // namespace vor::wire
