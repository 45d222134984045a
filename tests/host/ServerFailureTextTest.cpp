// What a planner reads when the application server does not serve a call: a Portuguese sentence
// in the host's error box that says what happened and what to do, while the desktop's log keeps
// the server's own words. Each failure is the real server's, reached by a click on the screen.
#include "common/AppServer.h"
#include "common/ForwardingDatabase.h"
#include "common/LogLines.h"
#include "common/QtMain.h"
#include "appserver/db/CallContext.h"
#include "appserver/db/Selections.h"
#include "framework/Form.h"
#include "framework/NetConnection.h"
#include "framework/ToolBar.h"
#include "host/HostWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace vor;
using namespace std::chrono_literals;

namespace {

// The server's database, failing the day list's fetch the way the test arms it.
class FailingDatabase : public test::ForwardingDatabase {
public:
    using ForwardingDatabase::ForwardingDatabase;
    using Fault = std::function<void()>;

    void arm(Fault fault) {
        std::lock_guard lock(m_mutex);
        m_fault = std::move(fault);
    }
    wire::Packet atividade(const std::string& branch, const std::string& op, const db::Situations& s, double start,
                           double end) override {
        Fault fault;
        {
            std::lock_guard lock(m_mutex);
            fault = m_fault;
        }
        if (fault) fault();
        return ForwardingDatabase::atividade(branch, op, s, start, end);
    }

private:
    std::mutex m_mutex;
    Fault m_fault;
};

// A statement that never finishes by itself: it ends when the call it serves is ended (its
// deadline, its client gone), as the server interrupts a statement in the database.
void staysSilent() {
    db::CallContext* call = db::currentCall();
    if (call == nullptr) throw std::logic_error("a statement outside a call");
    while (call->stopReason() == db::CancelReason::None) std::this_thread::sleep_for(5ms);
    call->check();
}

// Long enough for every call the screen makes under a loaded machine, short for the test.
constexpr auto kServerDeadline = 1000ms;

class ServerFailureText : public ::testing::Test {
protected:
    void SetUp() override {
        host::Settings s;
        s.packagesDir = QStringLiteral(VOR_PACKAGES_DIR);
        s.serverPort = m_server.port();
        // Not headless: failures are shown in the error box the user meets.
        m_host = std::make_unique<host::HostWindow>(s, false);
        QString error;
        ASSERT_TRUE(m_host->signInWith(test::AppServer::kUser, test::AppServer::kPassword, error)) << error.toStdString();
        m_host->show();
        ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
        ASSERT_EQ(m_host->workspace()->forms().size(), 1);
        m_screen = m_host->workspace()->forms().first();
    }
    void TearDown() override {
        m_database->arm({});
        m_host.reset();
    }

    // Clicks button as the user does and returns the text of the error box that the host then
    // shows, after closing it with its OK button as the user does; empty when none came.
    QString errorBoxAfterClicking(QWidget* button) {
        QString text;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            user.stop();
            text = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        user.start();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        user.stop();
        return text;
    }

