#include "wire/DateTime.h"
#include "wire/Rpc.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace vor::wire {
namespace {

Packet activityLikePacket() {
    Packet p({{"CDOPERADOR", FieldKind::String, 12}, {"DTINPATIVTAR", FieldKind::DateTime, 0},
              {"VALOR", FieldKind::Double, 0}});
    p.appendText("000123      ");
    p.appendNumber(45361.333333333336);
    p.appendNumber(-1.5);
    p.endRow();
    p.appendText("");
    p.appendNull();
    p.appendNull();
    p.endRow();
    p.appendNull();
    p.appendNumber(0.0);
    p.appendNumber(1e300);
    p.endRow();
    p.appendText("quote \" backslash \\ tab \t newline \n nul \x01 ação");
    p.appendNumber(2958465.9999999884);
    p.appendNumber(-0.0);
    p.endRow();
    return p;
}

// A packet read back from its JSON equals the packet written: same fields, nulls and cells.
TEST(PacketCodec, RoundTripKeepsFieldsNullsAndCells) {
    const std::vector<Packet> cases = {
        Packet{},
        Packet({{"SYSDATE", FieldKind::DateTime, 0}}),
        activityLikePacket(),
    };
    for (const Packet& p : cases) {
        const std::string json = encodePacket(p);
        EXPECT_EQ(decodePacket(json), p) << json;
    }
}

// Every date-time comes back with the same 64 bits, not merely close to what was sent.
TEST(PacketCodec, DatesRoundTripToTheBit) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> any(0.0, kOleDateEnd);
    Packet p({{"D", FieldKind::DateTime, 0}});
    std::vector<double> sent;
    for (int i = 0; i < 20000; ++i) sent.push_back(any(rng));
    // Dates made from civil times (what the database stores) and the extremes.
    for (int minute = 0; minute < 24 * 60; minute += 7)
        sent.push_back(toOleDate({2024, 3, 10, minute / 60, minute % 60, 0, 0}));
    sent.push_back(0.0);
    sent.push_back(std::nextafter(kOleDateEnd, 0.0));
    sent.push_back(std::numeric_limits<double>::denorm_min());
    for (double d : sent) {
        p.appendNumber(d);
        p.endRow();
    }
    const Packet back = decodePacket(encodePacket(p));
    ASSERT_EQ(back.rowCount(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back.number(i, 0)), std::bit_cast<std::uint64_t>(sent[i])) << sent[i];
}

// A packet is written byte for byte as nlohmann writes the same JSON: escapes, UTF-8 (bad bytes
// replaced), numbers with the fewest digits that keep their bits. (Beyond 1e16 the two may pick
// different notations for the same bits; dates stay far below that.)
TEST(PacketCodec, WritesWhatNlohmannWrites) {
    const std::vector<std::string> texts = {
        "", "plain", "quote \" and backslash \\", "\b\f\n\r\t", std::string("nul \0 and \x01 \x1f \x7f", 15),
        "ação São Paulo", "€ 𝄞", "bad \xff byte", "cut \xc3", "overlong \xc0\xaf", "surrogate \xed\xa0\x80",
        "beyond \xf4\x90\x80\x80", "\xe2\x82", "ok \xf0\x9f\x98\x80 end"};
    const std::vector<double> numbers = {0.0, -0.0, 1.0, 45361.0, 45361.333333333336, 0.1, 1e300, 5e-324, -2.5e-7,
                                         2958465.9999999884, 1e15};
    Packet p({{"T", FieldKind::String, 100}, {"N", FieldKind::Double, 0}});
    nlohmann::json rows = nlohmann::json::array();
    for (std::size_t i = 0; i < std::max(texts.size(), numbers.size()); ++i) {
        p.appendText(texts[i % texts.size()]);
        p.appendNumber(numbers[i % numbers.size()]);
        p.endRow();
        rows.push_back({texts[i % texts.size()], numbers[i % numbers.size()]});
    }
    const nlohmann::json expected = {
        {"fields", {{{"name", "T"}, {"type", "string"}, {"size", 100}}, {{"name", "N"}, {"type", "double"}}}},
        {"rows", rows}};
    EXPECT_EQ(encodePacket(p), expected.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A number that is not finite cannot be written: nlohmann would turn it into null.
TEST(PacketCodec, NonFiniteNumberIsNotWritten) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Packet p({{"D", FieldKind::DateTime, 0}});
        p.appendNumber(bad);
        p.endRow();
        EXPECT_THROW((void)encodePacket(p), std::invalid_argument);
        EXPECT_THROW((void)encodeRequest(1, "GetAtividade", {Argument::dateTime(bad)}), std::invalid_argument);
    }
}

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// An answer read where it lies, with the reader's padding in its buffer, decodes as one read
// from a copy; after a large answer the buffers are given back and the next answer still reads.
TEST(PacketCodec, InPlaceReadAndReleasedBuffersDecodeTheSame) {
    Packet big({{"T", FieldKind::String, 100}, {"D", FieldKind::DateTime, 0}});
    for (int r = 0; r < 100000; ++r) {
        big.appendText("texto com acentuação e \"aspas\" " + std::to_string(r));
        big.appendNumber(45292.5 + r % 366);
        big.endRow();
    }
    std::string json = encodePacket(big);
    ASSERT_GT(json.size(), std::size_t{4} << 20);
    const Packet fromCopy = decodePacket(json);
    json.reserve(json.size() + kReadPadding);
    EXPECT_EQ(decodePacket(json, {}, json.capacity()), fromCopy);
    EXPECT_EQ(fromCopy, big);
    EXPECT_TRUE(releaseReadBuffers());
    EXPECT_FALSE(releaseReadBuffers());
    EXPECT_EQ(decodePacket(encodePacket(activityLikePacket())), activityLikePacket());
    EXPECT_EQ(decodePacket(json, {}, json.capacity()), big);
}

