// The host signs in before any screen opens: through its dialog (typed into and clicked as a
// user would), headless with --user and VOR_PASSWORD, and the real vorhost exiting non-zero on
// a wrong password. Against the suite's in-process server with its test user.
#include "common/AppServer.h"
#include "common/QtMain.h"
#include "common/RecordingHost.h"
#include "framework/Exceptions.h"
#include "framework/NetConnection.h"
#include "host/BranchDialog.h"
#include "host/HostWindow.h"
#include "host/SignInDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace vor {
namespace {

using test::AppServer;

AppServer& server() {
    static AppServer* s = new AppServer(200);
    return *s;
}

host::Settings settingsFor(const QString& branch = QStringLiteral("0001")) {
    host::Settings s;
    s.serverPort = server().port();
    s.branch = branch;
    return s;
}

// Sets VOR_PASSWORD for the life of the object.
struct PasswordInEnvironment {
    explicit PasswordInEnvironment(const QByteArray& password) { qputenv("VOR_PASSWORD", password); }
    ~PasswordInEnvironment() { qunsetenv("VOR_PASSWORD"); }
};

// Runs steps on the sign-in dialog once it is showing, one after another as the user would.
void whenDialogShows(std::function<void(host::SignInDialog&)> steps) {
    QTimer::singleShot(0, [steps = std::move(steps)] {
        auto* dialog = qobject_cast<host::SignInDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no sign-in dialog is showing";
        steps(*dialog);
    });
}

// The test user has several branches: once the password is right the host asks which one. Takes
// the one offered as soon as the question shows (the call's wait runs timers, so it is watched
// for rather than expected at the next turn of the loop).
void takeTheBranchOffered(QObject* context) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto* question = qobject_cast<host::BranchDialog*>(QApplication::activeModalWidget());
        if (!question) return;
        poll->stop();
        poll->deleteLater();
        QTest::mouseClick(question->enterButton(), Qt::LeftButton);
    });
    poll->start(5);
}

void typeAndSignIn(host::SignInDialog& dialog, const QString& user, const QString& password) {
    if (!user.isNull()) {
        dialog.userEdit()->clear();
        QTest::keyClicks(dialog.userEdit(), user);
    }
    QTest::keyClicks(dialog.passwordEdit(), password);
    QTest::mouseClick(dialog.signInButton(), Qt::LeftButton);
}

// A wrong password shows one plain message in the dialog, which stays open for another try;
// the right one closes it with a session.
TEST(HostSignIn, DialogShowsTheRefusalAndLetsTheUserTryAgain) {
    host::HostWindow window(settingsFor(), false);
    QString shown;
    bool stillOpen = false;
    whenDialogShows([&](host::SignInDialog& dialog) {
        typeAndSignIn(dialog, QString::fromLatin1(AppServer::kUser), QStringLiteral("errada"));
        shown = dialog.messageLabel()->text();
        stillOpen = dialog.isVisible();
        EXPECT_TRUE(dialog.passwordEdit()->text().isEmpty()) << "a refused password is not left in the field";
        takeTheBranchOffered(&dialog);
        typeAndSignIn(dialog, QString(), QString::fromLatin1(AppServer::kPassword));
    });
    EXPECT_TRUE(window.signIn());
    EXPECT_EQ(shown, QStringLiteral("Usuário ou senha inválidos."));
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(window.sessionToken().isEmpty());
    EXPECT_TRUE(window.workspace()->forms().isEmpty());
}

// Enter with no user asks for the user, with the focus there, instead of asking the server
// about nobody; a password typed stays for the try that follows.
TEST(HostSignIn, EmptyUserIsAskedForAndFocused) {
    host::HostWindow window(settingsFor(), false);
    QString shown;
    QWidget* focusedAfter = nullptr;
    whenDialogShows([&](host::SignInDialog& dialog) {
        dialog.userEdit()->clear();
        QTest::keyClicks(dialog.passwordEdit(), QString::fromLatin1(AppServer::kPassword));
        QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
        shown = dialog.messageLabel()->isVisible() ? dialog.messageLabel()->text() : QString();
        focusedAfter = dialog.focusWidget() == dialog.userEdit() ? dialog.userEdit() : nullptr;
        QTest::keyClicks(dialog.userEdit(), QString::fromLatin1(AppServer::kUser));
        takeTheBranchOffered(&dialog);
        QTest::keyClick(dialog.userEdit(), Qt::Key_Return);
    });
    EXPECT_TRUE(window.signIn());
    EXPECT_EQ(shown, QStringLiteral("Informe o usuário."));
    EXPECT_NE(focusedAfter, nullptr) << "the focus is not in the user field";
}

