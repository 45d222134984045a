// The occupancy screen under test: the real screen created through its entry, a recording host,
// and a real application server on a loopback port over a demo database. The server's database
// is wrapped so that a test can set the server's clock, make one method answer a failed result,
// or have the week and calendar methods return rows of its own.
#pragma once

#include "common/AppServer.h"
#include "common/ForwardingDatabase.h"

#include "appserver/Server.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "common/RecordingHost.h"
#include "framework/Guard.h"
#include "occupancy/Cli_Vor00220.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <variant>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vor::test {

class ScreenDatabase : public ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;

    // The server's SYSDATE; nullopt: the real clock.
    void setServerTime(std::optional<double> time) {
        std::lock_guard lock(m_mutex);
        m_time = time;
    }
    // Every call of method answers a failed result until cleared.
    void failMethod(const std::string& method) {
        std::lock_guard lock(m_mutex);
        m_failing.insert(method);
    }
    // Rows that GetDiasAtividade or GetAtiviGeral return instead of the demo data's.
    void setDiasAtividade(std::optional<wire::Packet> packet) {
        std::lock_guard lock(m_mutex);
        m_dias = std::move(packet);
    }
    void setAtiviGeral(std::optional<wire::Packet> packet) {
        std::lock_guard lock(m_mutex);
        m_geral = std::move(packet);
    }
    // Every call of method is taken and left unanswered (a silent peer) until released.
    void holdMethod(const std::string& method) {
        std::lock_guard lock(m_mutex);
        m_held.insert(method);
    }
    void releaseHeld() {
        {
            std::lock_guard lock(m_mutex);
            m_held.clear();
        }
        m_heldChanged.notify_all();
    }
    void reset() {
        releaseHeld();
        std::lock_guard lock(m_mutex);
        m_time.reset();
        m_failing.clear();
        m_dias.reset();
        m_geral.reset();
    }

    wire::Packet horaServidor() override {
        check("GetHoraServidor");
        std::optional<double> time;
        {
            std::lock_guard lock(m_mutex);
            time = m_time;
        }
        if (!time) return ForwardingDatabase::horaServidor();
        return serverTime(*time);
    }
    wire::Packet resp(const std::string& branch) override {
        check("GetResp");
        return ForwardingDatabase::resp(branch);
    }
    wire::Packet atividade(const std::string& branch, const std::string& op, const db::Situations& s, double start,
                           double end) override {
        check("GetAtividade");
        return ForwardingDatabase::atividade(branch, op, s, start, end);
    }
    wire::Packet diasAtividade(const std::string& branch, const std::string& op, double start, double end) override {
        check("GetDiasAtividade");
        {
            std::lock_guard lock(m_mutex);
            if (m_dias) return *m_dias;
        }
        return ForwardingDatabase::diasAtividade(branch, op, start, end);
    }
    wire::Packet ativiGeral(const std::string& branch, const std::string& op, const db::Situations& s) override {
        check("GetAtiviGeral");
        {
            std::lock_guard lock(m_mutex);
            if (m_geral) return *m_geral;
        }
        return ForwardingDatabase::ativiGeral(branch, op, s);
    }
    wire::Packet respFiltro(const std::string& branch, const std::string& jobs, const std::string& teams,
                            const std::string& depts, db::TeamMatch match) override {
        check("GetRespFiltro");
        return ForwardingDatabase::respFiltro(branch, jobs, teams, depts, match);
    }
    wire::Packet lookup(db::Lookup which) override {
        check("lookup");
        return ForwardingDatabase::lookup(which);
    }
    void ping() override {
        check("ping");
        ForwardingDatabase::ping();
    }

private:
    void check(const std::string& method) {
        std::unique_lock lock(m_mutex);
        m_heldChanged.wait(lock, [&] { return !m_held.count(method); });
        if (m_failing.count(method)) throw db::DatabaseError(method + " indisponível no teste");
    }

    std::condition_variable m_heldChanged;
    std::set<std::string> m_held;

    std::mutex m_mutex;
    std::optional<double> m_time;
    std::set<std::string> m_failing;
    std::optional<wire::Packet> m_dias;
    std::optional<wire::Packet> m_geral;
};

