#include "SignIn.h"

#include "Tls.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vor::fw {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
constexpr std::size_t kMaxAnswer = 64 * 1024;

QString errorText(const QJsonDocument& doc) {
    return doc.object().value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}
}  // namespace

SessionGrant signIn(const QString& host, int port, const QString& user, const QString& password,
                    const TlsSettings& tlsSettings, const NetTimeouts& timeouts) {
    const std::string where = host.toStdString() + ":" + std::to_string(port);
    asio::io_context io;
    beast::tcp_stream stream(io);
    beast::error_code ec;
    tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve(host.toStdString(), std::to_string(port), ec);
    if (ec) throw ENetError("não foi possível localizar o servidor de aplicação " + where + ": " + ec.message());
    stream.expires_after(timeouts.connect);
    stream.connect(endpoints, ec);
    if (ec) throw ENetError("não foi possível conectar ao servidor de aplicação " + where + ": " + ec.message());
    stream.socket().set_option(tcp::no_delay(true), ec);
    std::unique_ptr<asio::ssl::context> context;
    std::optional<tls::Stream> secure;
    if (tlsSettings.enabled) {
        context = tls::clientContext(tlsSettings);
        secure.emplace(stream, *context);
        tls::handshake(*secure, host.toStdString(), timeouts.connect);
    }

    QJsonObject credentials{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}};
    http::request<http::string_body> req{http::verb::post, "/session", 11};
    req.set(http::field::host, host.toStdString());
    req.set(http::field::content_type, "application/json");
    req.keep_alive(false);
    req.body() = QJsonDocument(credentials).toJson(QJsonDocument::Compact).toStdString();
    req.prepare_payload();
    stream.expires_after(timeouts.write);
    if (secure) http::write(*secure, req, ec);
    else http::write(stream, req, ec);
    // The request held the password: nothing of it stays in memory longer than needed.
    std::fill(req.body().begin(), req.body().end(), '\0');
    if (ec) throw ENetError("falha ao enviar ao servidor de aplicação " + where + ": " + ec.message());

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(kMaxAnswer);
    stream.expires_after(timeouts.read);
    if (secure) http::read(*secure, buffer, parser, ec);
    else http::read(stream, buffer, parser, ec);
    if (ec == beast::error::timeout) throw ENetError("o servidor de aplicação " + where + " não respondeu a tempo");
    // The server closes after its answer; over TLS without a close notice, which is no fault here.
    if (ec && !(secure && ec == asio::ssl::error::stream_truncated && parser.is_done()))
        throw ENetError("resposta inválida do servidor de aplicação " + where + ": " + ec.message());
    const auto& res = parser.get();
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(res.body()));
    const int status = res.result_int();
    if (status == 401 || status == 429) {
        const QString text = errorText(doc);
        throw ESignInRefused(text.isEmpty() ? std::string("Usuário ou senha inválidos.") : text.toStdString());
    }
    if (status != 200) {
        const QString text = errorText(doc);
        throw ENetError("o servidor de aplicação " + where + " recusou a entrada (HTTP " + std::to_string(status) + ")" +
                        (text.isEmpty() ? std::string() : ": " + text.toStdString()));
    }
    const QJsonObject answer = doc.object();
    SessionGrant grant;
    grant.token = answer.value(QStringLiteral("token")).toString();
    grant.expiresAt = answer.value(QStringLiteral("expiresAt")).toString();
    for (const QJsonValue& b : answer.value(QStringLiteral("branches")).toArray()) grant.branches << b.toString();
    if (grant.token.isEmpty()) throw ENetError("o servidor de aplicação " + where + " respondeu sem uma sessão");
    return grant;
}

}  // namespace vor::fw
