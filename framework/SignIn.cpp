/*
 * Exchanges a user and password for a session grant in a single POST on a local connection. The
 * status code is judged before the grant is read: refused credentials, other failures and success
 * each take their own path. Failures of the post itself pass through to the caller unchanged. A
 * grant is returned only if it carries a token.
 */
#include "SignIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vor::fw {

namespace {
constexpr std::size_t kMaxAnswer = 64 * 1024;

QString errorText(const QJsonDocument& doc) {
    // Each step yields an empty value when the key is absent or of another type, so an answer
    // without an error message gives an empty text and callers fall back to their own.
    return doc.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}
}  // namespace

SessionGrant signIn(const QString& host, int port, const QString& user, const QString& password,
                    const TlsSettings& tlsSettings, const NetTimeouts& timeouts) {
    const std::string where = host.toStdString() + ":" + std::to_string(port);
    // The sign-in waits like any call: every step under its deadline, the window alive.
    TNetConnection link;
    link.Host = host;
    link.Port = port;
    link.Timeouts = timeouts;
    // The limit must be set before PostJson runs; it replaces the connection's own body limit with
    // 65536 bytes for this exchange.
    link.Limits.maxBodyBytes = kMaxAnswer;
    QJsonObject credentials{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}};
    std::string body = QJsonDocument(credentials).toJson(QJsonDocument::Compact).toStdString();
    std::pair<int, std::string> answer;
    try {
        answer = link.PostJson("/session", body, tlsSettings);
    } catch (...) {
        std::fill(body.begin(), body.end(), '\0');
        throw;
    }
    // The body held the password: nothing of it stays in memory longer than needed.
    std::fill(body.begin(), body.end(), '\0');

    const auto& [status, text] = answer;
    // Text that is not JSON raises nothing here: it leaves a null document whose object is empty,
    // so a 200 with such a body ends at the token check below.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    // These two statuses come before the general test so that the caller can tell a refusal,
    // ESignInRefused, from a server or network problem, ENetError.
    if (status == 401 || status == 429) {
        const QString refusal = errorText(doc);
        throw ESignInRefused(refusal.isEmpty() ? std::string("Usuário ou senha inválidos.") : refusal.toStdString());
    }
    if (status != 200) {
        const QString refusal = errorText(doc);
        throw ENetError("O servidor de aplicação " + where + " recusou a entrada" +
                        (refusal.isEmpty() ? std::string(".") : ": " + refusal.toStdString()));
    }
    const QJsonObject grantJson = doc.object();
    SessionGrant grant;
    grant.token = grantJson.value(QStringLiteral("token")).toString();
    grant.expiresAt = grantJson.value(QStringLiteral("expiresAt")).toString();
    // A missing branches key reads as an empty array and leaves the list empty, so a user without
    // branches still signs in; the same holds for planBranches.
    for (const QJsonValue& b : grantJson.value(QStringLiteral("branches")).toArray()) grant.branches << b.toString();
    for (const QJsonValue& b : grantJson.value(QStringLiteral("planBranches")).toArray())
        grant.planBranches << b.toString();
    if (grant.token.isEmpty()) throw ENetError("O servidor de aplicação " + where + " respondeu sem uma sessão.");
    return grant;
}

}  // namespace vor::fw
