// Bad input from the network against a real server on a real SQLite database: every case gets a
// clear answer (or a clean close), and the server answers a good call after each of them.
#include "../common/OpenAccess.h"
#include "TestClient.h"
#include "appserver/Server.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace vor::appserver {
namespace {

using testing::TestConnection;
using namespace std::chrono_literals;

constexpr std::size_t kMaxBody = 64 * 1024;
constexpr auto kReadTimeout = 300ms;

struct DemoDatabase {
    DemoDatabase() {
        path = std::filesystem::temp_directory_path() /
               ("vor-badinput-" + std::to_string(::getpid()) + ".db");
        std::filesystem::remove(path);
        url = "sqlite:" + path.string();
        db::fillDemoData(url, db::DemoOptions{7, 300});
    }
    ~DemoDatabase() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    }
    void execute(const char* sql) const {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
        sqlite3_busy_timeout(handle, 5000);
        EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
        sqlite3_close(handle);
    }
    std::filesystem::path path;
    std::string url;
};

std::string call(const std::string& method, const std::string& params) {
    return R"({"jsonrpc":"2.0","id":11,"method":")" + method + R"(","params":[)" + params + "]}";
}
std::string post(const std::string& body) { return TestConnection::request("POST", "/VOR00220.rdmPlanilhaOcup", body); }

const std::string kAtividadeArgs = R"("0001",{"type":"string","value":"OP01        ","byref":true},)"
                                   R"({"type":"string","value":"P","byref":true},{"type":"string","value":"A","byref":true},)"
                                   R"({"type":"string","value":"I","byref":true},{"type":"string","value":"C","byref":true},)"
                                   R"({"type":"datetime","value":45000,"byref":true},{"type":"datetime","value":46000,"byref":true})";

// What a case expects back.
struct Expect {
    int http = 200;            // 0: the server closes without an answer
    int rpcCode = 0;           // a JSON-RPC error code, or 0
    bool failedResult = false; // a result with status "error"
};

struct Case {
    Case(const char* name, std::function<std::string()> bytes, Expect expect, bool thenWait = false,
         std::function<void(const DemoDatabase&)> before = {})
        : name(name), bytes(std::move(bytes)), expect(expect), thenWait(thenWait), before(std::move(before)) {}
    const char* name;
    std::function<std::string()> bytes;               // what the client sends
    Expect expect;
    bool thenWait = false;                            // send, then wait past the read deadline
    std::function<void(const DemoDatabase&)> before;  // breaks the database first
};

// A call of GetHoraServidor whose body is sent in chunks under the transfer coding given, the
// chunk holding a whole second request.
std::string chunkedAs(const std::string& coding) {
    const std::string smuggled = post(call("GetHoraServidor", ""));
    std::ostringstream size;
    size << std::hex << smuggled.size();
    return "POST /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: " +
           coding + "\r\n\r\n" + size.str() + "\r\n" + smuggled + "\r\n0\r\n\r\n";
}

