#include "NetConnection.h"

#include "CallWait.h"
#include "Exceptions.h"
#include "Host.h"
#include "ServerFailures.h"
#include "Tls.h"

#include <algorithm>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QThread>
#include <QTimer>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace vor::fw {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kCancelled = "Operação cancelada pelo usuário.";

// How long one turn of the wait blocks on the socket before the window gets its turn.
constexpr auto kSlice = std::chrono::milliseconds(5);

// What a request is for, as the messages name it: "o pedido de conexão", "a chamada GetResp".
struct Purpose {
    std::string article;  // "o" or "a"
    std::string noun;

    [[nodiscard]] std::string plain() const { return article + " " + noun; }
    [[nodiscard]] std::string to() const { return (article == "o" ? "ao " : "à ") + noun; }
    [[nodiscard]] std::string of() const { return (article == "o" ? "do " : "da ") + noun; }
};

// The reason a connection could not be made, in the user's words.
std::string connectReason(const beast::error_code& ec) {
    if (ec == asio::error::connection_refused) return "conexão recusada";
    if (ec == asio::error::host_unreachable) return "servidor inalcançável";
    if (ec == asio::error::network_unreachable) return "rede inalcançável";
    if (ec == asio::error::timed_out || ec == beast::error::timeout) return "o servidor não respondeu a tempo";
    if (ec == asio::error::connection_reset || ec == asio::error::connection_aborted) return "conexão interrompida";
    return "falha de rede";
}

// Over TLS a peer that closes without saying so first shows as a truncated stream.
bool isClosedByPeer(const beast::error_code& ec) {
    return ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
           ec == asio::error::broken_pipe || ec == asio::ssl::error::stream_truncated;
}

}  // namespace

struct TNetConnection::Impl {
    asio::io_context io;
    std::optional<tcp::resolver> resolver;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    int connects = 0;
    bool closedByPeer = false;  // the last failure was the server closing the connection unanswered
    std::string host;
    int port = 0;
    TlsSettings tlsSettings;                    // taken from the host at every opening
    std::unique_ptr<asio::ssl::context> tlsContext;
    std::optional<tls::Stream> tlsStream;       // over stream when TLS is on

    // The call under way.
    CallWait* wait = nullptr;
    Clock::time_point deadline;
    bool cancelled = false;

    [[nodiscard]] std::string where() const { return host + ":" + std::to_string(port); }

    void begin(CallWait& w, const NetTimeouts& timeouts) {
        wait = &w;
        deadline = Clock::now() + timeouts.call;
        cancelled = false;
    }
    void end() { wait = nullptr; }

    // A step's deadline: its own timeout from now, never past the call's.
    [[nodiscard]] Clock::time_point stepDeadline(std::chrono::milliseconds timeout) const {
        return std::min(Clock::now() + timeout, deadline);
    }

    // Runs the connection's operations until done. Keeps the window alive meanwhile; a cancel
    // (or the call's deadline, should the stream's own timer not have ended the step) closes
    // the socket, which ends the pending socket operation at once. With abandonAt set the
    // wait also gives up at that time (a name lookup cannot be ended by closing a socket);
    // returns whether the operation completed.
    bool await(const bool& done, std::optional<Clock::time_point> abandonAt = {}) {
        io.restart();
        while (!done) {
            io.run_one_for(kSlice);
            if (done) break;
            if (wait) {
                wait->pump();
                if (wait->cancelRequested() && !cancelled) {
                    cancelled = true;
                    closeSocket();
                }
            }
            if (Clock::now() >= deadline + kSlice) closeSocket();
            if (abandonAt && (cancelled || Clock::now() >= *abandonAt)) return false;
        }
        return true;
    }

    // Ends the call with message. What the system or the server said (detail) goes to the log
    // only: the user gets one plain sentence.
    [[noreturn]] void fail(const std::string& message, const std::string& detail = {}) {
        disconnect();
        if (cancelled) throw ENetError(kCancelled);
        if (!detail.empty()) qWarning("vor: servidor de aplicação %s: %s", where().c_str(), detail.c_str());
        throw ENetError(message);
    }
    [[nodiscard]] static std::string detail(const char* step, const beast::error_code& ec) {
        return std::string(step) + ": " + ec.message();
    }

