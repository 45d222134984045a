// The user's own password change: the current password, the new one and the new one again,
// all masked, in Portuguese. Like the sign-in dialog it stays open on a refusal and shows why;
// it closes accepted once the change is made.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vor::host {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // Which entry a refusal is about: its field is emptied and given the focus.
    enum class Field { None, Current, New };
    struct Failure {
        QString text;  // empty: the change was made
        Field field = Field::None;
    };
    // Tries the change on the server.
    using Attempt = std::function<Failure(const QString& current, const QString& fresh)>;

    PasswordDialog(QWidget* parent, Attempt attempt);

    [[nodiscard]] QLineEdit* currentEdit() const { return m_current; }
    [[nodiscard]] QLineEdit* newEdit() const { return m_new; }
    [[nodiscard]] QLineEdit* confirmationEdit() const { return m_confirmation; }
    [[nodiscard]] QPushButton* changeButton() const { return m_change; }
    [[nodiscard]] QLabel* messageLabel() const { return m_message; }

    // Every way out that does not change the password (Cancelar, Esc, the window's close)
    // leaves no typed password behind.
    void reject() override;

private:
    void tryToChange();
    void refuse(const QString& text, Field field);
    void clearAll();

    Attempt m_attempt;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QPushButton* m_change = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace vor::host
