#include "SignIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vor::fw {

namespace {
constexpr std::size_t kMaxAnswer = 64 * 1024;

QString errorText(const QJsonDocument& doc) {
    return doc.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

std::string whereOf(const QString& host, int port) { return host.toStdString() + ":" + std::to_string(port); }

// POSTs fields, which hold a password, to path and returns the status and the parsed answer.
// token, when there is one, says whose session it is.
std::pair<int, QJsonDocument> postSecret(const QString& host, int port, const std::string& path, const QJsonObject& fields,
                                         const QString& token, const std::string& what, const TlsSettings& tls,
                                         const NetTimeouts& timeouts, std::string* rawAnswer = nullptr) {
    // The request waits like any call: every step under its deadline, the window alive.
    TNetConnection link;
    link.Host = host;
    link.Port = port;
    link.Timeouts = timeouts;
    link.Limits.maxBodyBytes = kMaxAnswer;
    if (!token.isEmpty()) link.RequestHeaders.emplace_back("Authorization", "Bearer " + token.toStdString());
    std::string body = QJsonDocument(fields).toJson(QJsonDocument::Compact).toStdString();
    std::pair<int, std::string> answer;
    try {
        answer = link.PostJson(path, body, tls, what);
    } catch (...) {
        std::fill(body.begin(), body.end(), '\0');
        throw;
    }
    // The body held the password: nothing of it stays in memory longer than needed.
    std::fill(body.begin(), body.end(), '\0');
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(answer.second));
    if (rawAnswer) *rawAnswer = std::move(answer.second);
    return {answer.first, std::move(doc)};
}

bool databaseUnavailable(int status, const QJsonDocument& doc) {
    return status == 503 && errorText(doc) == QLatin1String("database unavailable");
}

// The session of a 200 answer; a server that answers none fails as where's.
SessionGrant grantOf(const QJsonDocument& doc, const std::string& where) {
    const QJsonObject grantJson = doc.object();
    SessionGrant grant;
    grant.token = grantJson.value(QStringLiteral("token")).toString();
    grant.expiresAt = grantJson.value(QStringLiteral("expiresAt")).toString();
    for (const QJsonValue& b : grantJson.value(QStringLiteral("branches")).toArray()) grant.branches << b.toString();
    for (const QJsonValue& b : grantJson.value(QStringLiteral("planBranches")).toArray())
        grant.planBranches << b.toString();
    if (grant.token.isEmpty()) throw ENetError("O servidor de aplicação " + where + " respondeu sem uma sessão.");
    return grant;
}
}  // namespace

SessionGrant signIn(const QString& host, int port, const QString& user, const QString& password,
                    const TlsSettings& tlsSettings, const NetTimeouts& timeouts) {
    const std::string where = whereOf(host, port);
    std::string text;
    const auto [status, doc] =
        postSecret(host, port, "/session", {{QStringLiteral("user"), user}, {QStringLiteral("password"), password}}, {},
                   "pedido de entrada", tlsSettings, timeouts, &text);
    if (status == 401 || status == 429) {
        const QString refusal = errorText(doc);
        throw ESignInRefused(refusal.isEmpty() ? std::string("Usuário ou senha inválidos.") : refusal.toStdString());
    }
    // nginx's answer to plain HTTP on its TLS port: HTML, no JSON.
    if (status == 400 && text.find("plain HTTP request was sent to HTTPS port") != std::string::npos)
        throw ENetError("O servidor de aplicação " + where +
                        " só aceita conexões seguras: ative tls=true em [server] no vorhost.ini (ou --tls).");
    if (databaseUnavailable(status, doc))
        throw ENetError("O servidor de aplicação " + where +
                        " está sem acesso ao banco de dados; tente entrar de novo em instantes.");
    if (status != 200) {
        const QString refusal = errorText(doc);
        throw ENetError("O servidor de aplicação " + where + " recusou a entrada" +
                        (refusal.isEmpty() ? std::string(".") : ": " + refusal.toStdString()));
    }
    return grantOf(doc, where);
}

SessionGrant changePassword(const QString& host, int port, const QString& token, const QString& oldPassword,
                            const QString& newPassword, const TlsSettings& tls, const NetTimeouts& timeouts) {
    const std::string where = whereOf(host, port);
    std::string text;
    const auto [status, doc] = postSecret(
        host, port, "/session/password",
        {{QStringLiteral("password"), oldPassword}, {QStringLiteral("newPassword"), newPassword}}, token,
        "pedido de troca de senha", tls, timeouts, &text);
    if (status == 200) return grantOf(doc, where);
    // The server writes these refusals for the person at the desktop: they are shown as they are.
    const QString refusal = errorText(doc);
    if (status == 403 || status == 429)
        throw EPasswordRefused(refusal.isEmpty() ? std::string("A senha atual não confere.") : refusal.toStdString(),
                               EPasswordRefused::Field::Current);
    // Only a refusal of the new password itself (the server's code for it) is about what the
    // user typed; any other 400 is this program's request, which the user cannot mend.
    constexpr int kNewPasswordRefused = -32007;
    const int code = doc.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt();
    if (status == 400 && code == kNewPasswordRefused && !refusal.isEmpty())
        throw EPasswordRefused(refusal.toStdString(), EPasswordRefused::Field::New);
    if (status == 401)
        throw ENetError(refusal.isEmpty() ? std::string("A sessão terminou; entre novamente.") : refusal.toStdString());
    if (databaseUnavailable(status, doc))
        throw ENetError("O servidor de aplicação " + where +
                        " está sem acesso ao banco de dados; tente de novo em instantes.");
    if (status == 503 && !refusal.isEmpty()) throw ENetError(refusal.toStdString());
    // Anything else is no answer of the password route (another server, a balancer's page): the
    // user gets a plain sentence, the log what came back.
    const std::string detail = refusal.isEmpty() ? text.substr(0, 200) : refusal.toStdString();
    qWarning("vor: servidor de aplicação %s: troca de senha: HTTP %d: %s", where.c_str(), status, detail.c_str());
    throw ENetError("O servidor de aplicação " + where + " não trocou a senha (resposta inesperada).");
}

}  // namespace vor::fw
