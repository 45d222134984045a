// The client side of the server link: the connection, the call pattern and the record sets,
// against a real application server and against servers that misbehave.
#include "FaultyServer.h"
#include "common/AppServer.h"
#include "common/QtMain.h"
#include "common/RecordingHost.h"
#include "framework/Exceptions.h"
#include "framework/SignIn.h"
#include "occupancy/RecordLayouts.h"
#include "screens/common/ServerObject.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace vor;
using namespace std::chrono_literals;

namespace {

// The occupancy object over net, as the occupancy screen calls it.
screens::ServerObject occupancy(fw::TNetConnection& net) { return {&net, wire::methodTable()}; }

std::unique_ptr<fw::TNetConnection> connectionTo(test::RecordingHost& host) {
    auto net = std::make_unique<fw::TNetConnection>(nullptr, QStringLiteral("netPlanilhaOcup"));
    net->ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
    net->Timeouts.read = 300ms;
    net->BeforeConnect.connect([&host, n = net.get()](QObject*) {
        n->Host = host.WebURL();
        n->Port = host.WebPort();
    });
    return net;
}

wire::Packet oneServerTime(double value) {
    wire::Packet p({{"SYSDATE", wire::FieldKind::DateTime, 0}});
    p.appendNumber(value);
    p.endRow();
    return p;
}

// Where the client is sent.
enum class Peer { Faulty, FullAcceptQueue, Nobody };

struct FaultCase {
    const char* name;
    Peer peer;
    test::Fault fault;
    // The step under test gets a short deadline; the others stay far away.
    fw::NetTimeouts timeouts;
    // How long the peer keeps the client waiting before the deadline ends it; zero when the
    // peer's failure shows at once.
    std::chrono::milliseconds deadline;
    const char* message;  // %1 stands for the server
    bool largeRequest = false;
};

constexpr fw::NetTimeouts kFar{5s, 5s, 5s, 20s};
constexpr fw::NetTimeouts withConnect(std::chrono::milliseconds t) { return {t, 5s, 5s, 20s}; }
constexpr fw::NetTimeouts withWrite(std::chrono::milliseconds t) { return {5s, t, 5s, 20s}; }
constexpr fw::NetTimeouts withRead(std::chrono::milliseconds t) { return {5s, 5s, t, 20s}; }
constexpr fw::NetTimeouts withCall(std::chrono::milliseconds t) { return {5s, 5s, 20s, t}; }

class TransportFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A server that refuses, stays silent, closes or answers garbage makes the open or the call
// raise one plain sentence naming the server; a silent peer is ended by the deadline of the
// step it stalls (or of the call as a whole), never later. The busy indicator is hidden and the
// record set keeps what it held.
TEST_P(TransportFaultTest, EndsWithItsPlainMessageByItsDeadline) {
    const FaultCase& c = GetParam();
    std::optional<test::FaultyServer> faulty;
    std::optional<test::FullAcceptQueue> fullQueue;
    test::RecordingHost host;
    switch (c.peer) {
        case Peer::Faulty: host.serverPort = faulty.emplace(c.fault).port(); break;
        case Peer::FullAcceptQueue: host.serverPort = fullQueue.emplace().port(); break;
        case Peer::Nobody: host.serverPort = test::closedPort(); break;
    }
    auto net = connectionTo(host);
    net->Timeouts = c.timeouts;
    fw::TClientDataSet cds(nullptr, QStringLiteral("cdsHoraServidor"));
    screens::declareFields(cds, screens::layoutHoraServidor());
    cds.loadPacket(oneServerTime(45000.25));

    std::string message;
    const auto started = std::chrono::steady_clock::now();
    try {
        fw::underBusyIndicator(fw::aviConnecting, [&] { net->Open(); });
        fw::underBusyIndicator(fw::aviFetching, [&] {
            if (c.largeRequest)
                (void)occupancy(*net).call("GetResp", {wire::Argument::string(std::string(8u << 20, '0'))});
            else
                cds.loadPacket(occupancy(*net).call("GetHoraServidor", {}));
        });
        FAIL() << "no exception";
    } catch (const fw::ENetError& e) {
        message = e.what();
    }
    const auto waited = std::chrono::steady_clock::now() - started;

    const QString server = QStringLiteral("127.0.0.1:%1").arg(host.serverPort);
    EXPECT_EQ(message, QString::fromUtf8(c.message).arg(server).toStdString());
    if (c.deadline > 0ms) {
        EXPECT_GE(waited, c.deadline);
        EXPECT_LT(waited, c.deadline + 4s);
    }
    EXPECT_EQ(host.busyDepth, 0);
    EXPECT_EQ(std::count(host.busyLog.begin(), host.busyLog.end(), "hide"), static_cast<long>(host.busyLog.size() / 2));
    ASSERT_EQ(cds.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("SYSDATE")).AsDateTime(), 45000.25);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransportFaultTest,
    ::testing::Values(
        FaultCase{"Refused", Peer::Nobody, {}, kFar, 0ms,
                  "Não foi possível conectar ao servidor de aplicação %1: conexão recusada."},
        FaultCase{"FullAcceptQueue", Peer::FullAcceptQueue, {}, withConnect(300ms), 300ms,
                  "Não foi possível conectar ao servidor de aplicação %1: o servidor não respondeu a tempo."},
        FaultCase{"SilentAtObjectCheck", Peer::Faulty, test::Fault::SilentAtObjectCheck, withRead(300ms), 300ms,
                  "O servidor de aplicação %1 não respondeu a tempo ao pedido de conexão."},
        FaultCase{"SilentAfterRequest", Peer::Faulty, test::Fault::SilentAfterRequest, withRead(300ms), 300ms,
                  "O servidor de aplicação %1 não respondeu a tempo à chamada GetHoraServidor."},
        FaultCase{"SilentMidAnswer", Peer::Faulty, test::Fault::SilentMidAnswer, withRead(300ms), 300ms,
                  "O servidor de aplicação %1 parou de responder no meio da resposta à chamada GetHoraServidor."},
        FaultCase{"NeverReadsTheCall", Peer::Faulty, test::Fault::NeverReadsTheCall, withWrite(300ms), 300ms,
                  "O servidor de aplicação %1 não recebeu a tempo a chamada GetResp.", true},
        FaultCase{"CallDeadline", Peer::Faulty, test::Fault::SilentAfterRequest, withCall(400ms), 400ms,
                  "O servidor de aplicação %1 não respondeu a tempo à chamada GetHoraServidor."},
        FaultCase{"CloseWithoutAnswer", Peer::Faulty, test::Fault::CloseWithoutAnswer, kFar, 0ms,
                  "O servidor de aplicação %1 fechou a conexão sem responder à chamada GetHoraServidor."},
        FaultCase{"CloseMidAnswer", Peer::Faulty, test::Fault::CloseMidAnswer, kFar, 0ms,
                  "O servidor de aplicação %1 fechou a conexão no meio da resposta à chamada GetHoraServidor."},
        FaultCase{"NotHttp", Peer::Faulty, test::Fault::NotHttp, kFar, 0ms,
                  "O servidor de aplicação %1 enviou uma resposta inválida à chamada GetHoraServidor."},
        FaultCase{"GarbageBody", Peer::Faulty, test::Fault::GarbageBody, kFar, 0ms,
                  "O servidor de aplicação %1 enviou uma resposta inválida à chamada GetHoraServidor."},
        FaultCase{"WrongId", Peer::Faulty, test::Fault::WrongId, kFar, 0ms,
                  "O servidor de aplicação %1 enviou uma resposta inválida à chamada GetHoraServidor."},
        FaultCase{"Http500", Peer::Faulty, test::Fault::Http500, kFar, 0ms,
                  "O servidor de aplicação %1 recusou a chamada GetHoraServidor."}),
    [](const auto& info) { return std::string(info.param.name); });