// A real application server over one demo database for the whole test program, behind a
// ScreenDatabase; stop() and start() simulate a server that goes away and comes back on the
// same port.
class ScreenServer : public AppServer {
public:
    ScreenServer()
        : AppServer(2000, [](std::shared_ptr<db::Database> real) -> std::shared_ptr<db::Database> {
              return std::make_shared<ScreenDatabase>(std::move(real));
          }) {}
    [[nodiscard]] ScreenDatabase& database() { return static_cast<ScreenDatabase&>(AppServer::database()); }
};

// One server for every test of the program, built on first use.
inline ScreenServer& sharedServer() {
    static ScreenServer server;
    return server;
}

// The date-time value of a day and time.
inline double at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return fw::toDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

// A test with the screen open: created through IniProc, shown and activated, the host's main
// window active so that focus moves as a user's would.
class ScreenTest : public ::testing::Test {
protected:
    // Types a period into the two date fields (hours as they stand).
    void setPeriod(const char* first, const char* last) {
        form->depInicio->setText(QString::fromLatin1(first));
        form->depFinal->setText(QString::fromLatin1(last));
    }
    void SetUp() override {
        server().database().reset();
        server().start();
        m_host.serverPort = server().port();
        beforeOpen();
        open();
    }

    void TearDown() override {
        // The host's main window owns the form and destroys it with itself.
        frmPlanilhaOcup = nullptr;
        boIdCriado = false;
        boPrimVez = false;
        server().database().reset();
    }

    // What a test changes before the screen is opened (clock, host settings).
    virtual void beforeOpen() {}

    void open() {
        Cli_Vor00220_Initialize();
        fw::runGuarded([] { IniProc(); });
        QApplication::setActiveWindow(&m_host.window());
        QApplication::processEvents();
        form = frmPlanilhaOcup;
    }

    static ScreenServer& server() { return sharedServer(); }

    // Forgets what was recorded so far.
    void clearRecords() {
        server().clearCalls();
        m_host.busyLog.clear();
        m_host.reports.clear();
        m_host.errors.clear();
        m_host.launches.clear();
    }

    // Moves the focus to w as a click or Tab would, and lets the focus events run.
    static void focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    [[nodiscard]] QWidget* focused() const { return QApplication::focusWidget(); }
    // True when the focus is on w or inside it (a date edit's inner line edit).
    [[nodiscard]] bool hasFocusIn(QWidget* w) const {
        QWidget* f = QApplication::focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    }

    RecordingHost m_host;
    TfrmPlanilhaOcup* form = nullptr;
};

// A packet of a record layout: each row gives some fields by name (a text, or a date-time as
// a double); the fields it leaves out are empty texts or null date-times.
using Cells = std::map<std::string, std::variant<std::string, double>>;
inline wire::Packet layoutPacket(const std::vector<fw::FieldDef>& layout, const std::vector<Cells>& rows) {
    std::vector<wire::Field> fields;
    for (const fw::FieldDef& f : layout)
        fields.push_back({f.name.toStdString(),
                          f.type == fw::FieldType::DateTime ? wire::FieldKind::DateTime : wire::FieldKind::String,
                          f.size});
    wire::Packet p(fields);
    for (const Cells& row : rows) {
        for (const wire::Field& f : fields) {
            const auto it = row.find(f.name);
            if (f.kind == wire::FieldKind::String)
                p.appendText(it == row.end() ? std::string() : std::get<std::string>(it->second));
            else if (it == row.end())
                p.appendNull();
            else
                p.appendNumber(std::get<double>(it->second));
        }
        p.endRow();
    }
    return p;
}

// Argument i of a recorded call.
inline const wire::Argument& arg(const wire::Request& r, std::size_t i) { return r.params.at(i); }

}  // namespace vor::test