    [[nodiscard]] http::request<http::string_body> request(bool call, const QString& serverName,
                                                           const std::vector<std::pair<std::string, std::string>>& headers) const {
        http::request<http::string_body> req{call ? http::verb::post : http::verb::get, "/" + serverName.toStdString(), 11};
        req.set(http::field::host, host);
        for (const auto& [name, value] : headers) req.set(name, value);
        if (call) req.set(http::field::content_type, "application/json");
        req.keep_alive(true);
        return req;
    }

    [[nodiscard]] std::vector<tcp::endpoint> resolve(Clock::time_point until) {
        beast::error_code ec;
        const auto address = asio::ip::make_address(host, ec);
        if (!ec) return {tcp::endpoint(address, static_cast<unsigned short>(port))};
        if (!resolver) resolver.emplace(io);
        // The lookup's own state outlives an abandoned wait: the system's resolver finishes it
        // later, inside this connection, and nobody is left to read the answer.
        struct Lookup {
            bool done = false;
            beast::error_code ec;
            std::vector<tcp::endpoint> endpoints;
        };
        auto lookup = std::make_shared<Lookup>();
        resolver->async_resolve(host, std::to_string(port),
                                [lookup](const beast::error_code& e, const tcp::resolver::results_type& results) {
                                    lookup->ec = e;
                                    for (const auto& entry : results) lookup->endpoints.push_back(entry.endpoint());
                                    lookup->done = true;
                                });
        if (!await(lookup->done, until)) {
            resolver->cancel();
            fail("Não foi possível localizar o servidor de aplicação " + where() + ": o nome não foi resolvido a tempo.",
                 detail("resolve", beast::error::timeout));
        }
        if (lookup->ec || lookup->endpoints.empty())
            fail("Não foi possível localizar o servidor de aplicação " + where() + ".", detail("resolve", lookup->ec));
        return lookup->endpoints;
    }

    void connect(const NetTimeouts& timeouts) {
        disconnect();
        // The name lookup counts against the connect step's deadline.
        const Clock::time_point until = stepDeadline(timeouts.connect);
        const std::vector<tcp::endpoint> endpoints = resolve(until);
        stream.emplace(io);
        buffer.clear();
        bool done = false;
        beast::error_code ec;
        stream->expires_at(until);
        stream->async_connect(endpoints, [&](const beast::error_code& e, const tcp::endpoint&) {
            ec = e;
            done = true;
        });
        await(done);
        if (ec || cancelled)
            fail("Não foi possível conectar ao servidor de aplicação " + where() + ": " + connectReason(ec) + ".",
                 detail("connect", ec));
        stream->expires_never();
        stream->socket().set_option(tcp::no_delay(true), ec);
        if (tlsSettings.enabled) {
            if (!tlsContext) tlsContext = tls::clientContext(tlsSettings);
            tlsStream.emplace(*stream, *tlsContext);
            tls::prepare(*tlsStream, host);
            done = false;
            stream->expires_at(stepDeadline(timeouts.connect));
            tlsStream->async_handshake(asio::ssl::stream_base::client, [&](const beast::error_code& e) {
                ec = e;
                done = true;
            });
            await(done);
            stream->expires_never();
            if (ec || cancelled) fail(tls::handshakeFailure(*tlsStream, where(), ec), detail("handshake", ec));
        }
        ++connects;
    }

    void closeSocket() {
        if (!stream) return;
        beast::error_code ec;
        stream->socket().close(ec);
    }

    void disconnect() {
        tlsStream.reset();
        if (!stream) return;
        beast::error_code ec;
        stream->socket().shutdown(tcp::socket::shutdown_both, ec);
        stream->socket().close(ec);
        stream.reset();
    }

