// The free-hours arithmetic, as a table of cases: each names a period, the working hours, the
// minimum length and the busy times of some operators, and the free stretches a planner would
// mark on paper for each operator and for all of them at once.
#include "appserver/freehours/FreeIntervals.h"
#include "wire/DateTime.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vor::freehours {

// Minutes since the epoch, for readable failures.
void PrintTo(const Interval& i, std::ostream* os) {
    *os << '[' << i.start / kMsPerMinute << "min, " << i.end / kMsPerMinute << "min)";
}

namespace {

// 11 March 2024 is a Monday.
constexpr int kMonday = 11;

// A time in March 2024: day of the month, hour, minute.
Millis at(int day, int hour, int minute = 0) {
    // Whole minutes are summed first and scaled to milliseconds last, so every time in the table
    // falls on a full minute, which is also the unit PrintTo shows. at(11, 8, 30) is the day
    // number of 11 March times 1440, plus 510, times kMsPerMinute.
    return (wire::daysFromCivil(2024, 3, day) * 24 * 60 + hour * 60 + minute) * kMsPerMinute;
}
// Stretches are half-open: the end instant is not part of them, so 09:00-10:00 and 10:00-11:00
// touch without sharing a moment.
Interval span(int day1, int h1, int m1, int day2, int h2, int m2) { return {at(day1, h1, m1), at(day2, h2, m2)}; }
Interval sameDay(int day, int h1, int m1, int h2, int m2) { return span(day, h1, m1, day, h2, m2); }

// Empty braces take the defaults of WorkingHours, so each row using this also pins those defaults;
// changing them breaks the expected stretches.
WorkingHours officeHours() { return {}; }  // 08:00-18:00, Monday to Friday
// from and to are minutes of the day. The rows use three shapes: from below to is a stretch within
// one day, from above to (1320 to 360) runs past midnight, and equal values (0 and 0) mean the
// whole day. days is indexed by weekday number with Sunday at 0, so the default switches off the
// first and last entries.
WorkingHours hoursOf(int from, int to, std::array<bool, 7> days = {false, true, true, true, true, true, false}) {
    return {from, to, days};
}
constexpr std::array<bool, 7> kEveryDay = {true, true, true, true, true, true, true};

// One row of the table. busy and freeEach run in parallel, one inner list per operator, so their
// outer sizes must agree.
struct Case {
    std::string rule;
    Interval period;
    WorkingHours hours;
    // Shortest stretch to keep, in minutes; 0 keeps even the smallest gap.
    int minMinutes;
    // An operator's busy times may come unsorted, overlap, or reach outside the period. {{}} is
    // one operator without activities, while {} is no operator at all, and the two give different
    // common results.
    std::vector<std::vector<Interval>> busy;
    std::vector<std::vector<Interval>> freeEach;
    // Time when all operators are free at once, held to the minimum on its own. With one free
    // 10:00-18:00 and the other 08:00-10:30, they share only 10:00-10:30, and 30 minutes under a
    // minimum of 60 leaves this empty.
    std::vector<Interval> freeAll;
};

std::vector<Case> cases() {
    // Days are written relative to this Monday, so d + 4 is Friday, d + 7 the next Monday and d -
    // 5 the Wednesday before. Moving it to another weekday would upset the rows that depend on
    // days off.
    const int d = kMonday;
    // In the minimum-length row, activities at 09:00-12:00 and 12:59-17:00 leave gaps of 60, 59
    // and 60 minutes; with a minimum of 60 the middle one is dropped and the outer two stay.
    return {
        {"a day without activities is free for its whole working hours",
         span(d, 0, 0, d, 23, 59), officeHours(), 60, {{}}, {{sameDay(d, 8, 0, 18, 0)}}, {sameDay(d, 8, 0, 18, 0)}},
        {"an activity inside the hours cuts them in two",
         span(d, 0, 0, d, 23, 59), officeHours(), 60, {{sameDay(d, 10, 0, 11, 0)}},
         {{sameDay(d, 8, 0, 10, 0), sameDay(d, 11, 0, 18, 0)}}, {sameDay(d, 8, 0, 10, 0), sameDay(d, 11, 0, 18, 0)}},
        {"touching activities leave no gap between them",
         span(d, 0, 0, d, 23, 59), officeHours(), 0, {{sameDay(d, 9, 0, 10, 0), sameDay(d, 10, 0, 11, 0)}},
         {{sameDay(d, 8, 0, 9, 0), sameDay(d, 11, 0, 18, 0)}}, {sameDay(d, 8, 0, 9, 0), sameDay(d, 11, 0, 18, 0)}},
        {"overlapping activities are busy from the first start to the last end",
         span(d, 0, 0, d, 23, 59), officeHours(), 0, {{sameDay(d, 10, 0, 12, 0), sameDay(d, 9, 0, 11, 0)}},
         {{sameDay(d, 8, 0, 9, 0), sameDay(d, 12, 0, 18, 0)}}, {sameDay(d, 8, 0, 9, 0), sameDay(d, 12, 0, 18, 0)}},
        {"a nested activity changes nothing",
         span(d, 0, 0, d, 23, 59), officeHours(), 0, {{sameDay(d, 9, 0, 15, 0), sameDay(d, 10, 0, 11, 0)}},
         {{sameDay(d, 8, 0, 9, 0), sameDay(d, 15, 0, 18, 0)}}, {sameDay(d, 8, 0, 9, 0), sameDay(d, 15, 0, 18, 0)}},
        {"an activity that only partly covers the hours frees the rest",
         span(d, 0, 0, d, 23, 59), officeHours(), 0, {{sameDay(d, 6, 0, 9, 30), sameDay(d, 17, 15, 20, 0)}},
         {{sameDay(d, 9, 30, 17, 15)}}, {sameDay(d, 9, 30, 17, 15)}},
        {"an activity over several days makes every day under it busy",
         span(d, 0, 0, d + 3, 23, 59), officeHours(), 0, {{span(d, 14, 0, d + 2, 10, 0)}},
         {{sameDay(d, 8, 0, 14, 0), sameDay(d + 2, 10, 0, 18, 0), sameDay(d + 3, 8, 0, 18, 0)}},
         {sameDay(d, 8, 0, 14, 0), sameDay(d + 2, 10, 0, 18, 0), sameDay(d + 3, 8, 0, 18, 0)}},
        {"an activity that began before the period still makes its start busy",
         span(d, 12, 0, d, 23, 59), officeHours(), 0, {{span(d - 5, 9, 0, d, 13, 0)}},
         {{sameDay(d, 13, 0, 18, 0)}}, {sameDay(d, 13, 0, 18, 0)}},
        {"the period's own start and end hours cut the working hours",
         span(d, 9, 0, d + 1, 11, 0), officeHours(), 0, {{}},
         {{sameDay(d, 9, 0, 18, 0), sameDay(d + 1, 8, 0, 11, 0)}}, {sameDay(d, 9, 0, 18, 0), sameDay(d + 1, 8, 0, 11, 0)}},
        {"weekend days are no working days by default",
         span(d + 4, 0, 0, d + 7, 23, 59), officeHours(), 0, {{}},
         {{sameDay(d + 4, 8, 0, 18, 0), sameDay(d + 7, 8, 0, 18, 0)}},
         {sameDay(d + 4, 8, 0, 18, 0), sameDay(d + 7, 8, 0, 18, 0)}},
        {"night hours cross midnight as one stretch, belonging to the day they start",
         span(d, 0, 0, d + 1, 23, 59), hoursOf(22 * 60, 6 * 60, kEveryDay), 0, {{span(d, 23, 0, d + 1, 1, 0)}},
         // Sunday night reaches into Monday morning; Tuesday night is cut by the period's end.
         {{sameDay(d, 0, 0, 6, 0), sameDay(d, 22, 0, 23, 0), span(d + 1, 1, 0, d + 1, 6, 0),
           span(d + 1, 22, 0, d + 1, 23, 59)}},
         {sameDay(d, 0, 0, 6, 0), sameDay(d, 22, 0, 23, 0), span(d + 1, 1, 0, d + 1, 6, 0),
          span(d + 1, 22, 0, d + 1, 23, 59)}},
        {"a night that starts on a day off is no working time, even on a working morning",
         span(d, 0, 0, d, 23, 59), hoursOf(22 * 60, 6 * 60), 0, {{}}, {{sameDay(d, 22, 0, 23, 59)}},
         {sameDay(d, 22, 0, 23, 59)}},
        {"whole working days join across midnight",
         span(d, 0, 0, d + 2, 0, 0), hoursOf(0, 0, kEveryDay), 0, {{span(d, 20, 0, d, 22, 0)}},
         {{sameDay(d, 0, 0, 20, 0), span(d, 22, 0, d + 2, 0, 0)}}, {sameDay(d, 0, 0, 20, 0), span(d, 22, 0, d + 2, 0, 0)}},
        {"a stretch exactly as long as the minimum is kept, one minute shorter is not",
         span(d, 0, 0, d, 23, 59), officeHours(), 60, {{sameDay(d, 9, 0, 12, 0), sameDay(d, 12, 59, 17, 0)}},
         {{sameDay(d, 8, 0, 9, 0), sameDay(d, 17, 0, 18, 0)}}, {sameDay(d, 8, 0, 9, 0), sameDay(d, 17, 0, 18, 0)}},
        {"everyone is free together only where nobody is busy",
         span(d, 0, 0, d, 23, 59), officeHours(), 30,
         {{sameDay(d, 8, 0, 10, 0)}, {sameDay(d, 11, 0, 12, 0), sameDay(d, 16, 0, 18, 0)}, {}},
         {{sameDay(d, 10, 0, 18, 0)}, {sameDay(d, 8, 0, 11, 0), sameDay(d, 12, 0, 16, 0)}, {sameDay(d, 8, 0, 18, 0)}},
         {sameDay(d, 10, 0, 11, 0), sameDay(d, 12, 0, 16, 0)}},
        {"the common stretches also obey the minimum length",
         span(d, 0, 0, d, 23, 59), officeHours(), 60, {{sameDay(d, 8, 0, 10, 0)}, {sameDay(d, 10, 30, 18, 0)}},
         {{sameDay(d, 10, 0, 18, 0)}, {sameDay(d, 8, 0, 10, 30)}}, {}},
        {"an empty period has no free time", span(d, 10, 0, d, 10, 0), officeHours(), 0, {{}}, {{}}, {}},
        {"no working day in the period: no free time",
         span(d, 0, 0, d + 6, 23, 59), hoursOf(8 * 60, 18 * 60, {}), 0, {{}}, {{}}, {}},
        {"no operators: nothing per operator and nobody to be free together",
         span(d, 0, 0, d, 23, 59), officeHours(), 0, {}, {}, {}},
        {"an activity without length occupies nothing",
         span(d, 0, 0, d, 23, 59), officeHours(), 0, {{sameDay(d, 12, 0, 12, 0)}},
         {{sameDay(d, 8, 0, 18, 0)}}, {sameDay(d, 8, 0, 18, 0)}},
    };
}

// GoogleTest finds this by argument type and prints the rule when a row fails; without it the
// struct would show as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.rule; }

class FreeHoursTable : public ::testing::TestWithParam<Case> {};

// Each operator's free stretches, and the common ones, are those a planner reads off the busy
// times inside the working hours of the period.
TEST_P(FreeHoursTable, FreeStretchesAreWhatNoActivityCovers) {
    const Case& c = GetParam();
    // The table counts in minutes but the function takes milliseconds, hence the scaling of the
    // minimum.
    const FreeHours got =
        computeFreeHours(c.period.start, c.period.end, c.hours, c.minMinutes * kMsPerMinute, c.busy);
    // Vector equality is strict about order and position: list n must belong to operator n, with
    // its stretches in ascending order and already joined where they touch.
    EXPECT_EQ(got.perOperator, c.freeEach);
    EXPECT_EQ(got.common, c.freeAll);
}

// Test names may hold only letters, digits and underscores, so the row's index is used instead of
// its rule. Inserting a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, FreeHoursTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// 30 December 1899, day 0 of the system's dates, was a Saturday; 11 March 2024 a Monday.
TEST(FreeHoursWeekday, DayNumbersNameTheirWeekday) {
    // Weekdays run from Sunday 0 to Saturday 6, the same numbering that indexes the working-days
    // array.
    EXPECT_EQ(weekday(0), 6);
    // 11 March 2024 is day 45362, which leaves 2 when divided by 7; two days on from Saturday is
    // Monday, 1.
    EXPECT_EQ(weekday(wire::daysFromCivil(2024, 3, kMonday)), 1);
    // A Sunday checks the wrap from 6 back to 0.
    EXPECT_EQ(weekday(wire::daysFromCivil(2024, 3, 17)), 0);
}

}  // namespace
}  // namespace vor::freehours
