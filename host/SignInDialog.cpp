/*
 * Asks for a login and a password and passes them to the caller's Attempt until one try succeeds
 * or the user cancels. The accept button runs tryToSignIn: an empty result from the attempt closes
 * the dialog as accepted, any other text is shown under the fields and the dialog stays open. The
 * login can still be read through user() after the dialog closes.
 */
#include "SignInDialog.h"

#include "DialogMessage.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vor::host {

SignInDialog::SignInDialog(QWidget* parent, const QString& user, const QString& note, Attempt attempt)
    : QDialog(parent), m_attempt(std::move(attempt)) {
    setObjectName(QStringLiteral("dlgEntrar"));
    setWindowTitle(QStringLiteral("Entrar"));
    auto* layout = new QVBoxLayout(this);
    if (!note.isEmpty()) layout->addWidget(new QLabel(note, this));
    auto* form = new QFormLayout;
    m_user = new QLineEdit(user, this);
    m_user->setObjectName(QStringLiteral("edtUsuario"));
    // Also cuts a longer login passed in by the caller, since setMaxLength truncates text already
    // in the field.
    m_user->setMaxLength(64);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edtSenha"));
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&Usuário:"), m_user);
    form->addRow(QStringLiteral("&Senha:"), m_password);
    layout->addLayout(form);
    m_message = addMessageLine(this, layout);
    auto* buttons = new QDialogButtonBox(this);
    m_signIn = buttons->addButton(QStringLiteral("&Entrar"), QDialogButtonBox::AcceptRole);
    m_signIn->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SignInDialog::tryToSignIn);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Wide enough for the server's longer refusals (a lock-out names its wait) on a few lines.
    setMinimumWidth(380);
    (user.isEmpty() ? m_user : m_password)->setFocus();
}

void SignInDialog::showMessage(const QString& text) { showMessageLine(*this, *m_message, text); }

// Trimmed here for both the empty check and the attempt: " ana " is sent as "ana", and blanks
// alone count as no user. The password is never trimmed.
QString SignInDialog::user() const { return m_user->text().trimmed(); }

void SignInDialog::tryToSignIn() {
    // Nobody to sign in: ask for the user rather than ask the server about nobody.
    if (user().isEmpty()) {
        showMessage(QStringLiteral("Informe o usuário."));
        m_user->setFocus();
        return;
    }
    // An empty password is not stopped here; the attempt decides about it.
    const QString failure = m_attempt(user(), m_password->text());
    if (failure.isEmpty()) {
        // Emptied before accept, so passwordEdit() holds nothing once the dialog has closed as
        // accepted.
        m_password->clear();
        accept();
        return;
    }
    showMessage(failure);
    // The login stays, so after a refusal only the password has to be typed again.
    m_password->clear();
    m_password->setFocus();
}

}  // namespace vor::host