class ClientLinkTest : public ::testing::Test {
protected:
    void SetUp() override { host.serverPort = appServer.port(); }
    test::AppServer appServer{300};
    test::RecordingHost host;
};

// A sign-in to a server that takes the request and never answers ends by the read deadline
// with a plain message naming the server, as a call does.
TEST(SignInDeadline, SilentServerEndsTheSignInByItsDeadline) {
    test::FaultyServer silent(test::Fault::SilentAfterRequest);
    fw::NetTimeouts timeouts;
    timeouts.read = 300ms;
    const auto started = std::chrono::steady_clock::now();
    std::string message;
    try {
        (void)fw::signIn(QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("ana"), QStringLiteral("senha"), {},
                         timeouts);
        FAIL() << "no exception";
    } catch (const fw::ENetError& e) {
        message = e.what();
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(message, "O servidor de aplicação 127.0.0.1:" + std::to_string(silent.port()) +
                           " não respondeu a tempo ao pedido de entrada.");
    EXPECT_GE(waited, 300ms);
    EXPECT_LT(waited, 300ms + 4s);
}

// Opening a connection that fails hides the connect indicator and raises; so does a server that
// lacks the object, named in the message.
TEST_F(ClientLinkTest, FailedOpenHidesTheIndicatorAndRaises) {
    appServer.stop();
    auto net = connectionTo(host);
    EXPECT_THROW(fw::underBusyIndicator(fw::aviConnecting, [&] { net->Open(); }), fw::ENetError);
    EXPECT_EQ(host.busyLog, (std::vector<std::string>{"show0", "hide"}));
    EXPECT_FALSE(net->Connected());

    appServer.start();
    net->ServerName = QStringLiteral("VOR00220.rdmOutraCoisa");
    try {
        net->Open();
        FAIL() << "opened a missing object";
    } catch (const fw::ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("'VOR00220.rdmOutraCoisa'"), std::string::npos) << e.what();
    }
}

