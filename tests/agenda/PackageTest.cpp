// The agenda package through the real host, its loader and the real shared libraries: a
// double click on a day of the occupancy screen's month calendar opens that operator's day.
#include "common/HostWithOccupancy.h"
#include "common/QtMain.h"
#include "framework/Calendar.h"
#include "framework/PageControl.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QComboBox>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace vor;

namespace {

TEST(AgendaPackage, TheMonthCalendarsDoubleClickOpensThatOperatorsDay) {
    test::HostWithOccupancy host;
    ASSERT_NO_FATAL_FAILURE(host.start());
    fw::TForm* occupancy = host.window.workspace()->forms().first();
    auto* pages = occupancy->findChild<fw::TPageControl*>(QStringLiteral("pgcAtividade"));
    auto* month = occupancy->findChild<fw::TNCalendar*>(QStringLiteral("dbcMes"));
    auto* responsible = occupancy->findChild<QAbstractItemView*>(QStringLiteral("dsgPadrao"));
    ASSERT_TRUE(pages && month && responsible);
    const QString operatorName = responsible->model()->index(0, 1).data().toString().trimmed();
    const QString operatorCode = responsible->model()->index(0, 0).data().toString().trimmed();

    // The user picks the month page by its tab and double clicks the 10th.
    int monthTab = -1;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i).contains(QStringLiteral("Mês"))) monthTab = i;
    ASSERT_GE(monthTab, 0);
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(monthTab).center());
    QApplication::processEvents();
    const QPoint day = month->dayRect(10).center();
    QTest::mouseClick(month, Qt::LeftButton, {}, day);
    QTest::mouseDClick(month, Qt::LeftButton, {}, day);
    QApplication::processEvents();
    host.expectNothingReported();

    ASSERT_EQ(host.window.workspace()->forms().size(), 2);
    fw::TForm* agenda = host.window.workspace()->forms().last();
    EXPECT_EQ(agenda->ScreenCode(), QStringLiteral("Vor00222"));
    auto* picked = agenda->findChild<QComboBox*>(QStringLiteral("cbxOperador"));
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->currentData().toString(), operatorCode);
    EXPECT_EQ(picked->currentText(), operatorName);
    auto* date = agenda->findChild<QLineEdit*>();
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), QDate(month->DateElement(1), month->DateElement(2), 10).toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_GE(host.server.calls("GetAtividade").size(), 2u);  // the day list's and the agenda's
}

}  // namespace

VOR_QT_TEST_MAIN()