    std::shared_ptr<FailingDatabase> m_database;
    test::AppServer m_server{test::AppServer::Options{
        {}, 300, std::nullopt,
        [this](std::shared_ptr<db::Database> real) {
            m_database = std::make_shared<FailingDatabase>(std::move(real));
            return m_database;
        },
        false, kServerDeadline,
        // Every call's session is looked up afresh: a store that fails, fails the next call.
        0ms}};
    std::unique_ptr<host::HostWindow> m_host;
    fw::TForm* m_screen = nullptr;
};

// Each way the server fails a call shows one Portuguese sentence (what happened, what to do),
// never the server's text; the desktop's log names the call and keeps the server's words.
TEST_F(ServerFailureText, EachServerFailureReadsInPortugueseAndItsDetailIsLogged) {
    const struct {
        const char* what;
        FailingDatabase::Fault fault;
        std::chrono::milliseconds clientRead;  // how long the screen waits for an answer
        const char* happened;                  // phrases of the sentence the user reads
        const char* toDo;  // null: a sentence of the connection's, which names no remedy
        const char* logged;  // what the log keeps: the call and the server's words
    } cases[] = {
        {"the server's deadline passes while the database stays silent", staysSilent, 30s, "demorou mais que o prazo",
         "tente de novo em instantes", "GetAtividade: timeout: the call took longer than its deadline of 1000 ms"},
        {"the database cannot be reached",
         [] { throw db::DatabaseError("database unavailable", "could not connect to server: Connection refused"); }, 30s,
         "sem acesso ao banco de dados", "avise o administrador", "GetAtividade: database unavailable"},
        {"the database is locked by another writer",
         [] { throw db::DatabaseError("database busy", "database is locked"); }, 30s, "ocupado demais",
         "tente de novo em instantes", "GetAtividade: database busy"},
        {"the database fails the statement",
         [] { throw db::DatabaseError("query failed (SQLSTATE 53100)", "could not extend file"); }, 30s,
         "não conseguiu executar a operação", "avise o administrador", "GetAtividade: query failed (SQLSTATE 53100)"},
        {"a selection the server cannot use", [] { (void)db::detail::parseSelection("'ADM", "department"); }, 30s,
         "não aceitou os critérios", "confira o período e as seleções",
         "GetAtividade: the department selection is not a valid code list"},
        {"a fault the server does not name", [] { throw std::runtime_error("SELECT NMOPERADOR FROM OPERADOR"); }, 30s,
         "erro interno", "avise o administrador", "GetAtividade: internal error"},
        // The server never answers in time: the screen's own deadline ends the wait.
        {"the server stays silent past the screen's deadline", staysSilent, 100ms,
         // The connection's own sentence, which names the call; the log keeps why the read ended.
         "não respondeu a tempo à chamada GetAtividade", nullptr, "read: The socket was closed due to a timeout"},
    };
    auto* net = m_screen->findChild<fw::TNetConnection*>(QStringLiteral("netPlanilhaOcup"));
    auto* toggle = m_screen->findChild<fw::TToolButton*>(QStringLiteral("tbtPendente"));
    ASSERT_NE(net, nullptr);
    ASSERT_NE(toggle, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogLines log;
        net->Timeouts.read = c.clientRead;
        m_database->arm(c.fault);
        const QString shown = errorBoxAfterClicking(toggle);
        m_database->arm({});

        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.happened))) << shown.toStdString();
        if (c.toDo) EXPECT_TRUE(shown.contains(QString::fromUtf8(c.toDo))) << shown.toStdString();
        // Nothing of the server's own account reaches the box.
        for (const char* english : {"timeout", "database", "selection", "internal", "SELECT"})
            EXPECT_FALSE(shown.contains(QString::fromUtf8(english), Qt::CaseInsensitive)) << shown.toStdString();
        const QString logged = log.joined();
        EXPECT_TRUE(logged.contains(QString::fromUtf8(c.logged))) << logged.toStdString();
        EXPECT_FALSE(logged.contains(QStringLiteral("SELECT"))) << logged.toStdString();
    }
    net->Timeouts.read = 30s;
    // Once the server answers again, the same click fetches without a word.
    EXPECT_EQ(errorBoxAfterClicking(toggle), QString());
}

// A server that cannot read its users (the database went away under it) refuses every call with
// 503; the user reads that the server has no database, not that it is overloaded.
TEST_F(ServerFailureText, ACallTheServerCannotCheckReadsAsTheDatabaseAway) {
    const std::string path = m_server.url().substr(std::string("sqlite:").size());
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE VORSESSAO", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    test::LogLines log;
    const QString shown = errorBoxAfterClicking(m_screen->findChild<fw::TToolButton*>(QStringLiteral("tbtPendente")));
    EXPECT_TRUE(shown.contains(QStringLiteral("sem acesso ao banco de dados"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("sobrecarregado"))) << shown.toStdString();
    EXPECT_TRUE(log.joined().contains(QStringLiteral("GetAtividade: HTTP 503: database unavailable")))
        << log.joined().toStdString();
}

}  // namespace

VOR_QT_TEST_MAIN()