// The before-connect handler supplies host and port at every opening.
TEST_F(ClientLinkTest, BeforeConnectSetsHostAndPortAtOpening) {
    fw::TNetConnection net(nullptr, QStringLiteral("net"));
    net.ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
    int runs = 0;
    net.BeforeConnect.connect([&](QObject*) {
        ++runs;
        net.Host = QStringLiteral("127.0.0.1");
        net.Port = appServer.port();
    });
    net.Open();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(net.Connected());
}

// After the connection dropped (the server restarted), the next call reconnects by itself.
TEST_F(ClientLinkTest, NextCallAfterADroppedConnectionReconnects) {
    auto net = connectionTo(host);
    net->Open();
    EXPECT_EQ(occupancy(*net).call("GetHoraServidor", {}).rowCount(), 1u);
    appServer.stop();
    appServer.start();
    EXPECT_EQ(occupancy(*net).call("GetHoraServidor", {}).rowCount(), 1u);
    EXPECT_EQ(net->connectCount(), 2);
}

// Every argument reaches the server in its position with the kind and by-reference flag of the
// method table.
TEST_F(ClientLinkTest, ArgumentsArriveWithTheirKindsAndPassing) {
    auto net = connectionTo(host);
    net->Open();
    for (const wire::MethodSpec& method : wire::methodTable()) {
        std::vector<wire::Argument> args;
        for (std::size_t i = 0; i < method.params.size(); ++i) {
            const wire::ParamSpec& p = method.params[i];
            if (p.type == wire::ArgType::String)
                args.push_back(wire::Argument::string(i == 0 ? "0001" : (i < 2 ? "001         " : "T"), p.byRef));
            else if (p.type == wire::ArgType::Double)
                args.push_back(wire::Argument::real(45361 + static_cast<double>(i), p.byRef));
            else
                args.push_back(wire::Argument::dateTime(45361 + static_cast<double>(i) + 1.0 / 3, p.byRef));
        }
        if (method.name.starts_with("GetRespFiltro"))
            for (std::size_t i = 1; i < 4; ++i) args[i].text = "T";
        if (method.name == "GetAtividade" || method.name == "GetAtiviGeral")
            for (std::size_t i = 2; i < 6; ++i) args[i].text = std::string(1, "PAIC"[i - 2]);
        appServer.clearCalls();
        (void)occupancy(*net).call(method.name, args);
        const auto calls = appServer.calls();
        ASSERT_EQ(calls.size(), 1u) << method.name;
        const wire::Request& got = calls[0];
        EXPECT_EQ(got.method, method.name);
        ASSERT_EQ(got.params.size(), args.size()) << method.name;
        for (std::size_t i = 0; i < args.size(); ++i) {
            EXPECT_EQ(got.params[i].type, args[i].type) << method.name << " #" << i;
            EXPECT_EQ(got.params[i].byRef, args[i].byRef) << method.name << " #" << i;
            EXPECT_EQ(got.params[i].text, args[i].text) << method.name << " #" << i;
            EXPECT_EQ(got.params[i].number, args[i].number) << method.name << " #" << i;
        }
    }
}

