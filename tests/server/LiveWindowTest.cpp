// The window while a handler waits for a silent server: it keeps painting, the user cannot
// start another handler, and Cancelar ends the wait as a failure.
#include "FaultyServer.h"
#include "common/RecordingHost.h"
#include "framework/Exceptions.h"
#include "framework/Guard.h"
#include "occupancy/RecordLayouts.h"
#include "screens/common/ServerObject.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vor;
using namespace std::chrono_literals;

namespace {

// The occupancy object over net, as the occupancy screen calls it.
screens::ServerObject occupancy(fw::TNetConnection& net) { return {&net, wire::methodTable()}; }

// Counts the paintings of a widget and notes when it was last shown.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    std::chrono::steady_clock::time_point shownAt;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        if (event->type() == QEvent::Show) shownAt = std::chrono::steady_clock::now();
        return false;
    }
};

// A connection opened on the silent server, whose calls end by the read deadline given.
std::unique_ptr<fw::TNetConnection> openedOn(const test::FaultyServer& server, std::chrono::milliseconds read) {
    auto net = std::make_unique<fw::TNetConnection>(nullptr, QStringLiteral("netPlanilhaOcup"));
    net->ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
    net->Port = server.port();
    net->Timeouts.read = read;
    net->Open();
    return net;
}

// While a handler waits on a server that never answers, the busy indicator goes on painting;
// the user's clicks on the handler's button and keys in a field of the screen reach nothing, so
// the handler never re-enters; Cancelar appears only after the cancel delay and ends the call
// with "Operação cancelada pelo usuário.", the indicator hidden and the record set as it was.
// Input reaches the screen again afterwards.
TEST(LiveWindow, WaitPaintsHoldsBackInputAndCancelarEndsTheCall) {
    test::FaultyServer server(test::Fault::SilentAfterRequest);
    test::RecordingHost host;
    host.serverPort = server.port();
    constexpr auto cancelDelay = 300ms;
    fw::BusyIndicator indicator(&host.window());
    indicator.setCancelDelay(cancelDelay);
    host.indicator = &indicator;

    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    auto* fetch = new QPushButton(QStringLiteral("Buscar"), screen);
    auto* field = new QLineEdit(screen);
    layout->addWidget(fetch);
    layout->addWidget(field);
    host.window().setCentralWidget(screen);
    host.window().show();
    field->setFocus();

    const auto net = openedOn(server, 20s);  // far beyond the test: only Cancelar may end this call

    fw::TClientDataSet cds(nullptr, QStringLiteral("cdsHoraServidor"));
    screens::declareFields(cds, screens::layoutHoraServidor());
    int entries = 0;
    QObject::connect(fetch, &QPushButton::clicked, fetch, [&] {
        fw::runGuarded([&] {
            ++entries;
            fw::underBusyIndicator(fw::aviFetching,
                                       [&] { cds.loadPacket(occupancy(*net).call("GetHoraServidor", {})); });
        });
    });

    PaintCounter counter(indicator.overlay());
    int paintsAtStart = -1;
    std::chrono::steady_clock::duration cancelOfferedAfter{};
    int clicksWhileWaiting = 0;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!indicator.isShowing()) return;
        if (paintsAtStart < 0) paintsAtStart = counter.paints;
        QTest::mouseClick(fetch, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_X);
        ++clicksWhileWaiting;
        QAbstractButton* cancel = indicator.cancelButton();
        if (!cancel->isVisible() || counter.paints < paintsAtStart + 3) return;
        cancelOfferedAfter = std::chrono::steady_clock::now() - counter.shownAt;
        user.stop();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    user.start();

    const auto started = std::chrono::steady_clock::now();
    QTest::mouseClick(fetch, Qt::LeftButton);
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(entries, 1);
    EXPECT_GE(clicksWhileWaiting, 3);
    EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();
    EXPECT_GE(counter.paints, paintsAtStart + 3);
    EXPECT_GE(cancelOfferedAfter, cancelDelay - 2ms);  // whole milliseconds
    EXPECT_LT(waited, 10s);
    EXPECT_EQ(host.reports.join(QLatin1Char('|')).toStdString(), "Operação cancelada pelo usuário.");
    EXPECT_FALSE(indicator.isShowing());
    EXPECT_FALSE(indicator.overlay()->isVisible());
    EXPECT_FALSE(indicator.cancelButton()->isVisible());
    EXPECT_FALSE(cds.Active());

    QTest::keyClick(field, Qt::Key_Y);
    EXPECT_EQ(field->text().toStdString(), "y");
}

// While a call waits, the user cannot close the window that holds the waiting handler.
TEST(LiveWindow, WindowStaysOpenWhileACallWaits) {
    test::FaultyServer server(test::Fault::SilentAfterRequest);
    test::RecordingHost host;
    host.window().show();
    const auto net = openedOn(server, 300ms);
    bool closedWhileWaiting = true;
    QTimer::singleShot(50ms, [&] { closedWhileWaiting = host.window().close(); });
    EXPECT_THROW((void)occupancy(*net).call("GetHoraServidor", {}), fw::ENetError);
    EXPECT_FALSE(closedWhileWaiting);
    EXPECT_TRUE(host.window().isVisible());
}

// A modal window that opens while a call waits (a failure reported from a queued event) takes
// the user's input, so it can be answered and the wait goes on to its end.
TEST(LiveWindow, ModalWindowOpenedDuringTheWaitTakesInput) {
    test::FaultyServer server(test::Fault::SilentAfterRequest);
    test::RecordingHost host;
    host.window().show();
    const auto net = openedOn(server, 400ms);
    QString typed;
    int answer = -1;
    QTimer::singleShot(20ms, [&] {
        QDialog dialog(&host.window());
        auto* field = new QLineEdit(&dialog);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QTimer::singleShot(20ms, [&] {
            QTest::keyClicks(field, QStringLiteral("lido"));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        answer = dialog.exec();
        typed = field->text();
    });
    EXPECT_THROW((void)occupancy(*net).call("GetHoraServidor", {}), fw::ENetError);
    EXPECT_EQ(answer, QDialog::Accepted);
    EXPECT_EQ(typed.toStdString(), "lido");
}

}  // namespace
