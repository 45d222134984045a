// Signing in to the application server: POST /session with the user and the password, over a
// connection of its own that is closed at once. The token that comes back is what
// TNetConnection sends with every call (through Host::sessionToken).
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

}  // namespace vor::fw