    // One request and its response on the open stream, each bounded by its step's deadline.
    http::response<http::string_body> exchange(http::request<http::string_body>& req, const Purpose& purpose,
                                               const NetTimeouts& timeouts, const wire::Limits& limits) {
        closedByPeer = false;
        bool done = false;
        beast::error_code ec;
        stream->expires_at(stepDeadline(timeouts.write));
        const auto written = [&](const beast::error_code& e, std::size_t) {
            ec = e;
            done = true;
        };
        if (tlsStream) http::async_write(*tlsStream, req, written);
        else http::async_write(*stream, req, written);
        await(done);
        if (ec == beast::error::timeout)
            fail("O servidor de aplicação " + where() + " não recebeu a tempo " + purpose.plain() + ".", detail("write", ec));
        if (ec || cancelled) {
            closedByPeer = isClosedByPeer(ec);
            fail("A conexão com o servidor de aplicação " + where() + " caiu durante o envio " + purpose.of() + ".",
                 detail("write", ec));
        }

        http::response_parser<http::string_body> parser;
        parser.body_limit(limits.maxBodyBytes);
        parser.header_limit(TNetConnection::kMaxHeaderBytes);
        done = false;
        stream->expires_at(stepDeadline(timeouts.read));
        const auto read = [&](const beast::error_code& e, std::size_t) {
            ec = e;
            done = true;
        };
        // The header first: with the body's length known, the body's buffer is made with room for
        // the reader's padding after it, so that the answer is read where it lies.
        if (tlsStream) http::async_read_header(*tlsStream, buffer, parser, read);
        else http::async_read_header(*stream, buffer, parser, read);
        await(done);
        if (!ec && !cancelled && !parser.is_done()) {
            if (const auto length = parser.content_length(); length && *length <= limits.maxBodyBytes)
                parser.get().body().reserve(static_cast<std::size_t>(*length) + wire::kReadPadding);
            done = false;
            if (tlsStream) http::async_read(*tlsStream, buffer, parser, read);
            else http::async_read(*stream, buffer, parser, read);
            await(done);
        }
        stream->expires_never();
        const bool gotSome = parser.got_some();
        if (ec == beast::error::timeout) {
            if (gotSome)
                fail("O servidor de aplicação " + where() + " parou de responder no meio da resposta " + purpose.to() + ".",
                     detail("read", ec));
            fail("O servidor de aplicação " + where() + " não respondeu a tempo " + purpose.to() + ".", detail("read", ec));
        }
        if (ec == http::error::body_limit)
            fail("A resposta do servidor de aplicação " + where() + " " + purpose.to() + " excede o limite de " +
                     std::to_string(limits.maxBodyBytes) + " bytes.",
                 detail("read", ec));
        if (ec && (isClosedByPeer(ec) || ec == http::error::partial_message)) {
            closedByPeer = !gotSome;
            if (gotSome)
                fail("O servidor de aplicação " + where() + " fechou a conexão no meio da resposta " + purpose.to() + ".",
                     detail("read", ec));
            fail("O servidor de aplicação " + where() + " fechou a conexão sem responder " + purpose.to() + ".", detail("read", ec));
        }
        if (ec || cancelled)
            fail("O servidor de aplicação " + where() + " enviou uma resposta inválida " + purpose.to() + ".", detail("read", ec));
        auto res = parser.release();
        if (!res.keep_alive()) disconnect();
        return res;
    }

