// The host client's main window and its implementation of the framework's host services.
#pragma once

#include "PackageLoader.h"
#include "Settings.h"
#include "framework/ChangeFeed.h"
#include "framework/Database.h"
#include "framework/Host.h"
#include "framework/SignIn.h"
#include "framework/Workspace.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QLabel;

namespace vor::fw {
class BusyIndicator;
}

namespace vor::host {

class HostWindow : public QMainWindow, public fw::Host {
    Q_OBJECT
public:
    // headless: messages go to stderr instead of message boxes (screenshots, CI).
    HostWindow(Settings settings, bool headless);
    ~HostWindow() override;

    // Loads the screen package of code and calls its IniProc with values as LoadBPL would hand
    // them. Failures are reported. Returns whether the screen started.
    bool startScreen(const QString& code, const QVariantList& values = {});
    // Writes one PNG per view of every open screen into dir; returns the files written.
    QStringList writeShots(const QString& dir);
    // Destroys the package's forms, runs its end sections and unloads it.
    void unloadPackage(const QString& name);
    // Signs in before any screen opens: with --user and VOR_PASSWORD when both are there, else
    // headless it fails with a plain message, else through the sign-in dialog until it works or
    // the user cancels. In the dialog's first sign-in a user of several branches then picks one,
    // the settings' branch offered first; a user of one branch works in it. Returns whether a
    // session is open.
    bool signIn();
    // One sign-in try with these credentials, in the branch asked for by the settings (or chosen
    // by an earlier sign-in); refused when the user was not given it. Sets error to the text for
    // the user on failure.
    bool signInWith(const QString& user, const QString& password, QString& error);
    // Lets the signed-in user change their password in the password dialog. The server ends the
    // old session: the new one is what every screen's calls carry from then on.
    void askNewPassword();

    [[nodiscard]] fw::Workspace* workspace() const { return m_workspace; }
    [[nodiscard]] PackageLoader& loader() { return m_loader; }
    [[nodiscard]] const Settings& settings() const { return m_settings; }
    [[nodiscard]] const QStringList& reported() const { return m_reported; }
    // The one subscription to the server's change feed that every screen of this host shares;
    // started by the first sign-in, given the new token by every later one.
    [[nodiscard]] fw::ChangeFeed& changeFeed() { return *m_feed; }

    // fw::Host
    QString FiliProc() override;
    QString WebURL() override;
    int WebPort() override;
    std::uint8_t ModuloAtiv() override;
    void LoadBPL(const QString& name, const QVariantList& params) override;
    void ActiveShowAvi(QWidget* mainForm, int kind) override;
    void DeactiveShowAvi() override;
    void showError(const QString& text) override;
    void reportException(const QString& text) override;
    bool PesquisaLista(fw::TDataSource& source, const QString& keyField, const QString& caption, bool flag,
                       QString& selection) override;
    void showModal(fw::TForm& form) override;
    QWidget* mainForm() override;
    void adoptForm(fw::TForm* form) override;
    void showForm(fw::TForm* form) override;
    void setScreenCursor(int cursor) override;
    int screenCursor() override;
    fw::DbConnection& dtmDBGeral() override;
    QString optionsFolder() override;
    QString signedInUser() override;
    void showInfo(const QString& text) override;
    QString sessionToken() override;
    bool mayPlan(const QString& branch) override;
    bool renewSession() override;
    fw::TlsSettings serverTls() override;

private:
    // A sign-in try; mayAsk: a user of several branches is asked which one (the first sign-in
    // through the dialog only).
    bool signInAs(const QString& user, const QString& password, bool mayAsk, QString& error);
    // The branch user works in with the branches they were given; nullopt with error set when
    // there is none.
    [[nodiscard]] std::optional<QString> branchFor(const QString& user, const QStringList& branches, bool mayAsk,
                                                   QString& error);
    // Makes grant the session of every call and of the change feed.
    void adoptSession(const QString& user, const fw::SessionGrant& grant);
    void message(const QString& title, const QString& text);
    [[nodiscard]] QPixmap composeShot();
    void askScreen();
    void onFormActivated();

    Settings m_settings;
    bool m_headless = false;
    fw::Workspace* m_workspace = nullptr;
    PackageLoader m_loader;
    std::unique_ptr<fw::DbConnection> m_db;
    std::unique_ptr<fw::BusyIndicator> m_busy;
    QLabel* m_statusLine = nullptr;
    QList<QPointer<QAction>> m_formMenuActions;  // the menus of a form die with it
    QStringList m_reported;
    int m_cursor = fw::crDefault;
    QString m_user;   // who signed in
    QString m_token;  // the session, in memory only
    std::unique_ptr<fw::ChangeFeed> m_feed;
    bool m_feedStarted = false;
    QStringList m_planBranches;
    QString m_branch;            // the current branch: the settings' until a sign-in chose one
    bool m_branchChosen = false; // screens may show its data: later sign-ins keep it
};

}  // namespace vor::host
