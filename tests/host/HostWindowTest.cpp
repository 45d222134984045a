// The host's main window as its user meets it: the toolkit's dialogs, the messages and cursor
// of a failed start, the workspace's scroll bars and the status line.
#include "common/AppServer.h"
#include "common/QtMain.h"
#include "Menus.h"
#include "host/HostWindow.h"
#include "host/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QDialog>
#include <QStyle>
#include <gtest/gtest.h>

using namespace vor;

namespace {

class HostWindowTest : public ::testing::Test {
protected:
    void startHost(const QString& packagesDir = QStringLiteral(VOR_PACKAGES_DIR)) {
        host::Settings s;
        s.packagesDir = packagesDir;
        s.serverPort = m_server.port();
        m_host = std::make_unique<host::HostWindow>(s, true);
        QString error;
        ASSERT_TRUE(m_host->signInWith(test::AppServer::kUser, test::AppServer::kPassword, error)) << error.toStdString();
        m_host->show();
    }
    void chooseFromMenu(const QString& title, const QString& item) { test::chooseFromMenu(*m_host, title, item); }
    // What the status bar shows: its message, or else the texts of its visible labels.
    [[nodiscard]] QString statusLine() const {
        if (const QString message = m_host->statusBar()->currentMessage(); !message.isEmpty()) return message;
        QStringList texts;
        for (const QLabel* label : m_host->statusBar()->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
        return texts.join(QLatin1Char('|'));
    }

    test::AppServer m_server{200};
    std::unique_ptr<host::HostWindow> m_host;
};

// The toolkit's own dialogs speak Portuguese, as the screen code dialog ("Abrir tela") does.
TEST_F(HostWindowTest, ToolkitDialogsSpeakPortuguese) {
    ASSERT_TRUE(host::installToolkitTranslations());
    QInputDialog dialog;
    dialog.setLabelText(QStringLiteral("Código da tela:"));
    dialog.show();
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton* b : buttons->buttons()) texts << b->text().remove(QLatin1Char('&'));
    texts.sort();
    EXPECT_EQ(texts.join(QLatin1Char(',')).toStdString(), "Cancelar,OK");
}

// A screen that is not installed is reported in one sentence with the canonical package folder,
// and the start leaves the default cursor.
TEST_F(HostWindowTest, MissingScreenIsReportedWithTheCanonicalFolder) {
    startHost(QStringLiteral(VOR_PACKAGES_DIR) + QStringLiteral("/../packages/."));
    EXPECT_FALSE(m_host->startScreen(QStringLiteral("VOR09999")));
    const QString folder = QDir(QStringLiteral(VOR_PACKAGES_DIR)).canonicalPath();
    ASSERT_EQ(m_host->reported().size(), 1);
    EXPECT_EQ(m_host->reported()[0].toStdString(),
              QStringLiteral("O pacote de tela 'VOR09999' não está instalado em %1.").arg(folder).toStdString());
    EXPECT_EQ(m_host->screenCursor(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    m_host->LoadBPL(QStringLiteral("VOR09990"), {QStringLiteral("VOR00200")});
    ASSERT_EQ(m_host->reported().size(), 2);
    EXPECT_TRUE(m_host->reported()[1].contains(QStringLiteral(" em %1.\n").arg(folder))) << m_host->reported()[1].toStdString();
}

// A start-up that the server's failure broke off leaves no hourglass over the idle host.
TEST_F(HostWindowTest, FailedStartRestoresTheDefaultCursor) {
    startHost();
    m_server.stop();
    EXPECT_FALSE(m_host->startScreen(QStringLiteral("VOR00220")));
    ASSERT_EQ(m_host->reported().size(), 1);
    EXPECT_EQ(m_host->reported()[0].toStdString(),
              QStringLiteral("Não foi possível conectar ao servidor de aplicação 127.0.0.1:%1: conexão recusada.")
                  .arg(m_server.port())
                  .toStdString());
    EXPECT_EQ(m_host->screenCursor(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Closing the host with child windows still open, one of them no screen, ends cleanly: the
// windows that close last do not reach the half-destroyed main window.
TEST_F(HostWindowTest, ClosingWithChildWindowsOpenEndsCleanly) {
    startHost();
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    m_host->workspace()->addSubWindow(new QWidget)->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(m_host->workspace()->subWindowList().size(), 2);
    m_host.reset();
    SUCCEED();
}

// When the main window is smaller than the screen's child window, the workspace offers scroll
// bars to reach the rest of it.
TEST_F(HostWindowTest, WorkspaceScrollsToAChildWindowThatDoesNotFit) {
    startHost();
    m_host->resize(420, 320);
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    QCoreApplication::processEvents();
    fw::Workspace* workspace = m_host->workspace();
    const QWidget* child = workspace->activeSubWindow();
    ASSERT_NE(child, nullptr);
    ASSERT_GT(child->width(), workspace->viewport()->width());
    ASSERT_GT(child->height(), workspace->viewport()->height());
    EXPECT_TRUE(workspace->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(workspace->verticalScrollBar()->isVisible());
    EXPECT_GT(workspace->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(workspace->verticalScrollBar()->maximum(), 0);
}

// The status line (server, module) stays after the screen is closed with its own
// button and opened again from the menu.
TEST_F(HostWindowTest, StatusLineStaysWhenTheScreenIsClosedAndOpenedAgain) {
    startHost();
    const QString expected = QStringLiteral("Servidor 127.0.0.1:%1 · módulo 64").arg(m_server.port());
    EXPECT_EQ(statusLine().toStdString(), expected.toStdString());
    const QString telas = QStringLiteral("&Telas"), screen = QStringLiteral("Planilha de &Ocupação (VOR00220)");
    chooseFromMenu(telas, screen);
    auto* form = m_host->workspace()->forms().value(0);
    ASSERT_NE(form, nullptr);
    auto* close = form->findChild<QWidget*>(QStringLiteral("sbtFechar"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    chooseFromMenu(telas, screen);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(statusLine().toStdString(), expected.toStdString());
}

// The main window's title speaks with one dash, the maximised screen's title joined to it
// included; every window shows the product's icon, not the toolkit's.
TEST_F(HostWindowTest, TitleHasOneDashAndEveryWindowTheProductIcon) {
    startHost();
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    QCoreApplication::processEvents();
    QMdiSubWindow* child = m_host->workspace()->activeSubWindow();
    ASSERT_NE(child, nullptr);
    // A double click on the child window's title bar maximises it.
    const QPoint onTitle(child->width() / 2, child->style()->pixelMetric(QStyle::PM_TitleBarHeight) / 2);
    QTest::mouseMove(child, onTitle);
    QTest::mouseDClick(child, Qt::LeftButton, {}, onTitle);
    QCoreApplication::processEvents();
    ASSERT_TRUE(child->isMaximized());
    const QString title = m_host->windowTitle();
    EXPECT_EQ(title.toStdString(), "Vor - Filial 0001 - [Planilha de Ocupação]");
    EXPECT_FALSE(title.contains(QChar(0x2014)));

    ASSERT_FALSE(QApplication::windowIcon().isNull()) << "the platform would show the toolkit's logo";
    QDialog dialog(m_host.get());
    for (const QWidget* w : {static_cast<const QWidget*>(m_host.get()), static_cast<const QWidget*>(&dialog),
                             static_cast<const QWidget*>(child)})
        EXPECT_EQ(w->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey()) << w->metaObject()->className();
}

// Ajuda and F1 open the screen's help window, in Portuguese, with its views, keys and messages;
// a second ask brings the same window back.
TEST_F(HostWindowTest, AjudaAndF1OpenTheScreensHelp) {
    startHost();
    ASSERT_TRUE(m_host->startScreen(QStringLiteral("VOR00220")));
    QCoreApplication::processEvents();
    auto* form = m_host->workspace()->forms().value(0);
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->findChild<QWidget*>(QStringLiteral("sbtAjuda")), Qt::LeftButton);
    auto* help = QApplication::activeWindow() && QApplication::activeWindow()->objectName() == QLatin1String("frmAjuda")
                     ? QApplication::activeWindow()
                     : form->findChild<QWidget*>(QStringLiteral("frmAjuda"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle().toStdString(), "Ajuda - Planilha de Ocupação (VOR00220)");
    auto* text = help->findChild<QTextBrowser*>(QStringLiteral("txtAjuda"));
    ASSERT_NE(text, nullptr);
    for (const char* part : {"Semana", "Teclas", "Ctrl+L", "F5", "Mensagens", "Data final deve ser maior que a data inicial."})
        EXPECT_TRUE(text->toPlainText().contains(QString::fromUtf8(part))) << part;

    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
    QWidget* field = form->findChild<QWidget*>(QStringLiteral("dsgPadrao"));
    ASSERT_NE(field, nullptr);
    QApplication::setActiveWindow(m_host.get());
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_F1);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(form->findChildren<QWidget*>(QStringLiteral("frmAjuda")).size(), 1);
}

}  // namespace

VOR_QT_TEST_MAIN()
