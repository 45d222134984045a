#include "Rpc.h"

#include "DateTime.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <limits>

namespace vor::wire {

using nlohmann::json;

Argument Argument::string(std::string value, bool byRef) {
    Argument a;
    a.type = ArgType::String;
    a.text = std::move(value);
    a.byRef = byRef;
    return a;
}

Argument Argument::real(double value, bool byRef) {
    Argument a;
    a.type = ArgType::Double;
    a.number = value;
    a.byRef = byRef;
    return a;
}

Argument Argument::dateTime(double value, bool byRef) {
    Argument a;
    a.type = ArgType::DateTime;
    a.number = value;
    a.byRef = byRef;
    return a;
}

std::string_view argTypeName(ArgType type) noexcept {
    switch (type) {
        case ArgType::String: return "string";
        case ArgType::Double: return "double";
        case ArgType::DateTime: return "datetime";
    }
    return "string";
}

std::optional<ArgType> argTypeFromName(std::string_view name) noexcept {
    if (name == "string") return ArgType::String;
    if (name == "double") return ArgType::Double;
    if (name == "datetime") return ArgType::DateTime;
    return std::nullopt;
}

namespace {

// Invalid UTF-8 in a text from the database must not fail a whole call: it is written as U+FFFD.
constexpr auto kUtf8Policy = json::error_handler_t::replace;

std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, kUtf8Policy); }

void requireFinite(double value) {
    // nlohmann would write NaN and infinities as null, which a reader takes for a missing value.
    if (!std::isfinite(value)) throw std::invalid_argument("a number that is not finite cannot be sent");
}

// Length of the valid UTF-8 sequence that starts at s[i] (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when the bytes there are no such sequence.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;
        if (c == 0xED && b(1) > 0x9F) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;
        if (c == 0xF4 && b(1) > 0x8F) return 0;
        return 4;
    }
    return 0;
}

// True when none of the eight bytes of word needs escaping or UTF-8 checking: no byte below
// 0x20, none from 0x80, no quote, no backslash. A false alarm only sends the bytes through the
// byte-by-byte path; a byte that needs care is never missed.
constexpr bool isPlainWord(std::uint64_t word) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const auto hasZeroByte = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    if ((word & highs) != 0) return false;
    if (((word - 0x20 * ones) & ~word & highs) != 0) return false;
    return !hasZeroByte(word ^ ('"' * ones)) && !hasZeroByte(word ^ ('\\' * ones));
}
static_assert(isPlainWord(0x4142434445464748ull) && !isPlainWord(0x4142434445464722ull) &&
              !isPlainWord(0x414243444546475Cull) && !isPlainWord(0x411F434445464748ull) &&
              !isPlainWord(0x41424344454647C3ull));

// Writes text as a JSON string, byte for byte what nlohmann's dump writes, without building a
// JSON value per cell: a packet's hundred thousand rows are mostly such cells. Text that is no
// valid UTF-8 is left to nlohmann, which replaces the bad bytes.
void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t mark = out.size();
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        // Runs of bytes that need nothing are copied whole; eight at a time while they last.
        std::size_t run = i;
        while (run + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + run, 8);
            if (!isPlainWord(word)) break;
            run += 8;
        }
        while (run < text.size()) {
            const auto b = static_cast<unsigned char>(text[run]);
            if (b < 0x20 || b == '"' || b == '\\' || b >= 0x80) break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8Length(text, i);
            if (n == 0) {
                out.resize(mark);
                out += dumpJson(std::string(text));
                return;
            }
            out.append(text.data() + i, n);
            i += n;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
        ++i;
    }
    out += '"';
}

// Writes a finite number with the fewest digits that read back as the same 64 bits, as nlohmann
// does (a whole number keeps a ".0", so it still reads as a real).
void appendJsonNumber(std::string& out, double value) {
    requireFinite(value);
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    assert(ec == std::errc{});
    bool real = false;
    for (const char* c = buffer; c != end; ++c) real = real || *c == '.' || *c == 'e';
    out.append(buffer, end);
    if (!real) out += ".0";
}

// Thrown from the parser callback to stop at the nesting limit before the document grows deeper.
struct TooDeep {};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Packets