std::string nestedParams(int levels) {
    // The top object and the params array are two levels of the total.
    return call("GetResp", std::string(levels - 2, '[') + std::string(levels - 2, ']'));
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"body over the limit", [] { return post(std::string(kMaxBody + 1, ' ')); }, Expect{413}},
        {"declared body over the limit",
         [] { return "POST /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999\r\n\r\n{"; }, Expect{413}},
        {"header over the limit",
         [] { return "GET /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nX-Big: " + std::string(20000, 'x') + "\r\n\r\n"; }, Expect{431}},
        {"request that never completes", [] { return std::string("POST /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nHost: x\r\n"); },
         Expect{408}, true},
        {"body that never completes",
         [] { return std::string("POST /VOR00220.rdmPlanilhaOcup HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\""); },
         Expect{408}, true},
        {"connection that sends nothing", [] { return std::string(); }, Expect{0}, true},
        {"no HTTP", [] { return std::string("HELLO\x01\x02 there\r\n\r\n"); }, Expect{400}},
        // A transfer coding the parser does not read by would leave the chunks unread, to be
        // taken for a second request: refused, and the connection closed.
        {"transfer coding xchunked", [] { return chunkedAs("xchunked"); }, Expect{400}},
        {"transfer coding chunked, identity", [] { return chunkedAs("chunked, identity"); }, Expect{400}},
        {"nesting 65 levels", [] { return post(nestedParams(65)); }, Expect{200, -32700}},
        {"malformed JSON", [] { return post(R"({"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001")"); }, Expect{200, -32700}},
        {"not JSON-RPC", [] { return post(R"({"id":1,"method":"GetResp","params":["0001"]})"); }, Expect{200, -32600}},
        {"unknown method", [] { return post(call("GetTudo", R"("0001")")); }, Expect{200, -32601}},
        {"wrong argument count", [] { return post(call("GetResp", R"("0001","0002")")); }, Expect{200, -32602}},
        {"no arguments where one is due", [] { return post(call("GetResp", "")); }, Expect{200, -32602}},
        {"number where a string is due", [] { return post(call("GetResp", "1")); }, Expect{200, -32602}},
        {"typed double where a date-time is due",
         [] {
             std::string args = kAtividadeArgs;
             args.replace(args.find("\"datetime\""), 10, "\"double\"");
             return post(call("GetAtividade", args));
         },
         Expect{200, -32602}},
        {"string where a date is due", [] { return post(call("GetDiasAtividade", R"("0001","OP01","45000",45010)")); },
         Expect{200, -32602}},
        {"non-finite date", [] { return post(call("GetDiasAtividade", R"("0001","OP01",1e400,45010)")); }, Expect{200, -32602}},
        {"date out of range", [] { return post(call("GetDiasAtividade", R"("0001","OP01",-5,45010)")); }, Expect{200, -32602}},
        {"code list that does not parse",
         [] { return post(call("GetRespFiltroVor", R"("0001","'01','02",{"type":"string","value":"T"},"T")")); },
         Expect{200, 0, true}},
        {"database error: a table dropped", [] { return post(call("GetAtividade", kAtividadeArgs)); }, Expect{200, 0, true}, false,
         [](const DemoDatabase& d) { d.execute("DROP TABLE ATIVTAREFA"); }},
    };
    return table;
}

bool leaksSql(const std::string& text) {
    static const std::regex sql(R"(\b(select|from|where|join|ativtarefa|operador|sqlite|no such table)\b)", std::regex::icase);
    return std::regex_search(text, sql);
}

// Every bad input gets its own clear answer, and the server goes on answering good calls.
TEST(BadInput, EachCaseGetsAClearAnswerAndTheServerGoesOn) {
    DemoDatabase demo;
    ServerOptions options;
    options.port = 0;
    options.maxBodyBytes = kMaxBody;
    options.maxHeaderBytes = 8 * 1024;
    options.readTimeout = kReadTimeout;
    options.writeTimeout = 2s;
    options.logCalls = false;
    options.access = testing::openAccess();
    Server server(options, db::openDatabase(demo.url, 2));

    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        if (c.before) c.before(demo);
        TestConnection connection(server.port());
        const std::string bytes = c.bytes();
        connection.send(bytes);  // the server may close before it has read everything
        if (c.thenWait) std::this_thread::sleep_for(kReadTimeout + 100ms);
        const std::optional<testing::HttpAnswer> answer = connection.read();
        if (c.expect.http == 0) {
            EXPECT_FALSE(answer.has_value()) << answer->status << " " << answer->body;
        } else {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->status, c.expect.http);
            if (c.expect.http != 200) {
                EXPECT_FALSE(answer->keepAlive);
            }
        }
        if (c.expect.rpcCode != 0) {
            const auto body = nlohmann::json::parse(answer->body);
            EXPECT_EQ(body.at("error").at("code"), c.expect.rpcCode);
            EXPECT_FALSE(body.at("error").at("message").get<std::string>().empty());
        }
        if (c.expect.failedResult) {
            const auto body = nlohmann::json::parse(answer->body);
            EXPECT_EQ(body.at("id"), 11);
            EXPECT_EQ(body.at("result").at("status"), "error");
            const std::string message = body.at("result").at("message").get<std::string>();
            EXPECT_FALSE(message.empty());
            EXPECT_FALSE(leaksSql(message)) << message;
        }

        TestConnection good(server.port());
        const auto hora = good.post(call("GetHoraServidor", ""));
        ASSERT_EQ(hora.status, 200);
        EXPECT_EQ(nlohmann::json::parse(hora.body).at("result").at("status"), "ok") << hora.body;
    }
}

// The same call as the table's database case, before the table is gone, is answered with rows:
// the failure above comes from the dropped table, not from the call.
TEST(BadInput, GoodCallsOnTheDemoDatabaseAnswerWithRows) {
    DemoDatabase demo;
    ServerOptions options;
    options.port = 0;
    options.logCalls = false;
    options.access = testing::openAccess();
    Server server(options, db::openDatabase(demo.url, 2));
    TestConnection c(server.port());
    const auto resp = nlohmann::json::parse(c.post(call("GetResp", R"("0001")")).body);
    ASSERT_EQ(resp.at("result").at("status"), "ok");
    EXPECT_FALSE(resp.at("result").at("packet").at("rows").empty());
    const auto ativ = nlohmann::json::parse(c.post(call("GetAtividade", kAtividadeArgs)).body);
    EXPECT_EQ(ativ.at("result").at("status"), "ok") << ativ.dump();
}

}  // namespace
}  // namespace vor::appserver
