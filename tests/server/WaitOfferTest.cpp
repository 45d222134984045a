// A call that waits long offers Cancelar where the user can reach it: over the window where the
// wait started, with or without the busy indicator, a modal dialog in front included. The click
// on it is the window system's: an X event under Xvfb (xdotool) when the test runs on xcb, else
// a click handed to the top-level window under the point, through Qt's own routing and modal
// blocking, never to the button itself.
#include "FaultyServer.h"
#include "common/RecordingHost.h"
#include "framework/CallWait.h"
#include "framework/Exceptions.h"
#include "framework/Guard.h"
#include "screens/common/ServerObject.h"
#include "wire/MethodTable.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace vor;
using namespace std::chrono_literals;

namespace {

// Clicks the point at the centre of target as the window system would deliver it.
void windowSystemClick(QWidget* target) {
    const QPoint global = target->mapToGlobal(target->rect().center());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                      QString::number(global.x()), QString::number(global.y()),
                                                      QStringLiteral("click"), QStringLiteral("1")});
        return;
    }
    QWindow* top = QGuiApplication::topLevelAt(global);
    ASSERT_NE(top, nullptr);
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFromGlobal(global));
}

// A call on a server that takes the request and never answers, from the window in front:
// the main window alone, with or without the busy indicator, or a modal dialog over the
// indicator's window (the filter dialog's case). After 2 s a Cancelar shows within the window
// in front, and a click on it ends the call with the cancel message, long before the deadline.
TEST(WaitOffer, LongWaitOffersCancelarWhereItStarted) {
    const struct {
        const char* name;
        bool indicator;
        bool fromDialog;
    } cases[] = {
        {"no indicator (GetHoraServidor, GetDiasAtividade)", false, false},
        {"indicator over the main window, call from a modal dialog", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FaultyServer server(test::Fault::SilentAfterRequest);
        test::RecordingHost host;
        fw::BusyIndicator indicator(&host.window());
        if (c.indicator) host.indicator = &indicator;
        host.window().move(40, 40);
        host.window().show();
        QApplication::setActiveWindow(&host.window());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window()));

        QDialog dialog(&host.window());
        dialog.resize(318, 146);
        if (c.fromDialog) {
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        }
        QWidget* front = c.fromDialog ? static_cast<QWidget*>(&dialog) : &host.window();

        fw::TNetConnection net(nullptr, QStringLiteral("netPlanilhaOcup"));
        net.ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
        net.Port = server.port();
        net.Timeouts.read = 8s;  // without a reachable Cancelar the call ends here, and the test fails
        net.Open();

        QWidget* offeredIn = nullptr;
        QTimer user;
        user.setInterval(50);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* cancel = fw::CallWait::offeredCancel();
            if (!cancel || !cancel->isVisible()) return;
            user.stop();
            offeredIn = cancel->window();
            windowSystemClick(cancel);
        });
        user.start();

        std::string message;
        const auto started = std::chrono::steady_clock::now();
        try {
            const screens::ServerObject occupancy(&net, wire::methodTable());
            const auto call = [&] { (void)occupancy.call("GetHoraServidor", {}); };
            if (c.indicator)
                fw::underBusyIndicator(fw::aviFetching, call);
            else
                call();
            ADD_FAILURE() << "the call returned";
        } catch (const fw::ENetError& e) {
            message = e.what();
        }
        const auto waited = std::chrono::steady_clock::now() - started;

        EXPECT_EQ(offeredIn, front);
        EXPECT_EQ(message, "Operação cancelada pelo usuário.");
        EXPECT_GE(waited, 2s);
        EXPECT_LT(waited, 6s);
        EXPECT_EQ(fw::CallWait::offeredCancel(), nullptr);  // gone with the wait
        EXPECT_FALSE(indicator.isShowing());
    }
}

}  // namespace
