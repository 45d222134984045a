// The examples of docs/wire.md, replayed against a real server whose database answers with the
// fixed rows the examples show: the document cannot drift from what the server speaks.
#include "appserver/Server.h"
#include "tests/appserver/FakeDatabase.h"
#include "tests/appserver/OpenAccess.h"
#include "tests/appserver/TestClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <sstream>

namespace vor::wire {
namespace {

struct Example {
    std::string method, target, body;
    int status = 0;
    std::string answer;
};

std::vector<Example> examplesOf(const std::string& doc) {
    static const std::regex pair("```http request\\n([^\\n]*)\\n?([\\s\\S]*?)```\\s*```http response\\n"
                                 "HTTP/1\\.1 (\\d+)[^\\n]*\\n\\n([\\s\\S]*?)```");
    std::vector<Example> out;
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), pair); it != std::sregex_iterator(); ++it) {
        const std::string line = (*it)[1];
        const auto blank = line.find(' ');
        out.push_back({line.substr(0, blank), line.substr(blank + 1), (*it)[2], std::stoi((*it)[3]), (*it)[4]});
    }
    return out;
}

// Every request of the document gets exactly the answer the document shows.
TEST(WireDoc, ExamplesReplayAgainstTheServer) {
    std::ifstream file(VOR_SOURCE_DIR "/docs/wire.md");
    ASSERT_TRUE(file) << "docs/wire.md not found";
    std::stringstream text;
    text << file.rdbuf();
    const auto examples = examplesOf(text.str());
    ASSERT_GE(examples.size(), 12u) << "the examples were not found in the document";

    auto database = std::make_shared<testing::FakeDatabase>();
    database->before = [](const char* method) {
        if (std::string_view(method) == "GetRespFiltroVor")
            throw db::SelectionError("the job-title selection is not a valid code list");
    };
    appserver::ServerOptions options;
    options.port = 0;
    options.logCalls = false;
    options.access = testing::openAccess();
    appserver::Server server(options, database);
    testing::TestConnection connection(server.port());
    for (const Example& e : examples) {
        SCOPED_TRACE(e.method + " " + e.body);
        const auto answer = connection.call(e.method, e.target, e.body);
        EXPECT_EQ(answer.status, e.status);
        EXPECT_EQ(nlohmann::json::parse(answer.body), nlohmann::json::parse(e.answer)) << answer.body;
    }
}

}  // namespace
}  // namespace vor::wire
