// The printing package through the real host, its loader and the real shared libraries: the
// occupancy screen's print button opens it, and its preview shows the first page.
#include "common/AppServer.h"
#include "common/QtMain.h"
#include "framework/Components.h"
#include "host/HostWindow.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace vor;

namespace {

// Rule: the print button of the occupancy screen starts "Vor00224" through LoadBPL; the host
// finds PKG_VOR00224 in its package folder, the printing screen opens on the default period and
// its preview lays the document out.
TEST(PrintingPackage, TheOccupancyScreensPrintButtonOpensThePrintingScreen) {
    test::AppServer server{500};
    host::Settings s;
    s.packagesDir = QStringLiteral(VOR_PACKAGES_DIR);
    s.serverPort = server.port();
    host::HostWindow window(s, true);
    window.show();
    ASSERT_TRUE(window.startScreen(QStringLiteral("VOR00220")));
    ASSERT_EQ(window.workspace()->forms().size(), 1);
    auto* print = window.workspace()->forms().first()->findChild<fw::TButtonFlat*>(QStringLiteral("sbtImprimir"));
    ASSERT_NE(print, nullptr);
    QTest::mouseClick(print, Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_TRUE(window.reported().isEmpty()) << window.reported().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(window.workspace()->forms().size(), 2);
    fw::TForm* screen = window.workspace()->forms().last();
    EXPECT_EQ(screen->ScreenCode(), QStringLiteral("VOR00224"));
    EXPECT_TRUE(screen->isVisible());

    auto* preview = screen->findChild<fw::TButtonFlat*>(QStringLiteral("sbtVisualizar"));
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_TRUE(window.reported().isEmpty()) << window.reported().join(QLatin1Char('\n')).toStdString();
    auto* page = screen->findChild<QLabel*>(QStringLiteral("lblPagina"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->text().startsWith(QStringLiteral("página 1 de "))) << page->text().toStdString();
    EXPECT_FALSE(server.calls("GetAtividadeImpressao").empty());
}

}  // namespace

VOR_QT_TEST_MAIN()