// The server's lock-out refusal is long: the dialog shows all of it, over none of the fields
// and buttons.
TEST(HostSignIn, LockOutMessageShowsWholeAndClearOfTheFields) {
    host::HostWindow window(settingsFor(), false);
    QString shown;
    bool whole = false;
    bool clear = false;
    whenDialogShows([&](host::SignInDialog& dialog) {
        dialog.resize(dialog.sizeHint());  // as the window first comes up
        for (int attempt = 0; attempt < 12 && !dialog.messageLabel()->text().startsWith(QStringLiteral("Muitas")); ++attempt)
            typeAndSignIn(dialog, QStringLiteral("bloqueado.teste"), QStringLiteral("errada"));
        QLabel* label = dialog.messageLabel();
        shown = label->text();
        whole = label->height() >= label->heightForWidth(label->width()) && dialog.rect().contains(label->geometry());
        clear = !label->geometry().intersects(dialog.passwordEdit()->geometry()) &&
                !label->geometry().intersects(dialog.signInButton()->parentWidget()->geometry());
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(window.signIn());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Muitas tentativas de entrada sem sucesso"))) << shown.toStdString();
    EXPECT_TRUE(whole) << "the message is cut";
    EXPECT_TRUE(clear) << "the message overlaps the fields or the buttons";
}

// Cancelling the dialog signs nobody in.
TEST(HostSignIn, CancelledDialogLeavesNoSession) {
    host::HostWindow window(settingsFor(), false);
    whenDialogShows([](host::SignInDialog& dialog) {
        QTest::keyClicks(dialog.userEdit(), QString::fromLatin1(AppServer::kUser));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(window.signIn());
    EXPECT_TRUE(window.sessionToken().isEmpty());
}

// Headless, the host signs in with --user and VOR_PASSWORD; each way it can fail gives one
// plain message and no session.
TEST(HostSignIn, HeadlessFormUsesTheEnvironment) {
    struct Case {
        const char* name;
        QString user, branch;
        QByteArray password;
        QString message;  // empty: signed in
    };
    const std::vector<Case> cases = {
        {"right password", AppServer::kUser, "0001", AppServer::kPassword, {}},
        {"wrong password", AppServer::kUser, "0001", "errada", "Usuário ou senha inválidos."},
        {"unknown user", "ninguem", "0001", AppServer::kPassword, "Usuário ou senha inválidos."},
        {"branch not given", AppServer::kUser, "0004", AppServer::kPassword,
         "O usuário teste não tem acesso à filial 0004."},
        {"no password", AppServer::kUser, "0001", {},
         "Sem janela não há como pedir a senha: use --user USUÁRIO e a variável VOR_PASSWORD."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Settings s = settingsFor(c.branch);
        s.user = c.user;
        PasswordInEnvironment password(c.password);
        host::HostWindow window(s, true);
        EXPECT_EQ(window.signIn(), c.message.isEmpty());
        EXPECT_EQ(window.sessionToken().isEmpty(), !c.message.isEmpty());
        EXPECT_EQ(window.reported(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

// Every call carries the session's token; when the server refuses it, the host is asked to sign
// in again and the call goes through with the new one.
TEST(HostSignIn, RefusedTokenIsRenewedOnceAndTheCallRetried) {
    test::RecordingHost host;
    host.token = QStringLiteral("ended-session-token-000000000000000000000");
    host.renew = [&] {
        host.token = server().signIn(AppServer::kUser, AppServer::kPassword);
        return !host.token.isEmpty();
    };
    fw::TNetConnection net;
    net.ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
    net.Port = server().port();
    net.Open();
    const auto answer = net.Call(QStringLiteral("GetResp"), {wire::Argument::string("0001")});
    EXPECT_TRUE(std::holds_alternative<wire::OkResult>(answer));
    EXPECT_EQ(host.renewals, 1);

    host.token = QStringLiteral("ended-session-token-000000000000000000000");
    host.renew = [] { return false; };
    try {
        (void)net.Call(QStringLiteral("GetResp"), {wire::Argument::string("0001")});
        ADD_FAILURE() << "a refused token must fail the call";
    } catch (const fw::ENetError& e) {
        EXPECT_STREQ(e.what(), "Sessão inválida ou expirada; entre novamente.");
    }
}

// The real vorhost with --shots and a wrong password exits non-zero with the message and
// writes no screenshot.
TEST(HostSignIn, ShotsExitNonZeroOnAWrongPassword) {
    QTemporaryDir dir;
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VOR_PASSWORD"), QStringLiteral("errada"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.setWorkingDirectory(dir.path());
    host.start(QStringLiteral(VOR_HOST_BINARY),
               {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(server().port()), QStringLiteral("--user"),
                QString::fromLatin1(AppServer::kUser), QStringLiteral("--db"), QStringLiteral("sqlite::memory:"),
                QStringLiteral("--packages"), QStringLiteral(VOR_PACKAGES_DIR), QStringLiteral("--open"),
                QStringLiteral("VOR00220"), QStringLiteral("--shots"), dir.filePath(QStringLiteral("shots"))});
    ASSERT_TRUE(host.waitForFinished(30'000));
    EXPECT_NE(host.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(host.readAllStandardError()).contains(QStringLiteral("Usuário ou senha inválidos.")));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("shots"))).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace vor

VOR_QT_TEST_MAIN()
