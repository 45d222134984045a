#include "NetConnection.h"

#include "Exceptions.h"
#include "Host.h"
#include "Tls.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <optional>

namespace vor::fw {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct TNetConnection::Impl {
    asio::io_context io;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    int connects = 0;
    bool closedByPeer = false;  // the last failure was the server closing the connection
    std::string host;
    int port = 0;
    TlsSettings tlsSettings;                    // taken from the host at every opening
    std::unique_ptr<asio::ssl::context> tlsContext;
    std::optional<tls::Stream> tlsStream;       // over stream when TLS is on

    [[nodiscard]] std::string where() const { return host + ":" + std::to_string(port); }

    void connect(const NetTimeouts& timeouts) {
        disconnect();
        stream.emplace(io);
        buffer.clear();
        beast::error_code ec;
        tcp::resolver resolver(io);
        const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
        if (ec) fail("não foi possível localizar o servidor de aplicação " + where() + ": " + ec.message());
        stream->expires_after(timeouts.connect);
        stream->connect(endpoints, ec);
        if (ec == beast::error::timeout)
            fail("o servidor de aplicação " + where() + " não respondeu a tempo ao pedido de conexão");
        if (ec) fail("não foi possível conectar ao servidor de aplicação " + where() + ": " + ec.message());
        stream->socket().set_option(tcp::no_delay(true), ec);
        if (tlsSettings.enabled) {
            if (!tlsContext) tlsContext = tls::clientContext(tlsSettings);
            tlsStream.emplace(*stream, *tlsContext);
            try {
                tls::handshake(*tlsStream, host, timeouts.connect);
            } catch (const ENetError&) {
                disconnect();
                throw;
            }
        }
        ++connects;
    }

    void disconnect() {
        tlsStream.reset();
        if (!stream) return;
        beast::error_code ec;
        stream->socket().shutdown(tcp::socket::shutdown_both, ec);
        stream->socket().close(ec);
        stream.reset();
    }

    [[noreturn]] void fail(const std::string& text) {
        disconnect();
        throw ENetError(text);
    }

