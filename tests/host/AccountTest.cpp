// The signed-in user's account at the host, as its user meets it: the branch that a user of
// several branches picks at sign-in, which the screens then use, and the user's own password
// change from the menu. Typed and clicked as a user would, against a real server in-process.
#include "common/AppServer.h"
#include "common/LogLines.h"
#include "common/QtMain.h"
#include "Menus.h"
#include "framework/Components.h"
#include "framework/Services.h"
#include "host/BranchDialog.h"
#include "host/HostWindow.h"
#include "host/PasswordDialog.h"
#include "host/SignInDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>

// Failures name the texts, not their bytes.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace vor {
namespace {

using test::AppServer;

constexpr const char* kSoloUser = "solo";
constexpr const char* kSoloPassword = "senha-de-uma-filial";
constexpr const char* kNewPassword = "Senha-Nova-Boa-1";

// Runs steps on the modal dialog of type D as soon as it shows (the event loops of a call's wait
// run timers too, so this waits for it rather than for the next turn of a loop). When none shows
// in a long while the test fails and the window that is modal then is closed, so that no test
// waits forever. context ends the wait with its life.
template <class D>
void whenShows(QObject* context, std::function<void(D&)> steps) {
    auto* poll = new QTimer(context);
    const QDeadlineTimer giveUp(30'000);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, giveUp, steps = std::move(steps)] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<D*>(modal);
        if (!dialog && !giveUp.hasExpired()) return;
        poll->stop();
        poll->deleteLater();
        if (dialog) return steps(*dialog);
        ADD_FAILURE() << D::staticMetaObject.className() << " did not show; showing: "
                      << (modal ? modal->metaObject()->className() : "nothing");
        if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
    });
    poll->start(5);
}

// While it lives, closes every modal dialog of type D that shows and names it in seen: a dialog
// that should not show fails the test instead of waiting forever for a user.
template <class D>
class ModalWatch {
public:
    ModalWatch() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
                seen << QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        m_poll.start(5);
    }
    QStringList seen;

private:
    QTimer m_poll;
};

void typeAndSignIn(host::SignInDialog& dialog, const QString& user, const QString& password) {
    dialog.userEdit()->clear();
    QTest::keyClicks(dialog.userEdit(), user);
    QTest::keyClicks(dialog.passwordEdit(), password);
    QTest::mouseClick(dialog.signInButton(), Qt::LeftButton);
}

QStringList itemsOf(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) texts << list.item(row)->text();
    return texts;
}


class Account : public ::testing::Test {
protected:
    Account() {
        m_server.users().addUser(
            {kSoloUser, auth::hashPassword(kSoloPassword, auth::HashCost::minimal()), true, {"0002"}});
    }
    // The host as a desktop starts it, its settings (the ini) naming branch.
    [[nodiscard]] std::unique_ptr<host::HostWindow> hostWith(const QString& branch, bool headless = false) {
        host::Settings s;
        s.packagesDir = QStringLiteral(VOR_PACKAGES_DIR);
        s.serverPort = m_server.port();
        s.branch = branch;
        return std::make_unique<host::HostWindow>(s, headless);
    }
    // The branches the server's users table gives login.
    [[nodiscard]] QStringList branchesOf(const char* login) {
        const auto row = m_server.users().user(login);
        QStringList codes;
        for (const std::string& b : row.value().branches) codes << QString::fromStdString(b);
        return codes;
    }

    AppServer m_server{200};
};

// ---- the branch, at sign-in ---------------------------------------------------------------------

// A user of several branches is offered exactly theirs after the password check and works in the
// one picked: the window says so and the screen opened from the menu asks the server for it.
TEST_F(Account, AUserOfSeveralBranchesPicksOneAndTheScreensUseIt) {
    auto window = hostWith(QStringLiteral("0002"));
    QStringList offered;
    QString preselected;
    whenShows<host::SignInDialog>(window.get(), [&](host::SignInDialog& signIn) {
        whenShows<host::BranchDialog>(&signIn, [&](host::BranchDialog& choice) {
            offered = itemsOf(*choice.list());
            preselected = choice.branch();
            QTest::keyClick(choice.list(), Qt::Key_Down);
            QTest::keyClick(choice.list(), Qt::Key_Return);
        });
        typeAndSignIn(signIn, AppServer::kUser, AppServer::kPassword);
    });
    ASSERT_TRUE(window->signIn());
    const QStringList given = branchesOf(AppServer::kUser);
    EXPECT_EQ(offered, given);
    EXPECT_EQ(preselected, QStringLiteral("0002"));
    ASSERT_GT(given.size(), given.indexOf(preselected) + 1);
    const QString picked = given[given.indexOf(preselected) + 1];
    EXPECT_EQ(fw::FiliProc(), picked);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vor - Filial %1").arg(picked));

    window->show();
    m_server.clearCalls();
    test::chooseFromMenu(*window, QStringLiteral("&Telas"), QStringLiteral("Planilha de &Ocupação (VOR00220)"));
    EXPECT_TRUE(window->reported().isEmpty()) << window->reported().join(QLatin1Char('\n')).toStdString();
    const auto calls = m_server.calls("GetResp");
    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls) EXPECT_EQ(call.params.at(0).text, picked.toStdString());
}

