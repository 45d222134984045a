// The real host, signed in to a real server in-process, with the occupancy screen open: the
// starting point of the tests that open a sibling package from one of the screen's buttons
// through the host's loader and the real shared libraries.
#pragma once

#include "common/AppServer.h"
#include "framework/Components.h"
#include "host/HostWindow.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::test {

class HostWithOccupancy {
public:
    // Signs in as the test user and opens the occupancy screen; a fatal failure when it does not
    // open (call under ASSERT_NO_FATAL_FAILURE).
    void start() {
        QString error;
        ASSERT_TRUE(window.signInWith(AppServer::kUser, AppServer::kPassword, error)) << error.toStdString();
        window.show();
        ASSERT_TRUE(window.startScreen(QStringLiteral("VOR00220")));
        ASSERT_EQ(window.workspace()->forms().size(), 1);
    }
    // The occupancy screen's button called name; nullptr when it has none.
    [[nodiscard]] fw::TButtonFlat* button(const QString& name) const {
        return window.workspace()->forms().first()->findChild<fw::TButtonFlat*>(name);
    }
    // Clicks b as the user does and returns the screen that opened beside the occupancy screen;
    // nullptr, with the failure recorded, when there is none or the host reported an error.
    fw::TForm* clickOpens(fw::TButtonFlat* b) {
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        expectNothingReported();
        if (window.workspace()->forms().size() != 2) {
            ADD_FAILURE() << "screens open after the click: " << window.workspace()->forms().size();
            return nullptr;
        }
        return window.workspace()->forms().last();
    }
    // Clicks an operator in the occupancy screen's responsible list, opens the screen of launcher and closes
    // it with its Fechar, as the user does: the occupancy window is in front again with the
    // focus on that list, and its keys work at once (Ctrl+PgDn moves to the week page).
    void expectFocusBackAfterFechar(const QString& launcher) {
        fw::TForm* occupancy = window.workspace()->forms().first();
        QApplication::processEvents();
        auto* dayList = occupancy->findChild<QTableView*>(QStringLiteral("dsgPadrao"));
        ASSERT_NE(dayList, nullptr);
        ASSERT_GT(dayList->model()->rowCount(), 1);
        QTest::mouseClick(dayList->viewport(), Qt::LeftButton, {}, dayList->visualRect(dayList->model()->index(1, 1)).center());
        ASSERT_EQ(QApplication::focusWidget(), dayList);
        fw::TForm* screen = clickOpens(button(launcher));
        ASSERT_NE(screen, nullptr);
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("sbtFechar")), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(screen->isVisible());
        EXPECT_EQ(static_cast<QWidget*>(window.workspace()->activeSubWindow()), occupancy->parentWidget());
        EXPECT_EQ(QApplication::focusWidget(), dayList)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        auto* pages = occupancy->findChild<QTabWidget*>(QStringLiteral("pgcAtividade"));
        ASSERT_NE(pages, nullptr);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(pages->currentWidget()->objectName().toStdString(), "tshSemana");
        expectNothingReported();
    }
    void expectNothingReported() const {
        EXPECT_TRUE(window.reported().isEmpty()) << window.reported().join(QLatin1Char('\n')).toStdString();
    }

    AppServer server{500};
    host::HostWindow window{settings(server.port()), true};

private:
    static host::Settings settings(int port) {
        host::Settings s;
        s.packagesDir = QStringLiteral(VOR_PACKAGES_DIR);
        s.serverPort = port;
        return s;
    }
};

}  // namespace vor::test
