// TLS on the server link: a real server in-process serving HTTPS only with a certificate made for
// the test (the openssl command), and the framework's connection and sign-in verifying it
// against the test's CA. A certificate of another CA, or one that names another address, is
// refused with a plain message; a plain HTTP client gets nothing.
#include "appserver/Server.h"
#include "appserver/auth/Gate.h"
#include "appserver/db/UserStore.h"
#include "common/QtMain.h"
#include "common/RecordingHost.h"
#include "framework/Exceptions.h"
#include "framework/NetConnection.h"
#include "framework/SignIn.h"
#include "support/PostgresServer.h"
#include "appserver/db/CallContext.h"
#include "tests/appserver/FakeDatabase.h"
#include "tests/appserver/TestClient.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <openssl/ssl.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <gtest/gtest.h>

namespace vor {
namespace {

namespace fs = std::filesystem;

// A CA, a server certificate it signed for localhost and 127.0.0.1, and a CA that signed nothing.
struct Certificates {
    testsupport::TempDir dir{"vortls-"};
    fs::path ca = dir.path() / "ca.crt", other = dir.path() / "other.crt";
    fs::path cert = dir.path() / "server.crt", key = dir.path() / "server.key";

    Certificates() {
        const std::string d = dir.path().string();
        const std::string script =
            "cd '" + d + "' && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' >ext.cnf && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.crt -days 2 -subj /CN=vorteste-ca && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout other.key -out other.crt -days 2 -subj /CN=outra-ca && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr -subj /CN=localhost && "
            "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 "
            "-extfile ext.cnf";
        if (std::system((script + " >openssl.log 2>&1").c_str()) != 0)
            throw std::runtime_error("openssl could not make the test's certificates (scripts/packages.sh installs it)");
    }
};

Certificates& certificates() {
    static Certificates* c = new Certificates();
    return *c;
}

// An HTTPS-only server with one user, ana, who may read branch 0001.
struct TlsServer {
    explicit TlsServer(const char* address = "127.0.0.1",
                       const std::function<void(appserver::ServerOptions&)>& configure = {}) {
        const std::string url = "sqlite:" + (dir.path() / "users.db").string();
        auto users = db::openUserStore(url, 1);
        users->addUser({"ana", auth::hashPassword("senha-da-ana", auth::HashCost::minimal()), true, {"0001"}});
        auth::GateOptions gate;
        gate.cost = auth::HashCost::minimal();
        appserver::ServerOptions options;
        options.address = address;
        options.port = 0;
        options.logCalls = false;
        options.access = std::make_shared<auth::Gate>(std::move(users), gate);
        options.tlsCertFile = certificates().cert.string();
        options.tlsKeyFile = certificates().key.string();
        if (configure) configure(options);
        server = std::make_unique<appserver::Server>(options, database);
    }
    testsupport::TempDir dir{"vortlsdb-"};
    std::shared_ptr<testing::FakeDatabase> database = std::make_shared<testing::FakeDatabase>();
    std::unique_ptr<appserver::Server> server;
};

fw::TlsSettings trusting(const fs::path& ca) { return {true, QString::fromStdString(ca.string())}; }

// With the right CA the host signs in and calls over TLS.
TEST(Tls, GoodCertificateCarriesSignInAndCalls) {
    TlsServer s;
    test::RecordingHost host;
    host.tls = trusting(certificates().ca);
    for (const char* address : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(address);
        const fw::SessionGrant grant =
            fw::signIn(QString::fromLatin1(address), s.server->port(), QStringLiteral("ana"), QStringLiteral("senha-da-ana"),
                       host.tls);
        host.token = grant.token;
        fw::TNetConnection net;
        net.ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
        net.Host = QString::fromLatin1(address);
        net.Port = s.server->port();
        net.Open();
        const auto answer = net.Call(QStringLiteral("GetResp"), {wire::Argument::string("0001")});
        EXPECT_TRUE(std::holds_alternative<wire::OkResult>(answer));
    }
}

// A certificate that cannot be verified (another CA, or not made for the address dialled) is
// refused before anything is sent, with a plain message; so is a server that speaks no TLS to
// a host that wants it, and a plain client gets no answer from an HTTPS server.
TEST(Tls, UnverifiableCertificateIsRefused) {
    TlsServer s, elsewhere("127.0.0.2");
    struct Case {
        const char* name;
        const char* address;
        fs::path ca;
        const char* why;  // what the message says of the reason, in Portuguese
    };
    const std::vector<Case> cases = {
        {"another CA", "127.0.0.1", certificates().other, "não vem de uma autoridade em que este computador confia"},
        {"another address", "127.0.0.2", certificates().ca, "não é para o nome ou endereço discado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingHost host;
        host.tls = trusting(c.ca);
        fw::TNetConnection net;
        net.ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
        net.Host = QString::fromLatin1(c.address);
        const int port = std::string_view(c.address) == "127.0.0.2" ? elsewhere.server->port() : s.server->port();
        net.Port = port;
        try {
            net.Open();
            ADD_FAILURE() << "opened";
        } catch (const fw::ENetError& e) {
            EXPECT_NE(std::string(e.what()).find("não pôde ser verificado"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
        EXPECT_THROW((void)fw::signIn(QString::fromLatin1(c.address), port, QStringLiteral("ana"),
                                      QStringLiteral("senha-da-ana"), host.tls),
                     fw::ENetError);
    }
    test::RecordingHost plain;
    fw::TNetConnection net;
    net.ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
    net.Port = s.server->port();
    net.Timeouts.read = std::chrono::milliseconds(2000);
    EXPECT_THROW(net.Open(), fw::ENetError);
}

// ---- the handshake, the suites and the client watch, seen by a raw TLS client -------------------

namespace net = boost::asio;
using tcp = net::ip::tcp;

// A TLS client of the test's own (no verification: what is under test is the server's side).
struct RawTls {
    explicit RawTls(std::uint16_t port, const char* ciphers = nullptr, bool tls12 = false) : stream(ioc, context) {
        if (ciphers) SSL_set_cipher_list(stream.native_handle(), ciphers);
        if (tls12) SSL_set_max_proto_version(stream.native_handle(), TLS1_2_VERSION);
        stream.next_layer().connect({net::ip::make_address("127.0.0.1"), port});
        timeval tv{5, 0};
        ::setsockopt(stream.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // Whether the handshake succeeds.
    bool handshake() {
        boost::system::error_code ec;
        stream.handshake(net::ssl::stream_base::client, ec);
        return !ec;
    }
    net::io_context ioc;
    net::ssl::context context{net::ssl::context::tls_client};
    net::ssl::stream<tcp::socket> stream;
};

// Connections stuck in their handshake count as waiting from their accept: at the cap, the
// oldest is closed for a new client, whose calls go through; and each ends at the handshake's
// own deadline, long before the read deadline.
TEST(Tls, StalledHandshakesLockNobodyOut) {
    TlsServer s("127.0.0.1", [](appserver::ServerOptions& o) {
        o.maxConnections = 8;
        o.readTimeout = std::chrono::seconds(30);
        o.tlsHandshakeTimeout = std::chrono::milliseconds(1500);
    });
    std::vector<std::unique_ptr<testing::TestConnection>> stalled;
    for (int i = 0; i < 12; ++i)
        stalled.push_back(std::make_unique<testing::TestConnection>(s.server->port(), std::chrono::seconds(5), "127.0.0.2"));
    RawTls good(s.server->port());
    ASSERT_TRUE(good.handshake());
    net::write(good.stream, net::buffer(std::string("GET /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nHost: x\r\n\r\n")));
    boost::beast::flat_buffer buffer;
    boost::beast::http::response<boost::beast::http::string_body> answer;
    boost::system::error_code ec;
    boost::beast::http::read(good.stream, buffer, answer, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(answer.result_int(), 200u) << answer.body();
    // The last of them is closed by the handshake's deadline, not after the read deadline.
    EXPECT_TRUE(stalled.back()->closedByServer());
}

// Only suites with forward secrecy and authenticated encryption are offered: a TLS 1.2 client
// that asks for CBC with SHA-1 is refused, one that asks for ECDHE with AES-GCM gets through.
TEST(Tls, OnlyModernSuitesAreOffered) {
    TlsServer s;
    struct Case {
        const char* ciphers;
        bool accepted;
    };
    for (const Case& c : {Case{"ECDHE-ECDSA-AES128-SHA", false}, Case{"ECDHE-ECDSA-AES256-SHA384", false},
                          Case{"ECDHE-ECDSA-AES128-GCM-SHA256", true}, Case{"ECDHE-ECDSA-CHACHA20-POLY1305", true}}) {
        SCOPED_TRACE(c.ciphers);
        RawTls client(s.server->port(), c.ciphers, true);
        EXPECT_EQ(client.handshake(), c.accepted);
    }
}

// Over the server's own TLS, a call whose client leaves is cancelled, not run to its end.
TEST(Tls, CallOfAClientThatLeavesIsCancelled) {
    TlsServer s;
    std::atomic<int> reason{-1};
    s.database->before = [&](const char* method) {
        if (std::string_view(method) != "GetResp") return;
        while (const db::CallContext* call = db::currentCall()) {
            if (const auto r = call->stopReason(); r != db::CancelReason::None) {
                reason = static_cast<int>(r);
                call->check();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    test::RecordingHost host;
    host.tls = trusting(certificates().ca);
    const fw::SessionGrant grant = fw::signIn(QStringLiteral("127.0.0.1"), s.server->port(), QStringLiteral("ana"),
                                              QStringLiteral("senha-da-ana"), host.tls);
    {
        RawTls client(s.server->port());
        ASSERT_TRUE(client.handshake());
        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]})";
        const std::string request = "POST /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                    "Authorization: Bearer " + grant.token.toStdString() +
                                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        net::write(client.stream, net::buffer(request));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (int i = 0; i < 500 && reason < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(reason, static_cast<int>(db::CancelReason::ClientGone));
}

}  // namespace
}  // namespace vor

VOR_QT_TEST_MAIN()
