// The free-hours package through the real host, its loader and the real shared libraries: the
// occupancy screen's clock button opens it.
#include "common/HostWithOccupancy.h"
#include "common/QtMain.h"

#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace vor;

namespace {

// The clock button of the occupancy screen starts "Vor00223" through LoadBPL; the host finds
// PKG_VOR00223 in its package folder and the free-hours screen opens, computed for the
// default criteria; the package creates its screen once per load.
TEST(FreeHoursPackage, TheOccupancyScreensClockButtonOpensTheFreeHoursScreen) {
    test::HostWithOccupancy host;
    ASSERT_NO_FATAL_FAILURE(host.start());
    auto& window = host.window;
    auto& server = host.server;
    auto* clock = host.button(QStringLiteral("sbtHoraLivre"));
    ASSERT_NE(clock, nullptr);
    fw::TForm* screen = host.clickOpens(clock);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ScreenCode(), QStringLiteral("VOR00223"));
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(server.calls("GetHorasLivres").size(), 1u);
    auto* list = screen->findChild<QTableView*>(QStringLiteral("dsgLivres"));
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->model()->rowCount(), 0);

    // Once per load of the package: a second click shows the same screen, computing nothing.
    QTest::mouseClick(clock, Qt::LeftButton);
    ASSERT_EQ(window.workspace()->forms().size(), 2);
    EXPECT_EQ(window.workspace()->forms().last(), screen);
    EXPECT_EQ(server.calls("GetHorasLivres").size(), 1u);

    // Unloaded and loaded again, the package starts over with a new screen.
    window.unloadPackage(QStringLiteral("Vor00223"));
    ASSERT_EQ(window.workspace()->forms().size(), 1);
    QTest::mouseClick(clock, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(window.workspace()->forms().size(), 2);
    EXPECT_EQ(window.workspace()->forms().last()->ScreenCode(), QStringLiteral("VOR00223"));
    EXPECT_EQ(server.calls("GetHorasLivres").size(), 2u);
}

// Closing the screen with its Fechar gives the focus back to the occupancy window and the control
// that launched it.
TEST(FreeHoursPackage, FecharGivesTheFocusBackToTheLauncher) {
    test::HostWithOccupancy host;
    ASSERT_NO_FATAL_FAILURE(host.start());
    host.expectFocusBackAfterFechar(QStringLiteral("sbtHoraLivre"));
}

}  // namespace

VOR_QT_TEST_MAIN()
