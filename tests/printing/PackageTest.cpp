// The printing package through the real host, its loader and the real shared libraries: the
// occupancy screen's print button opens it, and its preview shows the first page.
#include "common/HostWithOccupancy.h"
#include "common/QtMain.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace vor;

namespace {

// Rule: the print button of the occupancy screen starts "Vor00224" through LoadBPL; the host
// finds PKG_VOR00224 in its package folder, the printing screen opens on the default period and
// its preview lays the document out.
TEST(PrintingPackage, TheOccupancyScreensPrintButtonOpensThePrintingScreen) {
    test::HostWithOccupancy host;
    ASSERT_NO_FATAL_FAILURE(host.start());
    auto* print = host.button(QStringLiteral("sbtImprimir"));
    ASSERT_NE(print, nullptr);
    fw::TForm* screen = host.clickOpens(print);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ScreenCode(), QStringLiteral("VOR00224"));
    EXPECT_TRUE(screen->isVisible());

    auto* preview = screen->findChild<fw::TButtonFlat*>(QStringLiteral("sbtVisualizar"));
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview, Qt::LeftButton);
    host.expectNothingReported();
    auto* page = screen->findChild<QLabel*>(QStringLiteral("lblPagina"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->text().startsWith(QStringLiteral("página 1 de "))) << page->text().toStdString();
    EXPECT_FALSE(host.server.calls("GetAtividadeImpressao").empty());
}

// Closing the screen with its Fechar gives the focus back to the occupancy window and the control
// that launched it.
TEST(PrintingPackage, FecharGivesTheFocusBackToTheLauncher) {
    test::HostWithOccupancy host;
    ASSERT_NO_FATAL_FAILURE(host.start());
    host.expectFocusBackAfterFechar(QStringLiteral("sbtImprimir"));
}

}  // namespace

VOR_QT_TEST_MAIN()
