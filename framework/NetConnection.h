// A connection to a remote data module on the application server: one HTTP/1.1 keep-alive
// connection (TCP_NODELAY), the server object named by ServerName as its path, late-bound
// calls by method name with typed positional arguments. The wire format is in docs/wire.md.
#pragma once

#include "Event.h"
#include "Host.h"
#include "wire/Rpc.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vor::fw {

// Every wait on the server ends by a deadline. Each step has its own (connecting, sending the
// request, receiving the whole answer) and the call as a whole has one more, which also bounds
// the one fresh try after a kept-alive connection went stale. A step never runs past the call's.
struct NetTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds write{10000};
    std::chrono::milliseconds read{30000};
    std::chrono::milliseconds call{60000};
};

class TNetConnection : public QObject {
    Q_OBJECT
public:
    // The remote data module's port when no setting names one.
    static constexpr int kDefaultPort = 211;
    // The most an answer's status line and header lines may take; a longer head fails the call.
    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

    explicit TNetConnection(QObject* owner = nullptr, const QString& name = {});
    ~TNetConnection() override;

    QString ServerName;
    QString Host = QStringLiteral("127.0.0.1");
    int Port = kDefaultPort;
    // True: a failed result or an error answer raises inside Call itself. False: Call returns
    // it and CheckResultServ decides. Transport failures raise either way.
    bool ThrowException = false;
    NetTimeouts Timeouts;
    wire::Limits Limits;

    // Header lines sent with every request, the object check included (name, value).
    std::vector<std::pair<std::string, std::string>> RequestHeaders;

    // Runs before the socket is opened; the handler may change Host and Port.
    Event<QObject*> BeforeConnect;

    // Opens the connection: runs BeforeConnect, connects to Host:Port and checks that the
    // server object ServerName exists. Throws ENetError with a plain message naming the server
    // when it cannot be reached, does not answer in time or has no such object, and when the
    // user cancels the wait. Opening an open connection does nothing.
    //
    // Open and Call wait on the user-interface thread without freezing it (see CallWait.h):
    // the window paints, user input is held back, Cancelar on the busy indicator ends the wait.
    // What the operating system or the server's HTTP status said goes to the log (stderr),
    // never into the message.
    void Open();
    // Closes the socket; Connected becomes false.
    void Close();
    [[nodiscard]] bool Connected() const noexcept { return m_connected; }
    void setConnected(bool connected);

    // Calls method on the server object with the arguments in order and waits for the
    // answer. Requires an opened connection (throws ENetError otherwise). A connection that
    // dropped since the last call is reopened at the same host and port first. Transport
    // failures (refused, closed mid-answer, garbage, a deadline passed, cancelled by the user)
    // throw ENetError; the socket is then closed so that the next call reconnects. A call
    // made while another waits on the same connection throws ENetError and leaves it alone.
    [[nodiscard]] wire::Response Call(const QString& method, const std::vector<wire::Argument>& args);

    // Sends body with POST to path on Host:Port (TLS as tls says) and waits for the answer under
    // Timeouts, on a connection of its own that it closes afterwards; needs no Open. Returns the
    // HTTP status and body, whatever the status. Throws ENetError as Call does for transport
    // failures, its message naming the request as what (a masculine noun: "pedido de entrada").
    // What the server's sign-in routes speak: a JSON body that is no JSON-RPC call.
    // RequestHeaders go with it.
    [[nodiscard]] std::pair<int, std::string> PostJson(const std::string& path, const std::string& body,
                                                       const TlsSettings& tls,
                                                       const std::string& what = "pedido de entrada");
    // Number of TCP connections made so far (for tests of reconnection).
    [[nodiscard]] int connectCount() const noexcept;

private:
    // An answer larger than this leaves the reader's buffers large: they are given back after
    // kReleaseAfterIdle without another call.
    static constexpr std::size_t kLargeAnswerBytes = std::size_t{4} << 20;
    static constexpr std::chrono::milliseconds kReleaseAfterIdle{1000};
    void releaseReadBuffersWhenIdle();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QTimer* m_releaseTimer = nullptr;
    bool m_connected = false;
    bool m_waiting = false;
    std::int64_t m_nextId = 1;
};

}  // namespace vor::fw
