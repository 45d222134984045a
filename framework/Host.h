// The one interface between the screens and the host client. The host installs its
// implementation at start; tests install a recording double, so no test ever blocks on a
// modal window. Every modal thing and every host service goes through here.
#pragma once

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <memory>

class QWidget;

namespace vor::fw {

class TDataSource;
class TForm;
class DbConnection;

// The host's active modules (ModuloAtiv).
enum TModulo : std::uint8_t { modVor = 64, modKal = 63 };
// Kinds of the busy indicator (ActiveShowAvi); a kind only chooses the caption.
enum TAviKind : int { aviConnecting = 0, aviFetching = 1 };
// The answers of Host::ask.
enum class TAnswer { Sim, Nao, Cancelar };
// The application's screen cursors (setScreenCursor).
enum TScreenCursor : int { crDefault = 0, crHourGlass = -11 };

// How the host reaches the application server: TLS or plain HTTP.
struct TlsSettings {
    bool enabled = false;
    QString caFile;  // certificates to trust; empty: the system's trust store
};

class Host {
public:
    virtual ~Host() = default;

    // The current branch code.
    [[nodiscard]] virtual QString FiliProc() = 0;
    // The application server's host name or address, and its port.
    [[nodiscard]] virtual QString WebURL() = 0;
    [[nodiscard]] virtual int WebPort() = 0;
    // The host's active module (modVor or modKal in this system).
    [[nodiscard]] virtual std::uint8_t ModuloAtiv() = 0;
    // Loads and starts the screen package called name with the values given. A missing package
    // is reported to the user by the host; the call does not raise for it.
    virtual void LoadBPL(const QString& name, const QVariantList& params) = 0;

    // Busy indicator over mainForm; kind aviConnecting or aviFetching. Shows and hides
    // nest; a hide while hidden is harmless.
    virtual void ActiveShowAvi(QWidget* mainForm, int kind) = 0;
    virtual void DeactiveShowAvi() = 0;

    // Shows text as an error message and waits for the user (MensErro's display).
    virtual void showError(const QString& text) = 0;
    // Reports an exception that left an event handler (a message box with its text).
    virtual void reportException(const QString& text) = 0;

    // Modal multiple choice over the records of source. caption is "title|text when empty".
    // selection holds the chosen keys as a code list (wire/CodeList.h) on the way in and out.
    // Returns false when the user cancelled (selection unchanged).
    virtual bool PesquisaLista(TDataSource& source, const QString& keyField, const QString& caption,
                               bool flag, QString& selection) = 0;
    // Shows form as a modal dialog over the main window: activates it, and returns when the
    // form is hidden. Tests answer without blocking.
    virtual void showModal(TForm& form) = 0;

    // The main window: parent of the busy indicator and of modal windows.
    [[nodiscard]] virtual QWidget* mainForm() = 0;
    // Takes ownership of a form created through the application object and makes it a child
    // window of the main window.
    virtual void adoptForm(TForm* form) = 0;
    // Shows form among the child windows and brings it to the front.
    virtual void showForm(TForm* form) = 0;
    // The application's screen cursor: crHourGlass or crDefault.
    virtual void setScreenCursor(int cursor) = 0;
    [[nodiscard]] virtual int screenCursor() = 0;

    // The host's shared database connection (dtmDBGeral). Throws when none can be opened.
    [[nodiscard]] virtual DbConnection& dtmDBGeral() = 0;
    // Folder where base forms keep saved options, one file per user, branch and screen.
    [[nodiscard]] virtual QString optionsFolder() = 0;
    // The login of the user signed in to the application server; empty when nobody is.
    [[nodiscard]] virtual QString signedInUser() { return {}; }
    // Tells the user that something worked (an options file saved), without waiting for them.
    virtual void showInfo(const QString& text) { (void)text; }

    // The signed-in user's session token, sent with every call to the application server;
    // empty when nobody signed in. Held in memory only.
    [[nodiscard]] virtual QString sessionToken() { return {}; }
    // The server refused the token (it expired, or an administrator ended it): signs in again,
    // asking the user, and returns true when there is a new token to try the call with.
    virtual bool renewSession() { return false; }
    // Whether the signed-in user may change activities of branch (the plan right that the
    // sign-in answer names); false when nobody signed in. The server checks it again on every
    // save: this only spares the user a gesture that would be refused.
    [[nodiscard]] virtual bool mayPlan(const QString& branch) {
        (void)branch;
        return false;
    }
    // Whether calls to the application server go over TLS, and whom to trust.
    [[nodiscard]] virtual TlsSettings serverTls() { return {}; }
    // Asks the user a question and waits for the answer: Sim or Não, and Cancelar when
    // withCancel. The host's own is a message box; tests answer from a script.
    virtual TAnswer ask(const QString& text, bool withCancel);
};

// Installs the host for this process (not owned). Passing nullptr uninstalls.
void installHost(Host* host);
// The installed host; asserts that one is installed.
[[nodiscard]] Host& host();
[[nodiscard]] bool hostInstalled();

}  // namespace vor::fw
