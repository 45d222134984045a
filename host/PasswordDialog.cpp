/*
 * Asks for the current password and for the new one twice, checks the entries locally and hands
 * them to the caller's Attempt, which makes the change. The accept button runs tryToChange; a
 * refusal, local or from the attempt, goes through refuse, which shows the text and resets the
 * entry at fault. An empty failure text closes the dialog as accepted. Both that path and reject
 * empty the three fields before the dialog closes.
 */
#include "PasswordDialog.h"

#include "DialogMessage.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vor::host {

namespace {
QLineEdit* maskedField(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}
}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent, Attempt attempt) : QDialog(parent), m_attempt(std::move(attempt)) {
    setObjectName(QStringLiteral("dlgAlterarSenha"));
    setWindowTitle(QStringLiteral("Alterar senha"));
    auto* layout = new QVBoxLayout(this);
    // Created without a parent: addLayout below hands it to the dialog's layout, which then owns
    // it.
    auto* form = new QFormLayout;
    m_current = maskedField(this, "edtSenhaAtual");
    m_new = maskedField(this, "edtNovaSenha");
    m_confirmation = maskedField(this, "edtConfirmacao");
    // Each & makes a shortcut that focuses the row's field, here Alt+A, so the letters must differ
    // from one another and from the button's Alt+L.
    form->addRow(QStringLiteral("Senha &atual:"), m_current);
    form->addRow(QStringLiteral("&Nova senha:"), m_new);
    form->addRow(QStringLiteral("&Confirme a nova senha:"), m_confirmation);
    layout->addLayout(form);
    m_message = addMessageLine(this, layout);
    auto* buttons = new QDialogButtonBox(this);
    m_change = buttons->addButton(QStringLiteral("A&lterar"), QDialogButtonBox::AcceptRole);
    m_change->setDefault(true);
    // Esc cancels; Alt+N is "Nova senha"'s.
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordDialog::tryToChange);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordDialog::reject);
    setMinimumWidth(420);
    m_current->setFocus();
}

// With Field::None the entries and the focus stay as they are, so the same passwords can be sent
// again with the button.
void PasswordDialog::refuse(const QString& text, Field field) {
    showMessageLine(*this, *m_message, text);
    // A refused entry is typed again from scratch; a new password is never kept apart from its
    // confirmation.
    if (field == Field::Current) {
        m_current->clear();
        m_current->setFocus();
    } else if (field == Field::New) {
        m_new->clear();
        m_confirmation->clear();
        m_new->setFocus();
    }
}

void PasswordDialog::reject() {
    clearAll();
    QDialog::reject();
}

void PasswordDialog::clearAll() {
    m_current->clear();
    m_new->clear();
    m_confirmation->clear();
}

// The checks stop at the first failure. Passwords are compared and sent exactly as typed, so
// leading and trailing spaces count.
void PasswordDialog::tryToChange() {
    if (m_current->text().isEmpty()) return refuse(QStringLiteral("Informe a senha atual."), Field::Current);
    if (m_new->text().isEmpty()) return refuse(QStringLiteral("Informe a nova senha."), Field::New);
    // Only the server knows its rules for a password; a typing error it cannot see.
    if (m_confirmation->text() != m_new->text())
        return refuse(QStringLiteral("A confirmação não confere com a nova senha; digite as duas de novo."), Field::New);
    const Failure failure = m_attempt(m_current->text(), m_new->text());
    // The text alone decides success; the field is read only for a refusal.
    if (failure.text.isEmpty()) {
        clearAll();
        accept();
        return;
    }
    refuse(failure.text, failure.field);
}

}  // namespace vor::host
