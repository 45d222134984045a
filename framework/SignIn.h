// Signing in to the application server: POST /session with the user and the password, over a
// connection of its own that is closed at once. The token that comes back is what
// TNetConnection sends with every call (through Host::sessionToken). A user's own password
// change (POST /session/password) goes the same way and answers a new session.
#pragma once

#include "Exceptions.h"
#include "Host.h"
#include "NetConnection.h"

#include <QString>
#include <QStringList>

namespace vor::fw {

// The server said no: wrong user or password (the same text for both), or too many failed
// tries. what() is the server's text, meant for the user.
class ESignInRefused : public Exception {
public:
    using Exception::Exception;
};

// The server would not change the password. what() is the server's text, meant for the user;
// field says which of the user's entries it is about.
class EPasswordRefused : public Exception {
public:
    enum class Field { Current, New };
    EPasswordRefused(const std::string& text, Field field) : Exception(text), m_field(field) {}
    [[nodiscard]] Field field() const noexcept { return m_field; }

private:
    Field m_field;
};

struct SessionGrant {
    QString token;       // never shown, never written anywhere
    QString expiresAt;   // ISO 8601, UTC
    QStringList branches;  // the branches the user was given
    QStringList planBranches;  // of those, the ones whose activities the user may change
};

// Signs user in at host:port within the timeouts, over TLS when tls says so. Throws
// ESignInRefused when the server refuses the credentials, ENetError when it cannot be reached
// (or its certificate cannot be verified), does not answer in time or answers something else
// than a sign-in answer.
[[nodiscard]] SessionGrant signIn(const QString& host, int port, const QString& user, const QString& password,
                                  const TlsSettings& tls = {}, const NetTimeouts& timeouts = {});

// Changes the password of the user whose session is token, at host:port, from oldPassword to
// newPassword. The server then ends every session of the user, token's too: the grant returned is
// the session to go on with. Throws EPasswordRefused when the old password is wrong, the new one
// is not acceptable (the server names its rule) or too many tries failed; ENetError when the
// session has ended, or as signIn does for a server that cannot be reached or answers otherwise.
[[nodiscard]] SessionGrant changePassword(const QString& host, int port, const QString& token,
                                          const QString& oldPassword, const QString& newPassword,
                                          const TlsSettings& tls = {}, const NetTimeouts& timeouts = {});

}  // namespace vor::fw