// A malformed packet is refused with DecodeError, never half loaded and never a crash.
TEST(PacketCodec, MalformedPacketIsRefused) {
    const std::string f = R"("fields":[{"name":"A","type":"string","size":4},{"name":"D","type":"datetime"}])";
    const std::vector<std::string> cases = {
        "",
        "nonsense",
        "[]",
        R"({"rows":[]})",
        R"({"fields":[]})",
        R"({"fields":{},"rows":[]})",
        R"({"fields":[{"type":"string"}],"rows":[]})",
        R"({"fields":[{"name":"A"}],"rows":[]})",
        R"({"fields":[{"name":"A","type":"blob"}],"rows":[]})",
        R"({"fields":[{"name":"A","type":"string","size":-1}],"rows":[]})",
        R"({"fields":[{"name":"A","type":"string","size":"4"}],"rows":[]})",
        R"({"fields":[{"name":"A","type":"string"},{"name":"A","type":"string"}],"rows":[]})",
        "{" + f + R"(,"rows":[["x"]]})",
        "{" + f + R"(,"rows":[["x",1,2]]})",
        "{" + f + R"(,"rows":[{"A":"x","D":1}]})",
        "{" + f + R"(,"rows":[[1,1]]})",
        "{" + f + R"(,"rows":[["x","45361"]]})",
        "{" + f + R"(,"rows":[["x",true]]})",
        "{" + f + R"(,"rows":[["x",1e400]]})",
        "{" + f + R"(,"rows":[["x",-1]]})",
        "{" + f + R"(,"rows":[["x",2958466]]})",
        "{" + f + R"(,"rows":[["x",1]])",
        "{" + f + R"(,"rows":[["\xff",1]]})",
        "{" + f + R"(,"rows":[["x",1]]} trailing)",
        R"({"fields":[],"rows":[)" + nested(70) + "]}",
    };
    for (const std::string& json : cases) EXPECT_THROW((void)decodePacket(json), DecodeError) << json;
}

// Nesting up to the limit is read; one level more is refused while parsing.
TEST(PacketCodec, NestingLimitIsExact) {
    Limits limits;
    limits.maxDepth = 8;
    // {"fields":[{...}], "rows":[[...]]}: object, rows array, row array = 3 levels.
    const std::string ok = R"({"fields":[{"name":"A","type":"string"}],"rows":[["x"]]})";
    EXPECT_NO_THROW((void)decodePacket(ok, limits));
    limits.maxDepth = 2;
    EXPECT_THROW((void)decodePacket(ok, limits), DecodeError);
}

// ---------------------------------------------------------------------------------------------