// The ini's branch is only what is offered first: a user who was not given it is offered the
// first of their own without a word against it, and a user of one branch is not asked at all.
TEST_F(Account, TheIniBranchIsOnlyWhatIsOfferedFirst) {
    const struct {
        const char* name;
        const char* user;
        const char* password;
        QString iniBranch;
        bool asked;
        QString worksIn;
    } cases[] = {
        {"the ini's branch is the user's", AppServer::kUser, AppServer::kPassword, "0003", true, "0003"},
        {"the ini's branch is not the user's", AppServer::kUser, AppServer::kPassword, "0004", true,
         branchesOf(AppServer::kUser).first()},
        {"a user of one branch", kSoloUser, kSoloPassword, "0001", false, branchesOf(kSoloUser).first()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = hostWith(c.iniBranch);
        QString preselected;
        bool complained = true;
        std::optional<ModalWatch<host::BranchDialog>> notAsked;
        if (!c.asked) notAsked.emplace();
        whenShows<host::SignInDialog>(window.get(), [&](host::SignInDialog& signIn) {
            if (c.asked)
                whenShows<host::BranchDialog>(&signIn, [&](host::BranchDialog& choice) {
                    preselected = choice.branch();
                    QTest::mouseClick(choice.enterButton(), Qt::LeftButton);
                });
            typeAndSignIn(signIn, c.user, c.password);
            complained = !signIn.messageLabel()->isHidden();
        });
        ASSERT_TRUE(window->signIn());
        EXPECT_FALSE(complained);
        if (notAsked) {
            EXPECT_TRUE(notAsked->seen.isEmpty());
        } else {
            EXPECT_EQ(preselected, c.worksIn);
        }
        EXPECT_EQ(fw::FiliProc(), c.worksIn);
    }
}

// Cancelling the branch question goes back to the sign-in, which says a branch is needed; no
// session stays open.
TEST_F(Account, CancellingTheBranchQuestionSignsNobodyIn) {
    auto window = hostWith(QStringLiteral("0001"));
    QString shown;
    whenShows<host::SignInDialog>(window.get(), [&](host::SignInDialog& signIn) {
        whenShows<host::BranchDialog>(&signIn, [](host::BranchDialog& choice) { QTest::keyClick(&choice, Qt::Key_Escape); });
        typeAndSignIn(signIn, AppServer::kUser, AppServer::kPassword);
        shown = signIn.isVisible() ? signIn.messageLabel()->text() : QStringLiteral("(the sign-in closed)");
        QTest::keyClick(&signIn, Qt::Key_Escape);
    });
    EXPECT_FALSE(window->signIn());
    EXPECT_EQ(shown, QStringLiteral("Escolha uma filial para entrar."));
    EXPECT_TRUE(window->sessionToken().isEmpty());
}

// When the session ends and the user signs in again, the screens' branch stays: nobody is asked
// again, since what the screens show belongs to it.
TEST_F(Account, SigningInAgainKeepsTheBranch) {
    auto window = hostWith(QStringLiteral("0001"));
    whenShows<host::SignInDialog>(window.get(), [&](host::SignInDialog& signIn) {
        whenShows<host::BranchDialog>(&signIn, [](host::BranchDialog& choice) {
            QTest::keyClick(choice.list(), Qt::Key_End);
            QTest::keyClick(choice.list(), Qt::Key_Return);
        });
        typeAndSignIn(signIn, AppServer::kUser, AppServer::kPassword);
    });
    ASSERT_TRUE(window->signIn());
    const QString picked = branchesOf(AppServer::kUser).last();
    ASSERT_EQ(fw::FiliProc(), picked);

    ModalWatch<host::BranchDialog> notAsked;
    whenShows<host::SignInDialog>(window.get(), [&](host::SignInDialog& signIn) {
        QTest::keyClicks(signIn.passwordEdit(), QString::fromLatin1(AppServer::kPassword));
        QTest::keyClick(signIn.passwordEdit(), Qt::Key_Return);
    });
    EXPECT_TRUE(window->renewSession());
    EXPECT_TRUE(notAsked.seen.isEmpty());
    EXPECT_EQ(fw::FiliProc(), picked);
}

// With --user and VOR_PASSWORD (scripts, benchmarks) nothing is asked, even with a display: the
// branch of the settings is the one used.
TEST_F(Account, SignInFromTheEnvironmentUsesTheSettingsBranchWithoutAsking) {
    host::Settings s;
    s.packagesDir = QStringLiteral(VOR_PACKAGES_DIR);
    s.serverPort = m_server.port();
    s.branch = QStringLiteral("0003");
    s.user = QString::fromLatin1(AppServer::kUser);
    host::HostWindow window(s, false);
    qputenv("VOR_PASSWORD", AppServer::kPassword);
    ModalWatch<QDialog> nothingAsked;
    const bool signedIn = window.signIn();
    qunsetenv("VOR_PASSWORD");
    EXPECT_TRUE(signedIn);
    EXPECT_TRUE(nothingAsked.seen.isEmpty()) << nothingAsked.seen.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(fw::FiliProc(), QStringLiteral("0003"));
}

// ---- the user's own password ----------------------------------------------------------------

class OwnPassword : public Account {
protected:
    // Signed in as the test user, the occupancy screen open from the menu.
    void SetUp() override {
        m_host = hostWith(QStringLiteral("0001"), true);
        QString error;
        ASSERT_TRUE(m_host->signInWith(AppServer::kUser, AppServer::kPassword, error)) << error.toStdString();
        m_host->show();
        test::chooseFromMenu(*m_host, QStringLiteral("&Telas"), QStringLiteral("Planilha de &Ocupação (VOR00220)"));
        ASSERT_EQ(m_host->workspace()->forms().size(), 1);
    }
    // Opens the password dialog from the menu and runs steps in it.
    void inPasswordDialog(std::function<void(host::PasswordDialog&)> steps) {
        whenShows<host::PasswordDialog>(m_host.get(), std::move(steps));
        test::chooseFromMenu(*m_host, QStringLiteral("&Usuário"), QStringLiteral("Alterar &senha..."));
    }
    static void type(host::PasswordDialog& dialog, const QString& current, const QString& fresh,
                     const QString& confirmation) {
        for (QLineEdit* edit : {dialog.currentEdit(), dialog.newEdit(), dialog.confirmationEdit()}) edit->clear();
        QTest::keyClicks(dialog.currentEdit(), current);
        QTest::keyClicks(dialog.newEdit(), fresh);
        QTest::keyClicks(dialog.confirmationEdit(), confirmation);
        QTest::mouseClick(dialog.changeButton(), Qt::LeftButton);
    }

    std::unique_ptr<host::HostWindow> m_host;
};

// The new password takes the place of the old one, and the screen already open keeps working
// with the new session the change answered (the old one ended with it).
TEST_F(OwnPassword, UserChangesTheirPasswordAndTheOpenScreenKeepsWorking) {
    const QString before = m_host->sessionToken();
    bool closed = false;
    bool masked = false;
    inPasswordDialog([&](host::PasswordDialog& dialog) {
        masked = dialog.currentEdit()->echoMode() == QLineEdit::Password &&
                 dialog.newEdit()->echoMode() == QLineEdit::Password &&
                 dialog.confirmationEdit()->echoMode() == QLineEdit::Password;
        type(dialog, AppServer::kPassword, kNewPassword, kNewPassword);
        closed = !dialog.isVisible();
        if (!closed) dialog.reject();
    });
    EXPECT_TRUE(masked);
    ASSERT_TRUE(closed);
    EXPECT_EQ(m_host->statusBar()->currentMessage(), QStringLiteral("Senha alterada."));
    EXPECT_NE(m_host->sessionToken(), before);
    EXPECT_TRUE(m_server.signIn(AppServer::kUser, AppServer::kPassword).isEmpty());
    EXPECT_FALSE(m_server.signIn(AppServer::kUser, kNewPassword).isEmpty());

    m_server.clearCalls();
    auto* concluded = m_host->workspace()->forms().first()->findChild<QWidget*>(QStringLiteral("tbtConcluida"));
    ASSERT_NE(concluded, nullptr);
    QTest::mouseClick(concluded, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_server.calls("GetAtividade").empty());
    EXPECT_TRUE(m_host->reported().isEmpty()) << m_host->reported().join(QLatin1Char('\n')).toStdString();
}

// Each refusal is said in the dialog, which stays open for another try with the field at fault
// emptied and focused; the password stays as it was, and no password reaches the log.
TEST_F(OwnPassword, EachRefusalIsSaidAndChangesNothing) {
    const QString current = QString::fromLatin1(AppServer::kPassword);
    const QString fresh = QString::fromLatin1(kNewPassword);
    const QString unreachable = QStringLiteral("Não foi possível conectar ao servidor de aplicação 127.0.0.1:%1: "
                                               "conexão recusada.")
                                    .arg(m_server.port());
    enum class Focus { Current, New, Kept };
    const struct {
        const char* name;
        QString current, fresh, confirmation;
        QString message;
        Focus focus;
        bool serverDown;
    } cases[] = {
        {"no current password", {}, fresh, fresh, "Informe a senha atual.", Focus::Current, false},
        {"wrong current password", "errada-123456", fresh, fresh, "A senha atual não confere.", Focus::Current, false},
        {"confirmation differs", current, fresh, fresh + "x",
         "A confirmação não confere com a nova senha; digite as duas de novo.", Focus::New, false},
        {"new password too short", current, "curta", "curta", "A nova senha deve ter de 10 caracteres a 1024 bytes.",
         Focus::New, false},
        {"new password is the current one", current, current, current, "A nova senha deve ser diferente da atual.",
         Focus::New, false},
        {"server unreachable", current, fresh, fresh, unreachable, Focus::Kept, true},
    };
    const QString before = m_host->sessionToken();
    test::LogLines log;
    inPasswordDialog([&](host::PasswordDialog& dialog) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.serverDown) m_server.stop();
            type(dialog, c.current, c.fresh, c.confirmation);
            ASSERT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.messageLabel()->text(), c.message);
            EXPECT_TRUE(dialog.messageLabel()->isVisible());
            QWidget* focused = dialog.focusWidget();
            if (c.focus == Focus::Current) {
                EXPECT_EQ(focused, dialog.currentEdit());
                EXPECT_TRUE(dialog.currentEdit()->text().isEmpty());
            } else if (c.focus == Focus::New) {
                EXPECT_EQ(focused, dialog.newEdit());
                EXPECT_TRUE(dialog.newEdit()->text().isEmpty());
                EXPECT_TRUE(dialog.confirmationEdit()->text().isEmpty());
            } else {
                EXPECT_EQ(dialog.newEdit()->text(), c.fresh) << "a failure of the network keeps what was typed";
            }
        }
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    m_server.start();
    EXPECT_EQ(m_host->sessionToken(), before);
    EXPECT_FALSE(m_server.signIn(AppServer::kUser, AppServer::kPassword).isEmpty());
    EXPECT_TRUE(m_server.signIn(AppServer::kUser, kNewPassword).isEmpty());
    const QString logged = log.joined();
    for (const auto& c : cases)
        for (const QString& secret : {c.current, c.fresh})
            if (!secret.isEmpty()) {
                EXPECT_FALSE(logged.contains(secret)) << "logged: " << logged.toStdString();
            }
    EXPECT_TRUE(m_host->statusBar()->currentMessage().isEmpty());
}