namespace {

// A packet's upper bound of bytes, near enough that one allocation holds most packets.
std::size_t packetSizeHint(const Packet& packet) {
    return packet.memoryBytes() + packet.rowCount() * packet.columnCount() * 3 + 256;
}

// Writes a packet at the end of out, so that an answer is written in one buffer.
void appendPacket(std::string& out, const Packet& packet) {
    json fields = json::array();
    for (const Field& f : packet.fields()) {
        json field = {{"name", f.name}, {"type", std::string(kindName(f.kind))}};
        if (f.kind == FieldKind::String || f.size != 0) field["size"] = f.size;
        fields.push_back(std::move(field));
    }
    out += "{\"fields\":";
    out += dumpJson(fields);
    out += ",\"rows\":[";
    const std::size_t columns = packet.columnCount();
    for (std::size_t r = 0; r < packet.rowCount(); ++r) {
        out += r == 0 ? "[" : ",[";
        for (std::size_t c = 0; c < columns; ++c) {
            if (c != 0) out += ',';
            if (packet.isNull(r, c))
                out += "null";
            else if (packet.fields()[c].kind == FieldKind::String)
                appendJsonString(out, packet.text(r, c));
            else
                appendJsonNumber(out, packet.number(r, c));
        }
        out += ']';
    }
    out += "]}";
}

}  // namespace

std::string encodePacket(const Packet& packet) {
    std::string out;
    out.reserve(packetSizeHint(packet));
    appendPacket(out, packet);
    return out;
}

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

[[noreturn]] void decodeFail(const std::string& what) { throw DecodeError(what); }

simdjson::dom::parser& threadParser(const Limits& limits) {
    // One parser per thread keeps its buffers between packets, which halves the cost of a decode.
    thread_local simdjson::dom::parser parser;
    thread_local std::size_t depth = 0;
    const auto wanted = static_cast<std::size_t>(std::max(limits.maxDepth, 1));
    if (depth != wanted) {
        if (parser.allocate(std::max<std::size_t>(parser.capacity(), 1024), wanted) != simdjson::SUCCESS)
            throw std::bad_alloc();
        depth = wanted;
    }
    return parser;
}

element parseDocument(simdjson::dom::parser& parser, std::string_view json, const Limits& limits) {
    if (json.size() > limits.maxBodyBytes) decodeFail("the answer is larger than the limit of " +
                                                      std::to_string(limits.maxBodyBytes) + " bytes");
    // simdjson reads up to SIMDJSON_PADDING bytes past the end. Copying into a padded buffer that
    // the thread keeps (rather than letting the parser allocate a fresh one per document) spares
    // the page faults of a new allocation the size of the packet on every decode.
    thread_local std::unique_ptr<char[]> padded;
    thread_local std::size_t paddedCapacity = 0;
    if (paddedCapacity < json.size() + simdjson::SIMDJSON_PADDING) {
        paddedCapacity = json.size() + simdjson::SIMDJSON_PADDING;
        padded.reset(new char[paddedCapacity]);
    }
    std::memcpy(padded.get(), json.data(), json.size());
    std::memset(padded.get() + json.size(), 0, simdjson::SIMDJSON_PADDING);
    element root;
    const auto error = parser.parse(padded.get(), json.size(), false).get(root);
    if (error == simdjson::DEPTH_ERROR)
        decodeFail("the answer nests deeper than " + std::to_string(limits.maxDepth) + " levels");
    if (error != simdjson::SUCCESS) decodeFail(std::string("the answer is no valid JSON: ") + simdjson::error_message(error));
    return root;
}

double cellNumber(const element& cell, FieldKind kind) {
    double v = 0;
    if (cell.get_double().get(v) != simdjson::SUCCESS) decodeFail("a number cell holds no number");
    if (!std::isfinite(v)) decodeFail("a number cell is not finite");
    if (kind == FieldKind::DateTime && !isSupportedOleDate(v)) decodeFail("a date-time cell is out of range");
    return v;
}

// simdjson counts the elements of an array up to this value; at it, the count is to be made.
constexpr std::size_t kSaturatedCount = 0xFFFFFF;

