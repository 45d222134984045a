// The agenda package through the real host, its loader and the real shared libraries: a
// double click on a day of the occupancy screen's month calendar opens that operator's day.
#include "common/HostWithOccupancy.h"
#include "common/QtMain.h"
#include "framework/Calendar.h"
#include "framework/PageControl.h"
#include "appserver/db/ActivityStore.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include "framework/DataSet.h"
#include "framework/DateTime.h"
#include <QComboBox>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vor;

namespace {

// The user picks the month page by its tab and double clicks day; returns the screen that
// opened beside the occupancy screen (nullptr, with the failure recorded, when none did).
fw::TForm* doubleClickMonthDay(test::HostWithOccupancy& host, int day) {
    fw::TForm* occupancy = host.window.workspace()->forms().first();
    auto* pages = occupancy->findChild<fw::TPageControl*>(QStringLiteral("pgcAtividade"));
    auto* month = occupancy->findChild<fw::TNCalendar*>(QStringLiteral("dbcMes"));
    if (!pages || !month) {
        ADD_FAILURE() << "no month page";
        return nullptr;
    }
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i).contains(QStringLiteral("Mês")))
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(i).center());
    QApplication::processEvents();
    const QPoint at = month->dayRect(day).center();
    QTest::mouseClick(month, Qt::LeftButton, {}, at);
    QTest::mouseDClick(month, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    host.expectNothingReported();
    if (host.window.workspace()->forms().size() != 2) {
        ADD_FAILURE() << "screens open: " << host.window.workspace()->forms().size();
        return nullptr;
    }
    return host.window.workspace()->forms().last();
}

// A user who may only read the branch (no plan right in the sign-in answer) gets the agenda
// read-only.
TEST(AgendaPackage, TheMonthCalendarsDoubleClickOpensThatOperatorsDay) {
    test::HostWithOccupancy host;
    ASSERT_NO_FATAL_FAILURE(host.start());
    fw::TForm* occupancy = host.window.workspace()->forms().first();
    auto* month = occupancy->findChild<fw::TNCalendar*>(QStringLiteral("dbcMes"));
    auto* responsible = occupancy->findChild<QAbstractItemView*>(QStringLiteral("dsgPadrao"));
    ASSERT_TRUE(month && responsible);
    const QString operatorName = responsible->model()->index(0, 1).data().toString().trimmed();
    const QString operatorCode = responsible->model()->index(0, 0).data().toString().trimmed();

    fw::TForm* agenda = doubleClickMonthDay(host, 10);
    ASSERT_NE(agenda, nullptr);
    EXPECT_EQ(agenda->ScreenCode(), QStringLiteral("Vor00222"));
    auto* picked = agenda->findChild<QComboBox*>(QStringLiteral("cbxOperador"));
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->currentData().toString(), operatorCode);
    EXPECT_EQ(picked->currentText(), operatorName);
    auto* date = agenda->findChild<QLineEdit*>();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), QDate(month->DateElement(1), month->DateElement(2), 10).toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_GE(host.server.calls("GetAtividade").size(), 2u);  // the day list's and the agenda's
    auto* readOnly = agenda->findChild<QLabel*>(QStringLiteral("lblSomenteLeitura"));
    ASSERT_NE(readOnly, nullptr);
    EXPECT_TRUE(readOnly->isVisible());
}

// With the plan right, a block of a day with activities moved two hours later (Tab to it, eight
// quarter hours down) is two hours later in the database.
TEST(AgendaPackage, APlannerMovesAnActivityTwoHoursLater) {
    test::HostWithOccupancy host;
    host.server.users().setRights(test::AppServer::kUser, std::nullopt, std::vector<std::string>{"0001"});
    ASSERT_NO_FATAL_FAILURE(host.start());
    fw::TForm* occupancy = host.window.workspace()->forms().first();
    auto* responsible = occupancy->findChild<QAbstractItemView*>(QStringLiteral("dsgPadrao"));
    ASSERT_NE(responsible, nullptr);
    const std::string operatorCode = responsible->model()->index(0, 0).data().toString().trimmed().toStdString();
    fw::TForm* agenda = doubleClickMonthDay(host, 10);
    ASSERT_NE(agenda, nullptr);
    // A day on which the operator has activities, as the database has them, typed into the date.
    const wire::Packet days = host.server.database().diasAtividade("0001", operatorCode, 1, 2958465);
    ASSERT_GT(days.rowCount(), 0u);
    const double day = std::floor(days.number(0, static_cast<std::size_t>(days.fieldIndex("DTINPATIVTAR"))));
    auto* date = agenda->findChild<QLineEdit*>();
    QTest::mouseClick(date, Qt::LeftButton);
    QTest::keyClick(date, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(date, fw::DateToStr(day));
    QTest::keyClick(date, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_NE(agenda, nullptr);
    auto* view = agenda->findChild<QAbstractScrollArea*>(QStringLiteral("agdAgenda"));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(agenda->findChild<QLabel*>(QStringLiteral("lblSomenteLeitura"))->isVisible());

    QApplication::setActiveWindow(&host.window);
    view->setFocus();
    QTest::keyClick(view->viewport(), Qt::Key_Tab);
    auto* records = agenda->findChild<fw::TClientDataSet*>(QStringLiteral("cdsAtividade"));
    ASSERT_NE(records, nullptr);
    ASSERT_GT(records->RecordCount(), 0);
    // The first in time order of the day's activities, as the database has it.
    db::ActivityStore* stored = host.server.database().activities();
    ASSERT_NE(stored, nullptr);
    int first = 0;
    const int start = records->FieldIndex(QStringLiteral("DTINPATIVTAR"));
    for (int r = 1; r < records->RecordCount(); ++r)
        if (records->cellNumber(r, start) < records->cellNumber(first, start)) first = r;
    const std::string task = records->cellText(first, records->FieldIndex(QStringLiteral("NRTAREFA"))).trimmed().toStdString();
    const std::string number =
        records->cellText(first, records->FieldIndex(QStringLiteral("NRPLATIVTARE"))).trimmed().toStdString();
    const auto startOf = [&] {
        const wire::Packet row = stored->atividadeTarefa("0001", task, number);
        return std::llround(row.number(0, static_cast<std::size_t>(row.fieldIndex("DTINPATIVTAR"))) * 1440);
    };
    const auto before = startOf();
    for (int i = 0; i < 8; ++i) QTest::keyClick(view->viewport(), Qt::Key_Down);
    QApplication::processEvents();
    host.expectNothingReported();
    EXPECT_EQ(startOf() - before, 120);
}

}  // namespace

VOR_QT_TEST_MAIN()