// The client's request body is what the server decodes: method, order, kinds and by-reference flags.
TEST(RequestCodec, ClientRequestDecodesToTheSameArguments) {
    const std::vector<Argument> params = {
        Argument::string("0001"),
        Argument::string("000123      ", true),
        Argument::string("", true),
        Argument::real(45361.0, true),
        Argument::dateTime(45361.333333333336, true),
    };
    const std::string body = encodeRequest(42, "GetAtividade", params);
    std::string id;
    const auto decoded = decodeRequest(body, id);
    ASSERT_TRUE(std::holds_alternative<Request>(decoded)) << std::get<RpcError>(decoded).message;
    const Request& r = std::get<Request>(decoded);
    EXPECT_EQ(id, "42");
    EXPECT_EQ(r.idJson, "42");
    EXPECT_EQ(r.method, "GetAtividade");
    ASSERT_EQ(r.params.size(), params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(r.params[i].type, params[i].type) << i;
        EXPECT_EQ(r.params[i].text, params[i].text) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.params[i].number), std::bit_cast<std::uint64_t>(params[i].number)) << i;
        EXPECT_EQ(r.params[i].byRef, params[i].byRef) << i;
        EXPECT_TRUE(r.params[i].typed) << i;
    }
}

// Bare JSON values arrive untyped and by value, for the server to read as the kind it expects.
TEST(RequestCodec, BareValuesArriveUntyped) {
    std::string id;
    const auto decoded = decodeRequest(R"({"jsonrpc":"2.0","id":"a","method":"M","params":["0001",45361.5]})", id);
    ASSERT_TRUE(std::holds_alternative<Request>(decoded));
    const auto& p = std::get<Request>(decoded).params;
    EXPECT_EQ(id, R"("a")");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FALSE(p[0].typed);
    EXPECT_EQ(p[0].type, ArgType::String);
    EXPECT_EQ(p[0].text, "0001");
    EXPECT_FALSE(p[1].typed);
    EXPECT_EQ(p[1].number, 45361.5);
    EXPECT_FALSE(p[1].byRef);
}

struct BadRequest {
    const char* name;
    std::string body;
    int code;
    const char* id;  // the id echoed in the error
};

std::string deep(int levels) {
    return R"({"jsonrpc":"2.0","id":1,"method":"M","params":[)" + nested(levels - 2) + "]}";
}

