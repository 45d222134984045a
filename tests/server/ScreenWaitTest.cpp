// The occupancy screen while the server holds one of its calls: the user's clicks on the screen
// start nothing, and Cancelar ends the call like any other failure.
#include "common/AppServer.h"
#include "common/ForwardingDatabase.h"
#include "common/RecordingHost.h"
#include "framework/Guard.h"
#include "occupancy/Cli_Vor00220.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace vor;
using namespace std::chrono_literals;

namespace {

// The real database, except that GetAtividade can be held: the server takes the call and
// answers nothing until the hold is released.
class HeldDatabase : public test::ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    void hold(bool on) {
        {
            std::lock_guard lock(m_mutex);
            m_held = on;
        }
        m_changed.notify_all();
    }

    wire::Packet atividade(const std::string& branch, const std::string& op, const db::Situations& s, double start,
                           double end) override {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_held; });
        lock.unlock();
        return ForwardingDatabase::atividade(branch, op, s, start, end);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
};

// While GetAtividade waits on the server, clicks on another situation toggle and on the
// navigator and keys in an hour field reach nothing: the server sees one GetAtividade, the
// toggle, the operator and the hour stay as they were. Cancelar then ends the call with its
// message, the indicator hidden and the day list as it was.
TEST(ScreenWait, ClicksDuringAHeldCallStartNothingAndCancelarEndsIt) {
    test::AppServer server(2000, [](std::shared_ptr<db::Database> real) -> std::shared_ptr<db::Database> {
        return std::make_shared<HeldDatabase>(std::move(real));
    });
    auto& database = static_cast<HeldDatabase&>(server.database());
    struct Release {
        HeldDatabase& db;
        ~Release() { db.hold(false); }  // before the server stops: its worker is waiting
    } release{database};

    test::RecordingHost host;
    host.serverPort = server.port();
    fw::BusyIndicator indicator(&host.window());
    indicator.setCancelDelay(200ms);
    host.indicator = &indicator;
    Cli_Vor00220_Initialize();
    ASSERT_TRUE(fw::runGuarded([] { IniProc(); }));
    QApplication::setActiveWindow(&host.window());
    QApplication::processEvents();
    TfrmPlanilhaOcup* form = frmPlanilhaOcup;
    ASSERT_NE(form, nullptr);
    ASSERT_GT(form->cdsResp->RecordCount(), 1);
    const int rows = form->cdsAtividade->RecordCount();
    const int operatorRow = form->cdsResp->RecNo();
    const QString hour = form->medHoraIni->text();

    database.hold(true);
    server.clearCalls();
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!indicator.isShowing()) return;
        QTest::mouseClick(form->tbtAndamento, Qt::LeftButton);
        QTest::mouseClick(form->dbnPadrao->button(fw::TNavigateBtn::nbNext), Qt::LeftButton);
        QTest::keyClick(form->medHoraIni, Qt::Key_9);
        if (!indicator.cancelButton()->isVisible()) return;
        user.stop();
        QTest::mouseClick(indicator.cancelButton(), Qt::LeftButton);
    });
    user.start();
    QTest::mouseClick(form->tbtPendente, Qt::LeftButton);

    EXPECT_EQ(server.methods(), std::vector<std::string>{"GetAtividade"});
    EXPECT_FALSE(form->tbtPendente->Down());  // the click that started the call
    EXPECT_TRUE(form->tbtAndamento->Down());
    EXPECT_EQ(form->cdsResp->RecNo(), operatorRow);
    EXPECT_EQ(form->medHoraIni->text().toStdString(), hour.toStdString());
    EXPECT_EQ(host.reports.join(QLatin1Char('|')).toStdString(), "Operação cancelada pelo usuário.");
    EXPECT_EQ(host.busyDepth, 0);
    EXPECT_FALSE(indicator.overlay()->isVisible());
    EXPECT_EQ(form->cdsAtividade->RecordCount(), rows);

    frmPlanilhaOcup = nullptr;
    boIdCriado = false;
    boPrimVez = false;
}

}  // namespace
