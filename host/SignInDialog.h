// The sign-in dialog: user and password, in Portuguese. It stays open on a refused sign-in and
// shows why, so the user can try again; it closes accepted once a try succeeds.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vor::host {

class SignInDialog : public QDialog {
    Q_OBJECT
public:
    // Tries a sign-in; returns the text to show when it failed, an empty text when it worked.
    using Attempt = std::function<QString(const QString& user, const QString& password)>;

    // user: the login to offer (the last one, or --user); note: a line above the fields ("A
    // sessão expirou...") or empty.
    SignInDialog(QWidget* parent, const QString& user, const QString& note, Attempt attempt);

    [[nodiscard]] QString user() const;
    [[nodiscard]] QLineEdit* userEdit() const { return m_user; }
    [[nodiscard]] QLineEdit* passwordEdit() const { return m_password; }
    [[nodiscard]] QPushButton* signInButton() const { return m_signIn; }
    [[nodiscard]] QLabel* messageLabel() const { return m_message; }

private:
    void tryToSignIn();
    // Shows text under the fields, the dialog grown to show all of it.
    void showMessage(const QString& text);

    Attempt m_attempt;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_signIn = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace vor::host
