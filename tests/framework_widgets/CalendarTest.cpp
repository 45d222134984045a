#include "Packets.h"
#include "framework/Calendar.h"

#include <QTest>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

using testing::datesPacket;

// Setting one date element never fails: a held day that the new month or year lacks becomes
// that month's last day, and values out of range are held at the nearest valid one.
TEST(Calendar, SettingAnElementNeverFailsAndClampsTheDay) {
    const struct {
        int y, m, d;
        int index, value;
        int ey, em, ed;
    } cases[] = {
        {2003, 1, 31, 2, 4, 2003, 4, 30},   // 31 held while moving to a 30-day month
        {2003, 3, 31, 2, 2, 2003, 2, 28},   // ... to February of a common year
        {2024, 1, 31, 2, 2, 2024, 2, 29},   // ... to February of a leap year
        {2024, 2, 29, 1, 2023, 2023, 2, 28},  // 29 February into a common year
        {2024, 2, 29, 1, 2028, 2028, 2, 29},  // ... into another leap year: kept
        {2003, 4, 17, 3, 31, 2003, 4, 30},  // a day the month does not have
        {2003, 4, 17, 3, 0, 2003, 4, 1},
        {2003, 4, 17, 2, 13, 2003, 12, 17},
        {2003, 4, 17, 2, 0, 2003, 1, 17},
    };
    for (const auto& c : cases) {
        TNCalendar cal(nullptr, QStringLiteral("dbcMes"));
        cal.setUseCurrentDate(false);
        cal.setDate(EncodeDate(c.y, c.m, c.d));
        EXPECT_NO_THROW(cal.setDateElement(c.index, c.value));
        EXPECT_EQ(cal.DateElement(1), c.ey);
        EXPECT_EQ(cal.DateElement(2), c.em);
        EXPECT_EQ(cal.DateElement(3), c.ed) << c.y << "-" << c.m << "-" << c.d << " element " << c.index << "=" << c.value;
    }
}

// The screen moves a calendar to a date as year, then month, then day; it must end on that
// date whatever day it held before.
TEST(Calendar, YearMonthDayInThatOrderEndsOnTheDate) {
    TNCalendar cal(nullptr, QStringLiteral("dbcMes"));
    cal.setUseCurrentDate(false);
    cal.setDate(EncodeDate(2003, 3, 31));
    cal.setDateElement(1, 2024);
    cal.setDateElement(2, 4);
    cal.setDateElement(3, 30);
    EXPECT_EQ(cal.Date(), EncodeDate(2024, 4, 30));
}

// With StartOfWeek 0 the first column is Sunday: 1 March 2024, a Friday, sits in column 5.
TEST(Calendar, WeekStartsOnSunday) {
    TNCalendar cal(nullptr, QStringLiteral("dbcMes"));
    cal.resize(140, 105);
    cal.setUseCurrentDate(false);
    cal.setStartOfWeek(0);
    cal.setDisplayFormat(TDisplayFormat::dfDDD);
    cal.setDate(EncodeDate(2024, 3, 14));
    EXPECT_EQ(cal.headerText(0), QStringLiteral("Dom"));
    EXPECT_EQ(cal.headerText(6), QString::fromUtf8("Sáb"));
    EXPECT_EQ(cal.dayRect(1).left(), 5 * 140 / 7);
    EXPECT_EQ(cal.dayRect(3).left(), 0);  // Sunday 3 March starts the next row
    EXPECT_GT(cal.dayRect(3).top(), cal.dayRect(1).top());
}

// A click selects the day under it; a double click runs OnDblClick with that day held.
TEST(Calendar, ClickSelectsTheDayAndDoubleClickRunsTheHandler) {
    TNCalendar cal(nullptr, QStringLiteral("dbcJaneiro"));
    cal.resize(135, 102);
    cal.setUseCurrentDate(false);
    cal.setDate(EncodeDate(2003, 1, 1));
    cal.show();
    int dbl = 0;
    int dayAtDbl = 0;
    cal.OnDblClick.connect([&](QObject*) {
        ++dbl;
        dayAtDbl = cal.DateElement(3);
    });
    QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.dayRect(17).center());
    EXPECT_EQ(cal.DateElement(3), 17);
    EXPECT_EQ(dbl, 0);
    QTest::mouseDClick(&cal, Qt::LeftButton, {}, cal.dayRect(23).center());
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(dayAtDbl, 23);
}

// The data-aware calendar marks exactly the days of its month that occur as the date of some
// record (any time of day, nulls ignored), and follows the data set's reloads and its own
// month changes.
TEST(Calendar, MarksTheDaysOfItsMonthFoundInTheDataSet) {
    TClientDataSet cds(nullptr, QStringLiteral("cdsAtiviGeral"));
    TDataSource dts(nullptr, &cds, QStringLiteral("dtsAtiviGeral"));
    TDBCalendar cal(nullptr, QStringLiteral("dbcMes"));
    cal.setUseCurrentDate(false);
    cal.setDate(EncodeDate(2024, 3, 1));
    cal.setDataSource(&dts);
    cal.setDataField(QStringLiteral("DTINPATIVTAR"));
    EXPECT_TRUE(cal.markedDays().isEmpty());  // bound before any data: no marks, no error

    const auto at = [](int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
        return std::optional<QDateTime>(QDateTime(QDate(y, m, d), QTime(h, mi, s)));
    };
    cds.loadPacket(datesPacket("DTINPATIVTAR", {at(2024, 3, 5, 10), at(2024, 3, 5, 23, 59, 59), at(2024, 3, 31),
                                                at(2024, 4, 1, 8), at(2023, 3, 10, 9), std::nullopt,
                                                at(2024, 2, 29, 23, 59, 59)}));
    EXPECT_EQ(cal.markedDays(), (QList<int>{5, 31}));

    cal.setDateElement(2, 4);
    EXPECT_EQ(cal.markedDays(), (QList<int>{1}));
    cal.setDateElement(1, 2023);
    cal.setDateElement(2, 3);
    EXPECT_EQ(cal.markedDays(), (QList<int>{10}));

    cds.loadPacket(datesPacket("DTINPATIVTAR", {at(2023, 3, 2, 12)}));
    EXPECT_EQ(cal.markedDays(), (QList<int>{2}));
    cds.Close();
    EXPECT_TRUE(cal.markedDays().isEmpty());
}

// A marked day is painted in HollidayColor.
TEST(Calendar, MarkedDayIsFilledWithHollidayColor) {
    TClientDataSet cds(nullptr, QStringLiteral("cdsAtiviGeral"));
    TDataSource dts(nullptr, &cds, QStringLiteral("dtsAtiviGeral"));
    TDBCalendar cal(nullptr, QStringLiteral("dbcMes"));
    cal.resize(210, 140);
    cal.setUseCurrentDate(false);
    cal.setShowCurrentDay(false);
    cal.setDate(EncodeDate(2024, 3, 1));
    cal.setDataSource(&dts);
    cal.setDataField(QStringLiteral("DTINPATIVTAR"));
    cds.loadPacket(datesPacket("DTINPATIVTAR", {QDateTime(QDate(2024, 3, 12), QTime(9, 0))}));
    const QImage shot = cal.grab().toImage();
    const QRect r = cal.dayRect(12);
    EXPECT_EQ(QColor(shot.pixel(r.left() + 2, r.top() + 2)), toQColor(0x25E02F));
    const QRect other = cal.dayRect(13);
    EXPECT_NE(QColor(shot.pixel(other.left() + 2, other.top() + 2)), toQColor(0x25E02F));
}

}  // namespace
}  // namespace vor::fw