// Every malformed request is answered with the JSON-RPC code that names its fault, and with its
// id wherever the id could be read.
TEST(RequestCodec, BadRequestGetsItsErrorCode) {
    const std::vector<BadRequest> cases = {
        {"empty", "", rpc::kParseError, "null"},
        {"malformed", R"({"jsonrpc":"2.0","id":1,"method":)", rpc::kParseError, "null"},
        {"trailing garbage", R"({"jsonrpc":"2.0","id":1,"method":"M"} x)", rpc::kParseError, "null"},
        {"nesting 65", deep(65), rpc::kParseError, "1"},
        {"nesting 100000", deep(100000), rpc::kParseError, "1"},
        {"number out of range", R"({"jsonrpc":"2.0","id":3,"method":"M","params":[1e400]})", rpc::kInvalidParams, "3"},
        {"typed out of range", R"({"jsonrpc":"2.0","id":3,"method":"M","params":[{"type":"datetime","value":-1e400}]})",
         rpc::kInvalidParams, "3"},
        {"no object", "[1]", rpc::kInvalidRequest, "null"},
        {"string", R"("GetResp")", rpc::kInvalidRequest, "null"},
        {"no version", R"({"id":1,"method":"M"})", rpc::kInvalidRequest, "1"},
        {"old version", R"({"jsonrpc":"1.0","id":1,"method":"M"})", rpc::kInvalidRequest, "1"},
        {"no method", R"({"jsonrpc":"2.0","id":1})", rpc::kInvalidRequest, "1"},
        {"method no string", R"({"jsonrpc":"2.0","id":1,"method":7})", rpc::kInvalidRequest, "1"},
        {"notification", R"({"jsonrpc":"2.0","method":"M"})", rpc::kInvalidRequest, "null"},
        {"id object", R"({"jsonrpc":"2.0","id":{},"method":"M"})", rpc::kInvalidRequest, "null"},
        {"params no array", R"({"jsonrpc":"2.0","id":1,"method":"M","params":"x"})", rpc::kInvalidRequest, "1"},
        {"named params", R"({"jsonrpc":"2.0","id":1,"method":"M","params":{"a":1}})", rpc::kInvalidParams, "1"},
        {"null argument", R"({"jsonrpc":"2.0","id":1,"method":"M","params":[null]})", rpc::kInvalidParams, "1"},
        {"bool argument", R"({"jsonrpc":"2.0","id":1,"method":"M","params":[true]})", rpc::kInvalidParams, "1"},
        {"unknown type", R"({"jsonrpc":"2.0","id":1,"method":"M","params":[{"type":"int","value":1}]})",
         rpc::kInvalidParams, "1"},
        {"no value", R"({"jsonrpc":"2.0","id":1,"method":"M","params":[{"type":"string"}]})", rpc::kInvalidParams, "1"},
        {"string holds number", R"({"jsonrpc":"2.0","id":1,"method":"M","params":[{"type":"string","value":1}]})",
         rpc::kInvalidParams, "1"},
        {"date holds string", R"({"jsonrpc":"2.0","id":1,"method":"M","params":[{"type":"datetime","value":"1"}]})",
         rpc::kInvalidParams, "1"},
        {"byref no bool",
         R"({"jsonrpc":"2.0","id":1,"method":"M","params":[{"type":"string","value":"","byref":1}]})",
         rpc::kInvalidParams, "1"},
    };
    for (const BadRequest& c : cases) {
        std::string id;
        const auto decoded = decodeRequest(c.body, id);
        ASSERT_TRUE(std::holds_alternative<RpcError>(decoded)) << c.name;
        EXPECT_EQ(std::get<RpcError>(decoded).code, c.code) << c.name;
        EXPECT_FALSE(std::get<RpcError>(decoded).message.empty()) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
}

// A request that is valid JSON but out of the common shape reads as JSON says it does: a member
// given twice takes its later value, an id is echoed in the form JSON writes its value, a number
// keeps its value to the bit (-0 is the integer zero, -0.0 keeps its sign), escapes and accents
// are read, members nobody reads are ignored, and nesting anywhere counts against the limit.
TEST(RequestCodec, UnusualValidRequestsReadAsJsonSays) {
    struct Arg {
        ArgType type;
        std::string text;
        double number;
        bool typed;
        bool byRef = false;
    };
    struct Case {
        const char* name;
        std::string body;
        int maxDepth;
        std::string id;       // as echoed
        int code;             // 0: read as a request
        std::string method;
        std::vector<Arg> params;
    };
    const std::string head = R"({"jsonrpc":"2.0","method":"M",)";
    const std::vector<Case> cases = {
        {"id twice", head + R"("id":1,"id":2})", 64, "2", 0, "M", {}},
        {"params twice", head + R"("id":1,"params":["a"],"params":["b"]})", 64, "1", 0, "M", {{ArgType::String, "b", 0, false}}},
        {"method twice", R"({"jsonrpc":"2.0","method":"A","id":1,"method":"B"})", 64, "1", 0, "B", {}},
        {"id minus zero", head + R"("id":-0})", 64, "0", 0, "M", {}},
        {"id fraction", head + R"("id":1.0})", 64, "1.0", 0, "M", {}},
        {"id exponent", head + R"("id":1e2})", 64, "100.0", 0, "M", {}},
        {"id largest unsigned", head + R"("id":18446744073709551615})", 64, "18446744073709551615", 0, "M", {}},
        {"id escaped", head + R"("id":"\u0041\/b"})", 64, R"("A/b")", 0, "M", {}},
        {"id accented", head + R"("id":"é"})", 64, R"("é")", 0, "M", {}},
        {"numbers to the bit", head + R"("id":1,"params":[-0,-0.0,1e-400,45361.5,9007199254740993]})", 64, "1", 0, "M",
         {{ArgType::Double, "", 0.0, false},
          {ArgType::Double, "", -0.0, false},
          {ArgType::Double, "", 0.0, false},
          {ArgType::Double, "", 45361.5, false},
          {ArgType::Double, "", 9007199254740992.0, false}}},
        {"integer past 64 bits", head + R"("id":1,"params":[18446744073709551616]})", 64, "1", 0, "M",
         {{ArgType::Double, "", 18446744073709551616.0, false}}},
        {"typed with a member unread", head + R"("id":1,"params":[{"type":"datetime","value":45361,"note":"n","byref":true}]})",
         64, "1", 0, "M", {{ArgType::DateTime, "", 45361.0, true, true}}},
        {"escaped text", head + R"("id":1,"params":["0\u00301","a\"b"]})", 64, "1", 0, "M",
         {{ArgType::String, "001", 0, false}, {ArgType::String, "a\"b", 0, false}}},
        {"typed, a member twice and one unread",
         head + R"("id":1,"params":[{"type":"double","type":"string","value":"x","note":[1],"byref":false,"byref":true}]})",
         64, "1", 0, "M", {{ArgType::String, "x", 0, true, true}}},
        {"unread member nested", head + R"("id":1,"extra":{"a":[1]}})", 64, "1", 0, "M", {}},
        {"unread member over the limit", head + R"("id":1,"extra":[[1]]})", 2, "1", rpc::kParseError, "", {}},
        {"typed argument over the limit", head + R"("id":1,"params":[{"type":"string","value":"x"}]})", 2, "1",
         rpc::kParseError, "", {}},
        {"bare arguments within the limit", head + R"("id":1,"params":["x"]})", 2, "1", 0, "M",
         {{ArgType::String, "x", 0, false}}},
        {"arguments over the limit", head + R"("id":1,"params":[]})", 1, "1", rpc::kParseError, "", {}},
        {"no arguments within the limit", head + R"("id":1})", 1, "1", 0, "M", {}},
    };
    for (const Case& c : cases) {
        Limits limits;
        limits.maxDepth = c.maxDepth;
        std::string id;
        const auto decoded = decodeRequest(c.body, id, limits);
        EXPECT_EQ(id, c.id) << c.name;
        if (c.code != 0) {
            ASSERT_TRUE(std::holds_alternative<RpcError>(decoded)) << c.name;
            EXPECT_EQ(std::get<RpcError>(decoded).code, c.code) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Request>(decoded)) << c.name << ": " << std::get<RpcError>(decoded).message;
        const Request& r = std::get<Request>(decoded);
        EXPECT_EQ(r.idJson, c.id) << c.name;
        EXPECT_EQ(r.method, c.method) << c.name;
        ASSERT_EQ(r.params.size(), c.params.size()) << c.name;
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(r.params[i].type, c.params[i].type) << c.name << " " << i;
            EXPECT_EQ(r.params[i].text, c.params[i].text) << c.name << " " << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(r.params[i].number), std::bit_cast<std::uint64_t>(c.params[i].number))
                << c.name << " " << i;
            EXPECT_EQ(r.params[i].typed, c.params[i].typed) << c.name << " " << i;
            EXPECT_EQ(r.params[i].byRef, c.params[i].byRef) << c.name << " " << i;
        }
    }
}

