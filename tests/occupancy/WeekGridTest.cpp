#include "ScreenFixture.h"
#include "occupancy/WeekGrid.h"

#include <random>

namespace vor::test {
namespace {

using week::WeekActivity;
using week::WeekBody;

// An activity starting at start (nullopt: a null start), with texts derived from tag.
WeekActivity activity(std::optional<double> start, const std::string& tag) {
    const QString t = QString::fromStdString(tag);
    return {start.value_or(0), start.has_value(), QStringLiteral("Cli") + t, QStringLiteral("Pro") + t,
            QStringLiteral("Ref") + t, QStringLiteral("Proc") + t, QStringLiteral("CD") + t};
}

struct Frame {
    QStringList headers;
    QStringList labels;
};

// The frame that the grid shows for a period: one header per day, one label per hour row.
Frame frame(double first, double last) {
    Frame f;
    for (double day = first; day <= last; day += 1) f.headers << week::headerText(day);
    for (int r = 1; r <= week::kHourRows; ++r) f.labels << week::hourLabel(r);
    return f;
}

// Day headers read "Ddd dd/mm/yyyy" (14 characters, the date from character 5) and hour labels
// run from 8:00 to 22:00 without leading zeros.
TEST(WeekGrid, HeaderAndLabelTexts) {
    EXPECT_EQ(week::headerText(at(2024, 3, 10)), QStringLiteral("Dom 10/03/2024"));
    EXPECT_EQ(week::headerText(at(2024, 4, 9)), QStringLiteral("Ter 09/04/2024"));
    EXPECT_EQ(week::headerText(at(2024, 3, 16)), QStringLiteral("Sáb 16/03/2024"));
    EXPECT_EQ(week::headerText(at(2024, 3, 12)).size(), 14);
    EXPECT_EQ(week::hourLabel(1), QStringLiteral("8:00"));
    EXPECT_EQ(week::hourLabel(2), QStringLiteral("9:00"));
    EXPECT_EQ(week::hourLabel(15), QStringLiteral("22:00"));
}

struct Placement {
    int column;
    int row;
    const char* text;
};

struct GridCase {
    const char* name;
    double first;
    double last;
    std::vector<WeekActivity> activities;
    std::vector<Placement> expected;  // every non-empty body cell
};

// Activities are placed by the text of their start: the day column whose header carries the
// start's date, the row of its hour (minutes ignored, midnight as 8:00, before 8:00 and from
// 23:00 nowhere); a cell's first activity names client and prospect, further ones append the
// prospect code, in record order. The fast build and the cell-by-cell scan agree on all of it.
TEST(WeekGrid, PlacementByTheStartsText) {
    const double d10 = at(2024, 3, 10);
    const GridCase cases[] = {
        {"ninePastFortyFiveOnTheThirdDay", d10, at(2024, 3, 16),
         {activity(at(2024, 3, 12, 9, 45), "1")}, {{3, 2, "Cli1 - Pro1 - Ref1 - Proc1"}}},
        {"midnightGoesToTheEightRow", d10, at(2024, 3, 12), {activity(at(2024, 3, 11), "1")},
         {{2, 1, "Cli1 - Pro1 - Ref1 - Proc1"}}},
        {"hoursAtTheEdges", d10, at(2024, 3, 12),
         {activity(at(2024, 3, 10, 7, 59), "a"), activity(at(2024, 3, 10, 23, 10), "b"),
          activity(at(2024, 3, 10, 22, 59), "c"), activity(at(2024, 3, 10, 23, 0), "d"),
          activity(at(2024, 3, 10, 0, 0, 1), "e"), activity(at(2024, 3, 10, 8, 0), "f")},
         {{1, 15, "Clic - Proc - Refc - Procc"}, {1, 1, "Clif - Prof - Reff - Procf"}}},
        {"threeInOneCellInRecordOrder", d10, at(2024, 3, 12),
         {activity(at(2024, 3, 11, 14, 5), "1"), activity(at(2024, 3, 11, 14, 59), "2"),
          activity(at(2024, 3, 12, 10), "x"), activity(at(2024, 3, 11, 14, 30), "3")},
         {{2, 7, "Cli1 - Pro1 - Ref1 - Proc1 // CD2 - Ref2 - Proc2 // CD3 - Ref3 - Proc3"},
          {3, 3, "Clix - Prox - Refx - Procx"}}},
        {"nullAndOutsideThePeriodNowhere", d10, at(2024, 3, 12),
         {activity(std::nullopt, "n"), activity(at(2024, 3, 9, 10), "b"), activity(at(2024, 3, 13, 10), "a")}, {}},
        {"oneDayPeriod", d10, d10,
         {activity(at(2024, 3, 10, 21, 15), "1"), activity(at(2024, 3, 11, 21, 15), "2")},
         {{1, 14, "Cli1 - Pro1 - Ref1 - Proc1"}}},
        {"emptyResult", d10, at(2024, 4, 9), {}, {}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame f = frame(c.first, c.last);
        const WeekBody fast = week::fillWeekBody(f.headers, f.labels, c.activities);
        const WeekBody scan = week::fillWeekBodyByScan(f.headers, f.labels, c.activities);
        EXPECT_TRUE(fast == scan);
        WeekBody expected(static_cast<int>(f.headers.size()), week::kHourRows);
        for (const Placement& p : c.expected) expected.cell(p.column, p.row) = QString::fromUtf8(p.text);
        for (int col = 1; col <= expected.columns(); ++col)
            for (int row = 1; row <= expected.rows(); ++row)
                EXPECT_EQ(fast.cell(col, row), expected.cell(col, row)) << "cell " << col << "," << row;
    }
}

// Empty fields keep their separators in both text forms.
TEST(WeekGrid, EmptyFieldsKeepTheirSeparators) {
    WeekActivity a{at(2024, 3, 10, 9), true, {}, {}, {}, {}, {}};
    EXPECT_EQ(week::firstActivityText(a), QStringLiteral(" -  -  - "));
    EXPECT_EQ(week::furtherActivityText(a), QStringLiteral(" //  -  - "));
}

// On many random records over many days, including the edge hours, both builds give the same
// grid, cell for cell.
TEST(WeekGrid, FastBuildMatchesTheScanOnRandomRecords) {
    std::mt19937 random(20240310);
    for (int round = 0; round < 4; ++round) {
        const double first = at(2024, 1, 1) + std::uniform_int_distribution<int>(0, 300)(random);
        const double last = first + std::uniform_int_distribution<int>(0, 30)(random);
        std::vector<WeekActivity> activities;
        for (int i = 0; i < 300; ++i) {
            const double day = first + std::uniform_int_distribution<int>(-3, static_cast<int>(last - first) + 3)(random);
            const int minute = std::uniform_int_distribution<int>(0, 24 * 60 - 1)(random);
            const bool midnight = std::uniform_int_distribution<int>(0, 9)(random) == 0;
            const bool null = std::uniform_int_distribution<int>(0, 49)(random) == 0;
            activities.push_back(activity(null ? std::nullopt : std::optional<double>(day + (midnight ? 0 : minute / 1440.0)),
                                          std::to_string(i)));
        }
        const Frame f = frame(first, last);
        EXPECT_TRUE(week::fillWeekBody(f.headers, f.labels, activities) ==
                    week::fillWeekBodyByScan(f.headers, f.labels, activities))
            << "round " << round;
    }
}

}  // namespace
}  // namespace vor::test