// Reserves each text column for the rows to come from the lengths in the first rows, with a
// little to spare; a column that outgrows its guess just grows.
void reserveTextFromSample(Packet& packet, const simdjson::dom::array& rowsJson, std::size_t rowCount) {
    constexpr std::size_t kSampleRows = 512;
    const std::size_t columns = packet.columnCount();
    std::vector<std::size_t> bytes(columns, 0);
    std::size_t sampled = 0;
    for (element rowJson : rowsJson) {
        if (sampled == kSampleRows) break;
        simdjson::dom::array row;
        if (rowJson.get_array().get(row) != simdjson::SUCCESS) return;  // refused by the main pass
        std::size_t c = 0;
        for (element cell : row) {
            if (c == columns) break;
            std::string_view text;
            if (cell.get_string().get(text) == simdjson::SUCCESS) bytes[c] += text.size();
            ++c;
        }
        ++sampled;
    }
    if (sampled == 0) return;
    for (std::size_t c = 0; c < columns; ++c) {
        if (packet.fields()[c].kind != FieldKind::String) continue;
        const double perRow = static_cast<double>(bytes[c]) / static_cast<double>(sampled);
        packet.reserveText(c, static_cast<std::size_t>(perRow * static_cast<double>(rowCount) * 1.0625) + 64);
    }
}

Packet packetFromElement(const element& root) {
    simdjson::dom::object obj;
    if (root.get_object().get(obj) != simdjson::SUCCESS) decodeFail("the packet is no JSON object");
    simdjson::dom::array fieldsJson, rowsJson;
    if (obj["fields"].get_array().get(fieldsJson) != simdjson::SUCCESS) decodeFail("the packet has no field list");
    if (obj["rows"].get_array().get(rowsJson) != simdjson::SUCCESS) decodeFail("the packet has no row list");

    std::vector<Field> fields;
    for (element f : fieldsJson) {
        simdjson::dom::object fo;
        std::string_view name, type;
        if (f.get_object().get(fo) != simdjson::SUCCESS) decodeFail("a packet field is no JSON object");
        if (fo["name"].get_string().get(name) != simdjson::SUCCESS) decodeFail("a packet field has no name");
        if (fo["type"].get_string().get(type) != simdjson::SUCCESS) decodeFail("packet field " + std::string(name) + " has no type");
        const auto kind = kindFromName(type);
        if (!kind) decodeFail("packet field " + std::string(name) + " has the unknown type " + std::string(type));
        std::int64_t size = 0;
        if (auto s = fo["size"]; s.error() != simdjson::NO_SUCH_FIELD) {
            if (s.get_int64().get(size) != simdjson::SUCCESS || size < 0 || size > std::numeric_limits<int>::max())
                decodeFail("packet field " + std::string(name) + " has an invalid size");
        }
        for (const Field& other : fields)
            if (other.name == name) decodeFail("the packet names field " + std::string(name) + " twice");
        fields.push_back(Field{std::string(name), *kind, static_cast<int>(size)});
    }

    // One pass over the parsed document fills the columns and checks every cell as it goes; a
    // malformed packet throws and the half-built packet goes with it. Text columns are reserved
    // from the first rows' lengths, so most never regrow, and trimmed at the end when the guess
    // left much room unused: a record set holds its packet for as long as the screen shows it.
    const std::size_t columns = fields.size();
    std::size_t rowCount = rowsJson.size();
    if (rowCount == kSaturatedCount) {
        rowCount = 0;
        for ([[maybe_unused]] element r : rowsJson) ++rowCount;
    }
    Packet packet(std::move(fields));
    const std::vector<Field>& declared = packet.fields();
    reserveTextFromSample(packet, rowsJson, rowCount);
    Packet::Filler fill(packet, rowCount);
    for (element rowJson : rowsJson) {
        simdjson::dom::array row;
        if (rowJson.get_array().get(row) != simdjson::SUCCESS) decodeFail("a packet row is no JSON array");
        const std::size_t width = row.size();
        if (width > columns) decodeFail("a packet row has more cells than fields");
        if (width < columns) decodeFail("a packet row has fewer cells than fields");
        std::size_t c = 0;
        for (element cell : row) {
            const element_type type = cell.type();
            if (type == element_type::NULL_VALUE) {
                fill.null(c);
            } else if (declared[c].kind == FieldKind::String) {
                if (type != element_type::STRING) decodeFail("field " + declared[c].name + " holds a value that is no string");
                fill.text(c, cell.get_string().value_unsafe());
            } else {
                fill.number(c, cellNumber(cell, declared[c].kind));
            }
            ++c;
        }
        fill.endRow();
    }
    fill.finish();
    packet.trimText();
    return packet;
}

}  // namespace

Packet decodePacket(std::string_view json, const Limits& limits) {
    auto& parser = threadParser(limits);
    return packetFromElement(parseDocument(parser, json, limits));
}