// Nesting of exactly the limit is still a request; the limit counts every array and object.
TEST(RequestCodec, NestingOfExactlyTheLimitIsAccepted) {
    std::string id;
    const auto decoded = decodeRequest(deep(64), id);
    ASSERT_TRUE(std::holds_alternative<RpcError>(decoded));
    // Read as JSON, refused only for its argument, which is an array.
    EXPECT_EQ(std::get<RpcError>(decoded).code, rpc::kInvalidParams);
}

// A body over the size limit is refused before it is parsed.
TEST(RequestCodec, BodyOverTheLimitIsRefused) {
    Limits limits;
    limits.maxBodyBytes = 16;
    std::string id;
    const auto decoded = decodeRequest(R"({"jsonrpc":"2.0","id":1,"method":"GetHoraServidor"})", id, limits);
    ASSERT_TRUE(std::holds_alternative<RpcError>(decoded));
    EXPECT_EQ(std::get<RpcError>(decoded).code, rpc::kInvalidRequest);
}

// ---------------------------------------------------------------------------------------------

// Each kind of answer the server writes is read back by the client as the same answer.
TEST(ResponseCodec, ServerAnswersReadBackOnTheClient) {
    const Packet packet = activityLikePacket();
    const auto ok = decodeResponse(encodeOk("9", packet), 9);
    ASSERT_TRUE(std::holds_alternative<OkResult>(ok));
    EXPECT_EQ(std::get<OkResult>(ok).packet, packet);

    const auto empty = decodeResponse(encodeOk("9", Packet({{"SYSDATE", FieldKind::DateTime, 0}})), 9);
    ASSERT_TRUE(std::holds_alternative<OkResult>(empty));
    EXPECT_EQ(std::get<OkResult>(empty).packet.rowCount(), 0u);
    EXPECT_EQ(std::get<OkResult>(empty).packet.columnCount(), 1u);

    const auto failed = decodeResponse(encodeFailed("9", "lista de c\xc3\xb3" "digos inv\xc3\xa1lida \"x\""), 9);
    ASSERT_TRUE(std::holds_alternative<FailedResult>(failed));
    EXPECT_EQ(std::get<FailedResult>(failed).message, "lista de c\xc3\xb3" "digos inv\xc3\xa1lida \"x\"");

    const auto error = decodeResponse(encodeError("9", {rpc::kMethodNotFound, "no such method"}), 9);
    ASSERT_TRUE(std::holds_alternative<RpcError>(error));
    EXPECT_EQ(std::get<RpcError>(error).code, rpc::kMethodNotFound);
    EXPECT_EQ(std::get<RpcError>(error).message, "no such method");

    // The server answers a request it could not read with a null id.
    const auto unread = decodeResponse(encodeError("null", {rpc::kParseError, "bad"}), 9);
    ASSERT_TRUE(std::holds_alternative<RpcError>(unread));
}