    // One Open or Call: marks the connection as waiting and gives the wait its live window.
    class Scope {
    public:
        Scope(bool& waiting, Impl& impl, const NetTimeouts& timeouts) : m_waiting(waiting), m_impl(impl) {
            if (m_waiting) throw ENetError("A conexão com o servidor de aplicação já aguarda outra chamada.");
            m_waiting = true;
            m_impl.begin(m_wait, timeouts);
        }
        ~Scope() {
            m_impl.end();
            m_waiting = false;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool& m_waiting;
        Impl& m_impl;
        CallWait m_wait;
    };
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

// The JSON-RPC error body of a refusal; none when the body is no such thing (a balancer's page).
std::optional<wire::RpcError> refusalError(const std::string& body) {
    wire::Limits limits;
    try {
        auto response = wire::decodeResponse(body, -1, limits);
        if (auto* error = std::get_if<wire::RpcError>(&response)) return std::move(*error);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The message of a refusal's JSON-RPC error body, or fallback.
std::string refusalText(const std::string& body, const std::string& fallback) {
    const auto error = refusalError(body);
    return error ? error->message : fallback;
}

// A failure's own words and kind, as the log keeps them beside the sentence the user reads.
std::string logged(const std::string& message, const std::string& kind) {
    return kind.empty() ? message : message + " [" + kind + "]";
}
}  // namespace

TNetConnection::TNetConnection(QObject* owner, const QString& name) : QObject(owner), m_impl(std::make_unique<Impl>()) {
    setObjectName(name);
}

TNetConnection::~TNetConnection() = default;

void TNetConnection::releaseReadBuffersWhenIdle() {
    // A screen often reads several large answers in a row; they share the buffers, which are
    // given back once the answers stop coming. The buffers are the calling thread's: a call made
    // away from the connection's thread, whose timer would fire elsewhere, gives them back now.
    if (QThread::currentThread() != thread()) {
        (void)wire::releaseReadBuffers();
        return;
    }
    if (!m_releaseTimer) {
        m_releaseTimer = new QTimer(this);
        m_releaseTimer->setSingleShot(true);
        m_releaseTimer->setInterval(kReleaseAfterIdle);
        connect(m_releaseTimer, &QTimer::timeout, this, [] { (void)wire::releaseReadBuffers(); });
    }
    m_releaseTimer->start();
}

int TNetConnection::connectCount() const noexcept { return m_impl->connects; }

void TNetConnection::setConnected(bool connected) {
    if (connected)
        Open();
    else
        Close();
}

void TNetConnection::Open() {
    if (m_connected) return;
    Impl::Scope scope(m_waiting, *m_impl, Timeouts);
    BeforeConnect(this);
    m_impl->host = Host.toStdString();
    m_impl->port = Port;
    const TlsSettings tls = hostInstalled() ? host().serverTls() : TlsSettings{};
    if (tls.enabled != m_impl->tlsSettings.enabled || tls.caFile != m_impl->tlsSettings.caFile) m_impl->tlsContext.reset();
    m_impl->tlsSettings = tls;
    m_impl->connect(Timeouts);
    auto req = m_impl->request(false, ServerName, RequestHeaders);
    const Purpose purpose{"o", "pedido de conexão"};
    auto res = m_impl->exchange(req, purpose, Timeouts, Limits);
    if (res.result() == http::status::not_found)
        m_impl->fail("O servidor de aplicação " + m_impl->where() + " não tem o objeto '" + ServerName.toStdString() +
                     "'.");
    if (res.result() != http::status::ok)
        m_impl->fail("O servidor de aplicação " + m_impl->where() + " recusou o pedido de conexão.",
                     "object check: HTTP " + std::to_string(res.result_int()));
    m_connected = true;
}

std::pair<int, std::string> TNetConnection::PostJson(const std::string& path, const std::string& body,
                                                    const TlsSettings& tls, const std::string& what) {
    Impl::Scope scope(m_waiting, *m_impl, Timeouts);
    m_impl->host = Host.toStdString();
    m_impl->port = Port;
    if (tls.enabled != m_impl->tlsSettings.enabled || tls.caFile != m_impl->tlsSettings.caFile) m_impl->tlsContext.reset();
    m_impl->tlsSettings = tls;
    m_impl->connect(Timeouts);
    http::request<http::string_body> req{http::verb::post, path, 11};
    req.set(http::field::host, m_impl->host);
    for (const auto& [name, value] : RequestHeaders) req.set(name, value);
    req.set(http::field::content_type, "application/json");
    req.keep_alive(false);
    req.body() = body;
    req.prepare_payload();
    const Purpose purpose{"o", what};
    auto res = m_impl->exchange(req, purpose, Timeouts, Limits);
    // The request may have held a password: nothing of it stays in memory longer than needed.
    std::fill(req.body().begin(), req.body().end(), '\0');
    m_impl->disconnect();
    return {res.result_int(), std::move(res.body())};
}

void TNetConnection::Close() {
    m_impl->disconnect();
    m_connected = false;
}

wire::Response TNetConnection::Call(const QString& method, const std::vector<wire::Argument>& args) {
    if (!m_connected) throw ENetError("A conexão com o servidor de aplicação não está aberta.");
    Impl::Scope scope(m_waiting, *m_impl, Timeouts);
    const std::string name = method.toStdString();
    const Purpose purpose{"a", "chamada " + name};
    const bool reused = m_impl->stream.has_value();
    if (!reused) m_impl->connect(Timeouts);
    const std::int64_t id = m_nextId++;
    auto req = m_impl->request(true, ServerName, RequestHeaders);
    req.body() = wire::encodeRequest(id, name, args);
    req.prepare_payload();
    authorize(req);
    http::response<http::string_body> res;
    try {
        res = m_impl->exchange(req, purpose, Timeouts, Limits);
    } catch (const ENetError&) {
        // A kept-alive connection that the server (or a balancer) closed while idle fails on
        // first use without any answer; the selections are read-only, so one fresh try is safe.
        if (!reused || !m_impl->closedByPeer || m_impl->cancelled) throw;
        m_impl->connect(Timeouts);
        res = m_impl->exchange(req, purpose, Timeouts, Limits);
    }
    if (res.result() == http::status::unauthorized && renewed()) {
        authorize(req);
        if (!m_impl->stream) m_impl->connect(Timeouts);
        res = m_impl->exchange(req, purpose, Timeouts, Limits);
    }
    if (res.result() == http::status::unauthorized) {
        m_impl->disconnect();
        throw ENetError(refusalText(res.body(), "A sessão não é válida; entre novamente."));
    }
    if (res.result() != http::status::ok) {
        const std::string status = name + ": HTTP " + std::to_string(res.result_int());
        const auto refusal = refusalError(res.body());
        if (refusal && refusal->kind == wire::failure::kUnavailable)
            m_impl->fail(failureText(*refusal), status + ": " + logged(refusal->message, refusal->kind));
        if (res.result() == http::status::service_unavailable)
            m_impl->fail("O servidor de aplicação " + m_impl->where() + " está sobrecarregado e recusou a chamada " + name +
                             ".",
                         status);
        if (res.result() == http::status::payload_too_large)
            m_impl->fail("O servidor de aplicação " + m_impl->where() + " recusou a chamada " + name +
                             " por ser grande demais.",
                         status);
        m_impl->fail("O servidor de aplicação " + m_impl->where() + " recusou a chamada " + name + ".", status);
    }
    wire::Response response;
    try {
        response = wire::decodeResponse(res.body(), id, Limits, res.body().capacity());
    } catch (const std::exception& e) {
        m_impl->fail("O servidor de aplicação " + m_impl->where() + " enviou uma resposta inválida " + purpose.to() + ".",
                     name + ": " + e.what());
    }
    if (res.body().size() > kLargeAnswerBytes) releaseReadBuffersWhenIdle();
    // The user reads a sentence of ours (ServerFailures.h); the log keeps what the server said.
    if (auto* failed = std::get_if<wire::FailedResult>(&response)) {
        qWarning("vor: servidor de aplicação %s: %s: %s", m_impl->where().c_str(), name.c_str(),
                 logged(failed->message, failed->kind).c_str());
        if (ThrowException) throw EServerError(failureText(*failed));
    } else if (auto* error = std::get_if<wire::RpcError>(&response)) {
        qWarning("vor: servidor de aplicação %s: %s: erro %d: %s", m_impl->where().c_str(), name.c_str(), error->code,
                 logged(error->message, error->kind).c_str());
        if (ThrowException) throw EServerError(failureText(*error));
    }
    return response;
}

}  // namespace vor::fw