// ---------------------------------------------------------------------------------------------
// Client side

std::string encodeRequest(std::int64_t id, std::string_view method, const std::vector<Argument>& params) {
    json p = json::array();
    for (const Argument& a : params) {
        if (a.type != ArgType::String) requireFinite(a.number);
        if (!a.typed) {
            if (a.type == ArgType::String)
                p.push_back(a.text);
            else
                p.push_back(a.number);
            continue;
        }
        json arg = {{"type", std::string(argTypeName(a.type))}};
        if (a.type == ArgType::String)
            arg["value"] = a.text;
        else
            arg["value"] = a.number;
        if (a.byRef) arg["byref"] = true;
        p.push_back(std::move(arg));
    }
    json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", std::string(method)}, {"params", std::move(p)}};
    return dumpJson(request);
}

Response decodeResponse(std::string_view body, std::int64_t expectedId, const Limits& limits) {
    auto& parser = threadParser(limits);
    const element root = parseDocument(parser, body, limits);
    simdjson::dom::object obj;
    if (root.get_object().get(obj) != simdjson::SUCCESS) decodeFail("the answer is no JSON-RPC response");
    std::string_view version;
    if (obj["jsonrpc"].get_string().get(version) != simdjson::SUCCESS || version != "2.0")
        decodeFail("the answer is no JSON-RPC 2.0 response");

    const auto idField = obj["id"];
    const bool idIsNull = !idField.error() && idField.is_null();
    std::int64_t id = 0;
    const bool idMatches = !idField.error() && idField.get_int64().get(id) == simdjson::SUCCESS && id == expectedId;

    if (auto error = obj["error"]; error.error() != simdjson::NO_SUCH_FIELD) {
        // A server that could not read the request answers with a null id.
        if (!idMatches && !idIsNull) decodeFail("the answer belongs to another call");
        simdjson::dom::object eo;
        std::int64_t code = 0;
        std::string_view message;
        if (error.get_object().get(eo) != simdjson::SUCCESS || eo["code"].get_int64().get(code) != simdjson::SUCCESS ||
            eo["message"].get_string().get(message) != simdjson::SUCCESS ||
            code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
            decodeFail("the answer carries a malformed error");
        return RpcError{static_cast<int>(code), std::string(message)};
    }
    if (!idMatches) decodeFail("the answer belongs to another call");
    simdjson::dom::object result;
    std::string_view status;
    if (obj["result"].get_object().get(result) != simdjson::SUCCESS) decodeFail("the answer has neither result nor error");
    if (result["status"].get_string().get(status) != simdjson::SUCCESS) decodeFail("the result has no status");
    if (status == "ok") {
        element packet;
        if (result["packet"].get(packet) != simdjson::SUCCESS) decodeFail("the result has no data packet");
        return OkResult{packetFromElement(packet)};
    }
    if (status == "error") {
        std::string_view message;
        if (result["message"].get_string().get(message) != simdjson::SUCCESS) decodeFail("the failed result has no message");
        return FailedResult{std::string(message)};
    }
    decodeFail("the result has the unknown status " + std::string(status));
}

// ---------------------------------------------------------------------------------------------
// Server side

namespace {

RpcError invalidRequest(std::string message) { return RpcError{rpc::kInvalidRequest, std::move(message)}; }
RpcError invalidParams(std::string message) { return RpcError{rpc::kInvalidParams, std::move(message)}; }

// One positional argument: a bare string or number, or {"type":..., "value":..., "byref":...}.
std::variant<Argument, RpcError> decodeArgument(const json& p, std::size_t position) {
    const std::string where = "argument " + std::to_string(position + 1);
    if (p.is_string()) {
        Argument a = Argument::string(p.get<std::string>());
        a.typed = false;
        return a;
    }
    if (p.is_number()) {
        Argument a = Argument::real(p.get<double>());
        a.typed = false;
        return a;
    }
    if (!p.is_object()) return invalidParams(where + " is neither a value nor a typed argument");
    const auto type = p.find("type");
    const auto value = p.find("value");
    if (type == p.end() || !type->is_string()) return invalidParams(where + " has no type");
    if (value == p.end()) return invalidParams(where + " has no value");
    const auto kind = argTypeFromName(type->get_ref<const std::string&>());
    if (!kind) return invalidParams(where + " has an unknown type");
    bool byRef = false;
    if (const auto flag = p.find("byref"); flag != p.end()) {
        if (!flag->is_boolean()) return invalidParams(where + " has a by-reference flag that is not true or false");
        byRef = flag->get<bool>();
    }
    if (*kind == ArgType::String) {
        if (!value->is_string()) return invalidParams(where + " is declared a string but holds no string");
        return Argument::string(value->get<std::string>(), byRef);
    }
    if (!value->is_number()) return invalidParams(where + " is declared a number but holds no number");
    const double v = value->get<double>();
    if (!std::isfinite(v)) return invalidParams(where + " is not a finite number");
    return *kind == ArgType::Double ? Argument::real(v, byRef) : Argument::dateTime(v, byRef);
}

}  // namespace

std::variant<Request, RpcError> decodeRequest(std::string_view body, std::string& idJson, const Limits& limits) {
    idJson = "null";
    if (body.size() > limits.maxBodyBytes) return invalidRequest("the request is larger than the limit");

    // The callback sees every value of the top object as it completes, so the id is known even
    // when a later member stops the parse (a number out of range in the arguments).
    bool nextValueIsId = false;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) -> bool {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= limits.maxDepth)
            throw TooDeep{};
        if (depth == 1 && event == json::parse_event_t::key) {
            nextValueIsId = parsed.is_string() && parsed.get_ref<const std::string&>() == "id";
        } else if (depth == 1 && event == json::parse_event_t::value && nextValueIsId) {
            if (parsed.is_string() || parsed.is_number() || parsed.is_null()) idJson = dumpJson(parsed);
            nextValueIsId = false;
        }
        return true;
    };
    json doc;
    try {
        doc = json::parse(body, callback);
    } catch (const TooDeep&) {
        return RpcError{rpc::kParseError, "the request nests deeper than " + std::to_string(limits.maxDepth) + " levels"};
    } catch (const json::out_of_range&) {
        return invalidParams("the request holds a number out of range");
    } catch (const json::exception&) {
        idJson = "null";
        return RpcError{rpc::kParseError, "the request is no valid JSON"};
    }

    if (!doc.is_object()) return invalidRequest(doc.is_array() ? "batch requests are not supported"
                                                               : "the request is no JSON-RPC object");
    const auto id = doc.find("id");
    if (id == doc.end()) return invalidRequest("the request has no id (notifications are not supported)");
    if (!id->is_string() && !id->is_number() && !id->is_null()) {
        idJson = "null";
        return invalidRequest("the request id is neither a string nor a number");
    }
    idJson = dumpJson(*id);
    const auto version = doc.find("jsonrpc");
    if (version == doc.end() || *version != "2.0") return invalidRequest("the request is no JSON-RPC 2.0 request");
    const auto method = doc.find("method");
    if (method == doc.end() || !method->is_string()) return invalidRequest("the request names no method");

    Request request;
    request.idJson = idJson;
    request.method = method->get<std::string>();
    if (const auto params = doc.find("params"); params != doc.end()) {
        if (params->is_object()) return invalidParams("arguments are positional only");
        if (!params->is_array()) return invalidRequest("the request's params are no array");
        request.params.reserve(params->size());
        for (std::size_t i = 0; i < params->size(); ++i) {
            auto arg = decodeArgument((*params)[i], i);
            if (auto* error = std::get_if<RpcError>(&arg)) return std::move(*error);
            request.params.push_back(std::move(std::get<Argument>(arg)));
        }
    }
    return request;
}

std::string encodeOk(std::string_view idJson, const Packet& packet) {
    std::string out;
    out.reserve(packetSizeHint(packet) + idJson.size() + 64);
    out += R"({"jsonrpc":"2.0","id":)";
    out += idJson;
    out += R"(,"result":{"status":"ok","packet":)";
    appendPacket(out, packet);
    out += "}}";
    return out;
}

std::string encodeFailed(std::string_view idJson, std::string_view message) {
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out += idJson;
    out += R"(,"result":{"status":"error","message":)";
    out += dumpJson(std::string(message));
    out += "}}";
    return out;
}

std::string encodeError(std::string_view idJson, const RpcError& error) {
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out += idJson;
    out += R"(,"error":{"code":)";
    out += std::to_string(error.code);
    out += R"(,"message":)";
    out += dumpJson(error.message);
    out += "}}";
    return out;
}

}  // namespace vor::wire