// An answer that is no response to this call is refused, however it is broken.
TEST(ResponseCodec, MalformedAnswerIsRefused) {
    const std::string packet = R"({"fields":[],"rows":[]})";
    const std::vector<std::string> cases = {
        "",
        "<html>502 Bad Gateway</html>",
        R"({"jsonrpc":"2.0","id":9})",
        R"({"id":9,"result":{"status":"ok","packet":)" + packet + "}}",
        R"({"jsonrpc":"2.0","id":8,"result":{"status":"ok","packet":)" + packet + "}}",
        R"({"jsonrpc":"2.0","id":null,"result":{"status":"ok","packet":)" + packet + "}}",
        R"({"jsonrpc":"2.0","id":"9","result":{"status":"ok","packet":)" + packet + "}}",
        R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"x"}})",
        R"({"jsonrpc":"2.0","id":9,"error":{"code":"x","message":"x"}})",
        R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601}})",
        R"({"jsonrpc":"2.0","id":9,"result":{"status":"ok"}})",
        R"({"jsonrpc":"2.0","id":9,"result":{"status":"maybe"}})",
        R"({"jsonrpc":"2.0","id":9,"result":{"status":"error"}})",
        R"({"jsonrpc":"2.0","id":9,"result":"ok"})",
        R"({"jsonrpc":"2.0","id":9,"result":{"status":"ok","packet":{"fields":[],"rows":[[1]]}}})",
        R"({"jsonrpc":"2.0","id":9,"result":{"status":"ok","packet":)" + packet + "}",
        R"({"jsonrpc":"2.0","id":9,"result":{"status":"ok","packet":{"fields":[],"rows":)" + nested(80) + "}}}",
    };
    for (const std::string& body : cases) EXPECT_THROW((void)decodeResponse(body, 9), DecodeError) << body;
}

// A response over the size limit is refused before it is parsed.
TEST(ResponseCodec, AnswerOverTheLimitIsRefused) {
    Limits limits;
    limits.maxBodyBytes = 32;
    EXPECT_THROW((void)decodeResponse(encodeOk("9", activityLikePacket()), 9, limits), DecodeError);
}

// Invalid UTF-8 from the database cannot break the answer: it arrives replaced, the call succeeds.
TEST(ResponseCodec, InvalidUtf8IsReplacedNotFatal) {
    Packet p({{"A", FieldKind::String, 4}});
    p.appendText("a\xff" "b");
    p.endRow();
    const auto ok = decodeResponse(encodeOk("1", p), 1);
    ASSERT_TRUE(std::holds_alternative<OkResult>(ok));
    EXPECT_EQ(std::get<OkResult>(ok).packet.text(0, 0), "a\xef\xbf\xbd" "b");
}

}  // namespace
}  // namespace vor::wire
