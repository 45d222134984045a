// The examples of docs/wire.md, replayed against a real server whose database answers with the
// fixed rows the examples show, with the real sign-in check over the examples' user: the
// document cannot drift from what the server speaks.
#include "appserver/Server.h"
#include "appserver/auth/Gate.h"
#include "appserver/db/UserStore.h"
#include "support/PostgresServer.h"
#include "tests/appserver/FakeDatabase.h"
#include "tests/appserver/TestClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <sstream>

namespace vor::wire {
namespace {

struct Example {
    std::string method, target;
    std::vector<std::string> headers;
    std::string body;
    int status = 0;
    std::string answer;
};

std::vector<Example> examplesOf(const std::string& doc) {
    static const std::regex pair("```http request\\n([^\\n]*)\\n?([\\s\\S]*?)```\\s*```http response\\n"
                                 "HTTP/1\\.1 (\\d+)[^\\n]*\\n\\n([\\s\\S]*?)```");
    static const std::regex header("^([A-Za-z-]+): ([^\\n]*)\\n");
    std::vector<Example> out;
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), pair); it != std::sregex_iterator(); ++it) {
        const std::string line = (*it)[1];
        const auto blank = line.find(' ');
        Example e{line.substr(0, blank), line.substr(blank + 1), {}, (*it)[2], std::stoi((*it)[3]), (*it)[4]};
        for (std::smatch m; std::regex_search(e.body, m, header, std::regex_constants::match_continuous);)
            e.headers.push_back(m[1].str() + ": " + m[2].str()), e.body = m.suffix();
        out.push_back(std::move(e));
    }
    return out;
}

// The request as it goes on the wire, the last token given in place of TOKEN.
std::string wireRequest(const Example& e, const std::string& token) {
    std::string r = e.method + " " + e.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (std::string h : e.headers) {
        if (const auto at = h.find("TOKEN"); at != std::string::npos) h.replace(at, 5, token);
        r += h + "\r\n";
    }
    if (e.method == "POST") r += "Content-Length: " + std::to_string(e.body.size()) + "\r\n";
    return r + "\r\n" + e.body;
}

// Every request of the document gets exactly the answer the document shows.
TEST(WireDoc, ExamplesReplayAgainstTheServer) {
    std::ifstream file(VOR_SOURCE_DIR "/docs/wire.md");
    ASSERT_TRUE(file) << "docs/wire.md not found";
    std::stringstream text;
    text << file.rdbuf();
    const auto examples = examplesOf(text.str());
    ASSERT_GE(examples.size(), 18u) << "the examples were not found in the document";

    auto database = std::make_shared<testing::FakeDatabase>();
    database->before = [](const char* method) {
        if (std::string_view(method) == "GetRespFiltroVor")
            throw db::SelectionError("the job-title selection is not a valid code list");
    };
    testsupport::TempDir dir("vorwiredoc-");
    const std::string users = "sqlite:" + (dir.path() / "users.db").string();
    auto store = db::openUserStore(users, 1);
    store->addUser({"ana", auth::hashPassword("Segredo-Da-Ana-42", auth::HashCost::minimal()), true, {"0001", "0003"}});
    auth::GateOptions gate;
    gate.cost = auth::HashCost::minimal();
    gate.clock = [] { return auth::Clock::time_point(std::chrono::seconds(1710081000)); };  // 2024-03-10 14:30 UTC
    appserver::ServerOptions options;
    options.port = 0;
    options.logCalls = false;
    options.access = std::make_shared<auth::Gate>(std::move(store), gate);
    appserver::Server server(options, database);
    std::string token;
    for (const Example& e : examples) {
        SCOPED_TRACE(e.method + " " + e.body);
        // A refusal may close the connection: each example on one of its own.
        testing::TestConnection connection(server.port());
        ASSERT_TRUE(connection.send(wireRequest(e, token)));
        const auto answer = connection.read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, e.status);
        auto got = nlohmann::json::parse(answer->body);
        if (got.is_object() && got.contains("token")) {
            token = got["token"].get<std::string>();
            EXPECT_EQ(token.size(), 43u);
            got["token"] = "TOKEN";
        }
        EXPECT_EQ(got, nlohmann::json::parse(e.answer)) << answer->body;
    }
}

}  // namespace
}  // namespace vor::wire