// Each record set loads its method's packet with the declared fields, and an empty result opens
// the record set with no record and without running after-scroll.
TEST_F(ClientLinkTest, ResultsLoadIntoTheirRecordSetsAndAnEmptyOneOpensEmpty) {
    auto net = connectionTo(host);
    net->Open();
    fw::TClientDataSet cdsResp(nullptr, QStringLiteral("cdsResp"));
    screens::declareFields(cdsResp, screens::layoutResp());
    int scrolls = 0;
    cdsResp.AfterScroll.connect([&](fw::TDataSet&) { ++scrolls; });
    cdsResp.loadPacket(occupancy(*net).call("GetResp", {wire::Argument::string("0001")}));
    EXPECT_GT(cdsResp.RecordCount(), 0);
    EXPECT_EQ(scrolls, 1);
    cdsResp.loadPacket(occupancy(*net).call("GetResp", {wire::Argument::string("9999")}));
    EXPECT_TRUE(cdsResp.Active());
    EXPECT_TRUE(cdsResp.IsEmpty());
    EXPECT_EQ(scrolls, 1);

    fw::TClientDataSet cdsAtividade(nullptr, QStringLiteral("cdsAtividade"));
    screens::declareFields(cdsAtividade, layoutAtividade());
    cdsAtividade.loadPacket(occupancy(*net).call(
        "GetAtividade",
        {wire::Argument::string("0001"), wire::Argument::string("x           ", true), wire::Argument::string("P", true),
         wire::Argument::string("A", true), wire::Argument::string("I", true), wire::Argument::string("C", true),
         wire::Argument::dateTime(40000, true), wire::Argument::dateTime(60000, true)}));
    EXPECT_TRUE(cdsAtividade.Active());
    EXPECT_EQ(cdsAtividade.FieldCount(), 21);
}

// A failed result raises the server's text and leaves the record set as it was.
TEST_F(ClientLinkTest, FailedResultRaisesAndKeepsTheRecordSet) {
    auto net = connectionTo(host);
    net->Open();
    fw::TClientDataSet cdsResp(nullptr, QStringLiteral("cdsResp"));
    screens::declareFields(cdsResp, screens::layoutResp());
    cdsResp.loadPacket(occupancy(*net).call("GetResp", {wire::Argument::string("0001")}));
    const int before = cdsResp.RecordCount();
    try {
        fw::underBusyIndicator(fw::aviFetching, [&] {
            cdsResp.loadPacket(occupancy(*net).call("GetRespFiltroVor",
                                                  {wire::Argument::string("0001"), wire::Argument::string("'sem fim", true),
                                                   wire::Argument::string("T", true), wire::Argument::string("T", true)}));
        });
        FAIL() << "a list that does not parse was accepted";
    } catch (const fw::EServerError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
    }
    EXPECT_EQ(cdsResp.RecordCount(), before);
    EXPECT_EQ(host.busyDepth, 0);
}

// A call that does not fit the method table raises in every build before anything is sent: the
// server sees no call, the record set keeps its rows and the busy indicator is hidden.
TEST_F(ClientLinkTest, CallThatDoesNotFitTheTableRaisesAndSendsNothing) {
    auto net = connectionTo(host);
    net->Open();
    fw::TClientDataSet cdsResp(nullptr, QStringLiteral("cdsResp"));
    screens::declareFields(cdsResp, screens::layoutResp());
    cdsResp.loadPacket(occupancy(*net).call("GetResp", {"0001"}));
    const int before = cdsResp.RecordCount();
    appServer.clearCalls();
    const std::vector<std::function<void()>> misfits = {
        [&] { cdsResp.loadPacket(occupancy(*net).call("GetResp", {"0001", "T"})); },
        [&] { (void)occupancy(*net).call("GetDiasAtividade", {"0001", "000123", "10/03/2024", 45368.0}); },
        [&] {
            (void)occupancy(*net).call("GetDiasAtividade",
                                     {wire::Argument::string("0001"), wire::Argument::string("000123"),
                                      wire::Argument::dateTime(45361, true), wire::Argument::dateTime(45368, true)});
        },
    };
    for (std::size_t i = 0; i < misfits.size(); ++i)
        EXPECT_THROW(fw::underBusyIndicator(fw::aviFetching, misfits[i]), wire::ArgumentMismatch) << "call " << i;
    EXPECT_TRUE(appServer.calls().empty());
    EXPECT_EQ(cdsResp.RecordCount(), before);
    EXPECT_EQ(host.busyDepth, 0);
}

}  // namespace

VOR_QT_TEST_MAIN()
