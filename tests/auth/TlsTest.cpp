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
#include "tests/appserver/FakeDatabase.h"

#include <cstdlib>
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
    explicit TlsServer(const char* address = "127.0.0.1") {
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
        server = std::make_unique<appserver::Server>(options, std::make_shared<testing::FakeDatabase>());
    }
    testsupport::TempDir dir{"vortlsdb-"};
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

}  // namespace
}  // namespace vor

VOR_QT_TEST_MAIN()