// A server whose answer is none of the password route's (here one that keeps no users) gets a
// Portuguese sentence on the screen; what it said goes to the log.
TEST(OwnPasswordElsewhere, AnAnswerOfAnotherKindIsSaidInPortugueseAndLogged) {
    AppServer::Options options;
    options.activities = 50;
    options.openAccess = true;
    AppServer server(options);
    host::Settings s;
    s.serverPort = server.port();
    host::HostWindow window(s, true);
    window.show();
    QString shown;
    test::LogLines log;
    whenShows<host::PasswordDialog>(&window, [&](host::PasswordDialog& dialog) {
        QTest::keyClicks(dialog.currentEdit(), QString::fromLatin1(AppServer::kPassword));
        QTest::keyClicks(dialog.newEdit(), QString::fromLatin1(kNewPassword));
        QTest::keyClicks(dialog.confirmationEdit(), QString::fromLatin1(kNewPassword));
        QTest::keyClick(dialog.confirmationEdit(), Qt::Key_Return);
        shown = dialog.messageLabel()->text();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    test::chooseFromMenu(window, QStringLiteral("&Usuário"), QStringLiteral("Alterar &senha..."));
    EXPECT_EQ(shown, QStringLiteral("O servidor de aplicação 127.0.0.1:%1 não trocou a senha (resposta inesperada).")
                         .arg(server.port()));
    EXPECT_TRUE(log.joined().contains(QStringLiteral("HTTP 404"))) << log.joined().toStdString();
    EXPECT_TRUE(log.joined().contains(QStringLiteral("no such server object"))) << log.joined().toStdString();
}

}  // namespace
}  // namespace vor

VOR_QT_TEST_MAIN()