    // One request and its response on the open stream.
    http::response<http::string_body> exchange(http::request<http::string_body>& req, const NetTimeouts& timeouts,
                                               const wire::Limits& limits) {
        beast::error_code ec;
        closedByPeer = false;
        stream->expires_after(timeouts.write);
        if (tlsStream) http::write(*tlsStream, req, ec);
        else http::write(*stream, req, ec);
        closedByPeer = ec == asio::error::broken_pipe || ec == asio::error::connection_reset;
        if (ec) fail("falha ao enviar ao servidor de aplicação " + where() + ": " + ec.message());
        http::response_parser<http::string_body> parser;
        parser.body_limit(limits.maxBodyBytes);
        parser.header_limit(64 * 1024);
        stream->expires_after(timeouts.read);
        if (tlsStream) http::read(*tlsStream, buffer, parser, ec);
        else http::read(*stream, buffer, parser, ec);
        if (ec == beast::error::timeout)
            fail("o servidor de aplicação " + where() + " não respondeu a tempo");
        if (ec == http::error::body_limit)
            fail("a resposta do servidor de aplicação excede o limite de " + std::to_string(limits.maxBodyBytes) +
                 " bytes");
        // Over TLS a peer that closes without saying so first shows as a truncated stream.
        const bool closed = ec == http::error::end_of_stream || ec == asio::error::eof ||
                            ec == asio::error::connection_reset || ec == asio::ssl::error::stream_truncated;
        closedByPeer = closed && parser.got_some() == false;
        if (closed)
            fail("o servidor de aplicação " + where() + " fechou a conexão antes de responder");
        if (ec) fail("resposta inválida do servidor de aplicação " + where() + ": " + ec.message());
        auto res = parser.release();
        if (!res.keep_alive()) disconnect();
        return res;
    }
};

namespace {
// Who is calling: the host's session token, as a bearer token.
void authorize(http::request<http::string_body>& req) {
    const QString token = hostInstalled() ? host().sessionToken() : QString();
    if (token.isEmpty()) req.erase(http::field::authorization);
    else req.set(http::field::authorization, "Bearer " + token.toStdString());
}

// The session ended on the server: the host may sign in again, once per call.
bool renewed() { return hostInstalled() && host().renewSession(); }

// The message of a refusal's JSON-RPC error body, or fallback.
std::string refusalText(const std::string& body, const std::string& fallback) {
    wire::Limits limits;
    try {
        const auto response = wire::decodeResponse(body, -1, limits);
        if (auto* error = std::get_if<wire::RpcError>(&response)) return error->message;
    } catch (const std::exception&) {
    }
    return fallback;
}
}  // namespace

TNetConnection::TNetConnection(QObject* owner, const QString& name) : QObject(owner), m_impl(std::make_unique<Impl>()) {
    setObjectName(name);
}

TNetConnection::~TNetConnection() = default;

int TNetConnection::connectCount() const noexcept { return m_impl->connects; }

void TNetConnection::setConnected(bool connected) {
    if (connected)
        Open();
    else
        Close();
}

void TNetConnection::Open() {
    if (m_connected) return;
    BeforeConnect(this);
    m_impl->host = Host.toStdString();
    m_impl->port = Port;
    const TlsSettings tls = hostInstalled() ? host().serverTls() : TlsSettings{};
    if (tls.enabled != m_impl->tlsSettings.enabled || tls.caFile != m_impl->tlsSettings.caFile) m_impl->tlsContext.reset();
    m_impl->tlsSettings = tls;
    m_impl->connect(Timeouts);
    const std::string target = "/" + ServerName.toStdString();
    http::request<http::string_body> req{http::verb::get, target, 11};
    req.set(http::field::host, m_impl->host);
    req.keep_alive(true);
    auto res = m_impl->exchange(req, Timeouts, Limits);
    if (res.result() == http::status::not_found) {
        m_impl->disconnect();
        throw ENetError("o servidor de aplicação " + m_impl->where() + " não tem o objeto '" +
                        ServerName.toStdString() + "'");
    }
    if (res.result() != http::status::ok) {
        m_impl->disconnect();
        throw ENetError("o servidor de aplicação " + m_impl->where() + " recusou a conexão (HTTP " +
                        std::to_string(res.result_int()) + ")");
    }
    m_connected = true;
}

void TNetConnection::Close() {
    m_impl->disconnect();
    m_connected = false;
}

wire::Response TNetConnection::Call(const QString& method, const std::vector<wire::Argument>& args) {
    if (!m_connected) throw ENetError("a conexão com o servidor de aplicação não está aberta");
    const bool reused = m_impl->stream.has_value();
    if (!reused) m_impl->connect(Timeouts);
    const std::int64_t id = m_nextId++;
    http::request<http::string_body> req{http::verb::post, "/" + ServerName.toStdString(), 11};
    req.set(http::field::host, m_impl->host);
    req.set(http::field::content_type, "application/json");
    req.keep_alive(true);
    req.body() = wire::encodeRequest(id, method.toStdString(), args);
    req.prepare_payload();
    authorize(req);
    http::response<http::string_body> res;
    try {
        res = m_impl->exchange(req, Timeouts, Limits);
    } catch (const ENetError&) {
        // A kept-alive connection that the server (or a balancer) closed while idle fails on
        // first use without any answer; the selections are read-only, so one fresh try is safe.
        if (!reused || !m_impl->closedByPeer) throw;
        m_impl->connect(Timeouts);
        res = m_impl->exchange(req, Timeouts, Limits);
    }
    if (res.result() == http::status::unauthorized && renewed()) {
        authorize(req);
        if (!m_impl->stream) m_impl->connect(Timeouts);
        res = m_impl->exchange(req, Timeouts, Limits);
    }
    if (res.result() == http::status::unauthorized) {
        m_impl->disconnect();
        throw ENetError(refusalText(res.body(), "a sessão não é válida; entre novamente"));
    }
    if (res.result() != http::status::ok) {
        m_impl->disconnect();
        throw ENetError("o servidor de aplicação recusou a chamada " + method.toStdString() + " (HTTP " +
                        std::to_string(res.result_int()) + ")");
    }
    wire::Response response;
    try {
        response = wire::decodeResponse(res.body(), id, Limits);
    } catch (const std::exception& e) {
        m_impl->disconnect();
        throw ENetError("resposta inválida do servidor de aplicação para " + method.toStdString() + ": " + e.what());
    }
    if (ThrowException) {
        if (auto* failed = std::get_if<wire::FailedResult>(&response)) throw EServerError(failed->message);
        if (auto* error = std::get_if<wire::RpcError>(&response)) throw EServerError(error->message);
    }
    return response;
}

}  // namespace vor::fw
