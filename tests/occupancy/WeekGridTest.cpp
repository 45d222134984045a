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

using week::StartTexts;
using week::WeekFrame;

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
        const WeekFrame f(c.first, c.last);
        const WeekBody fast = week::fillWeekBody(f, c.activities);
        const WeekBody scan = week::fillWeekBodyByScan(f, c.activities);
        EXPECT_TRUE(fast == scan);
        WeekBody expected(f.columns(), week::kHourRows);
        for (const Placement& p : c.expected) expected.setCell(p.column, p.row, QString::fromUtf8(p.text));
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
        const WeekFrame f(first, last);
        EXPECT_TRUE(week::fillWeekBody(f, activities) == week::fillWeekBodyByScan(f, activities)) << "round " << round;
    }
}

// Long periods, up to the whole range the system holds: the fast build equals the scan. The
// scan runs over every column for ten years; for longer periods over the columns that can hold
// anything (the days of the records, known from how they were made) and the edges, every
// other column holding nothing in either build.
TEST(WeekGrid, FastBuildMatchesTheScanOnLongPeriods) {
    const struct {
        const char* name;
        QDate first, last;
        bool fullScan;
    } periods[] = {
        {"tenYears", QDate(2020, 1, 1), QDate(2029, 12, 31), true},
        {"yearTypo", QDate(2024, 3, 10), QDate(2204, 4, 9), false},
        {"nineteenHundredTo9999", QDate(1900, 1, 1), QDate(9999, 12, 31), false},
        {"wholeRange", QDate(1899, 12, 30), QDate(9999, 12, 31), false},
    };
    std::mt19937 random(20241218);
    for (const auto& p : periods) {
        SCOPED_TRACE(p.name);
        const double first = fw::toDateTime(p.first);
        const double last = fw::toDateTime(p.last);
        const int days = static_cast<int>(last - first) + 1;
        // Days spread over the period, its first and last days, leap days, a day on each side.
        std::vector<QDate> dates = {p.first, p.last, p.first.addDays(-1), p.last.addDays(1), QDate(2000, 2, 29),
                                    QDate(2024, 2, 29)};
        for (int i = 0; i < 40; ++i) dates.push_back(p.first.addDays(std::uniform_int_distribution<int>(0, days - 1)(random)));
        std::vector<WeekActivity> activities;
        std::vector<int> columns = {1, 2, days - 1, days};
        int n = 0;
        for (const QDate& d : dates) {
            if (!d.isValid() || d < QDate(1899, 12, 30) || d > QDate(9999, 12, 31)) continue;
            const int column = static_cast<int>(p.first.daysTo(d)) + 1;
            if (column >= 1 && column <= days) columns.push_back(column);
            for (const QTime& t : {QTime(0, 0), QTime(8, 0), QTime(9, 45), QTime(22, 59, 59), QTime(23, 30), QTime(7, 59)})
                activities.push_back(activity(fw::toDateTime(QDateTime(d, t)), std::to_string(n++)));
            activities.push_back(activity(fw::toDateTime(QDateTime(d, QTime(9, 10))), std::to_string(n++)));
        }
        const WeekFrame f(first, last);
        ASSERT_EQ(f.columns(), days);
        EXPECT_EQ(f.header(days).mid(4), p.last.toString(QStringLiteral("dd/MM/yyyy")));
        const WeekBody fast = week::fillWeekBody(f, activities);
        if (p.fullScan) {
            EXPECT_TRUE(fast == week::fillWeekBodyByScan(f, activities, StartTexts::OncePerRecord));
            continue;
        }
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
        for (int c : columns) {
            const WeekBody scan = week::fillWeekBodyByScan(f, activities, StartTexts::OncePerRecord, c, c);
            for (int r = 1; r <= week::kHourRows; ++r) EXPECT_EQ(fast.cell(c, r), scan.cell(c, r)) << "cell " << c << "," << r;
        }
        for (const auto& [c, r] : fast.filled())
            EXPECT_TRUE(std::binary_search(columns.begin(), columns.end(), c)) << "column " << c;
        EXPECT_FALSE(fast.filled().empty());
    }
}

}  // namespace
}  // namespace vor::test
