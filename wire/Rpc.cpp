#include "Rpc.h"

#include "JsonWriter.h"
#include "PacketCodecDetail.h"

#include <cmath>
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

// Thrown from the parser callback to stop at the nesting limit before the document grows deeper.
struct TooDeep {};

using detail::decodeFail;
using detail::dumpJson;
using detail::requireFinite;
using simdjson::dom::element;

}  // namespace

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

Response decodeResponse(std::string_view body, std::int64_t expectedId, const Limits& limits, std::size_t capacity) {
    const element root = detail::parseDocument(body, limits, capacity);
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
        std::string_view kind;
        if (simdjson::dom::object data; eo["data"].get_object().get(data) == simdjson::SUCCESS)
            if (data["kind"].get_string().get(kind) != simdjson::SUCCESS) kind = {};
        return RpcError{static_cast<int>(code), std::string(message), std::string(kind)};
    }
    if (!idMatches) decodeFail("the answer belongs to another call");
    simdjson::dom::object result;
    std::string_view status;
    if (obj["result"].get_object().get(result) != simdjson::SUCCESS) decodeFail("the answer has neither result nor error");
    if (result["status"].get_string().get(status) != simdjson::SUCCESS) decodeFail("the result has no status");
    if (status == "ok") {
        element packet;
        if (result["packet"].get(packet) != simdjson::SUCCESS) decodeFail("the result has no data packet");
        return OkResult{detail::packetFromElement(packet)};
    }
    if (status == "error") {
        std::string_view message;
        if (result["message"].get_string().get(message) != simdjson::SUCCESS) decodeFail("the failed result has no message");
        std::string_view kind;
        // A kind that is not text is no kind this client knows: the message stands alone.
        if (result["kind"].get_string().get(kind) != simdjson::SUCCESS) kind = {};
        return FailedResult{std::string(message), std::string(kind)};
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

// Requests up to this size may be read the quick way; larger ones (rare: selections of thousands
// of codes) are read fully, so the parser that a thread keeps stays small.
constexpr std::size_t kPlainRequestBytes = 16u << 10;

// The JSON text of an id as the full reading writes it, for the kinds of id the quick reading
// takes; nullopt for any other.
std::optional<std::string> plainId(const element& id) {
    std::int64_t i = 0;
    std::uint64_t u = 0;
    std::string_view text;
    if (id.is_null()) return std::string("null");
    if (id.get_int64().get(i) == simdjson::SUCCESS) return std::to_string(i);
    if (id.get_uint64().get(u) == simdjson::SUCCESS) return std::to_string(u);
    if (id.get_string().get(text) == simdjson::SUCCESS) return "\"" + std::string(text) + "\"";
    return std::nullopt;  // a fraction or an exponent: written back the way only the full reading knows
}

// A typed argument {"type":..., "value":..., "byref":...} of the plain shape; nullopt otherwise.
std::optional<Argument> plainTypedArgument(const simdjson::dom::object& object) {
    std::optional<ArgType> kind;
    std::optional<element> value;
    std::optional<bool> byRef;
    for (const auto field : object) {
        if (field.value.is_array() || field.value.is_object()) return std::nullopt;
        if (field.key == "type") {
            std::string_view name;
            if (kind || field.value.get_string().get(name) != simdjson::SUCCESS) return std::nullopt;
            kind = argTypeFromName(name);
            if (!kind) return std::nullopt;
        } else if (field.key == "value") {
            if (value) return std::nullopt;
            value = field.value;
        } else if (field.key == "byref") {
            bool flag = false;
            if (byRef || field.value.get_bool().get(flag) != simdjson::SUCCESS) return std::nullopt;
            byRef = flag;
        }
    }
    if (!kind || !value) return std::nullopt;
    if (*kind == ArgType::String) {
        std::string_view text;
        if (value->get_string().get(text) != simdjson::SUCCESS) return std::nullopt;
        return Argument::string(std::string(text), byRef.value_or(false));
    }
    double number = 0;
    if (!value->is_number() || value->get_double().get(number) != simdjson::SUCCESS) return std::nullopt;
    return *kind == ArgType::Double ? Argument::real(number, byRef.value_or(false))
                                    : Argument::dateTime(number, byRef.value_or(false));
}

// The request read with simdjson, when it has the plain shape that a client's call has: ASCII
// without escapes, each member once, the id an integer, a text or null, and nothing nested but
// the arguments. nullopt for anything else, bad or merely unusual, which the full reading then
// decides on: the two readings agree on every request this one takes, and every refusal is the
// full reading's.
std::optional<Request> decodePlainRequest(std::string_view body, const Limits& limits) {
    if (body.size() > kPlainRequestBytes) return std::nullopt;
    for (const char c : body)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\') return std::nullopt;
    element root;
    try {
        root = detail::parseDocument(body, limits, 0);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    simdjson::dom::object top;
    if (root.get_object().get(top) != simdjson::SUCCESS) return std::nullopt;
    Request request;
    bool haveId = false, haveVersion = false, haveMethod = false;
    std::optional<simdjson::dom::array> params;
    for (const auto field : top) {
        if (field.key == "id") {
            auto id = plainId(field.value);
            if (haveId || !id) return std::nullopt;
            request.idJson = std::move(*id);
            haveId = true;
        } else if (field.key == "jsonrpc") {
            std::string_view version;
            if (haveVersion || field.value.get_string().get(version) != simdjson::SUCCESS || version != "2.0")
                return std::nullopt;
            haveVersion = true;
        } else if (field.key == "method") {
            std::string_view method;
            if (haveMethod || field.value.get_string().get(method) != simdjson::SUCCESS) return std::nullopt;
            request.method = std::string(method);
            haveMethod = true;
        } else if (field.key == "params") {
            simdjson::dom::array list;
            if (params || field.value.get_array().get(list) != simdjson::SUCCESS) return std::nullopt;
            params = list;
        } else if (field.value.is_array() || field.value.is_object()) {
            return std::nullopt;  // nested where nothing is read: its depth is the full reading's to judge
        }
    }
    if (!haveId || !haveVersion || !haveMethod) return std::nullopt;
    int depth = 1;
    if (params) {
        depth = 2;
        request.params.reserve(params->size());
        for (const element p : *params) {
            std::string_view text;
            double number = 0;
            simdjson::dom::object typed;
            if (p.get_string().get(text) == simdjson::SUCCESS) {
                request.params.push_back(Argument::string(std::string(text)));
                request.params.back().typed = false;
            } else if (p.is_number() && p.get_double().get(number) == simdjson::SUCCESS) {
                request.params.push_back(Argument::real(number));
                request.params.back().typed = false;
            } else if (p.get_object().get(typed) == simdjson::SUCCESS) {
                depth = 3;
                auto argument = plainTypedArgument(typed);
                if (!argument) return std::nullopt;
                request.params.push_back(std::move(*argument));
            } else {
                return std::nullopt;
            }
        }
    }
    if (depth > limits.maxDepth) return std::nullopt;
    return request;
}

}  // namespace

std::variant<Request, RpcError> decodeRequest(std::string_view body, std::string& idJson, const Limits& limits) {
    idJson = "null";
    if (body.size() > limits.maxBodyBytes) return invalidRequest("the request is larger than the limit");
    if (auto plain = decodePlainRequest(body, limits)) {
        idJson = plain->idJson;
        return std::move(*plain);
    }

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
    out.reserve(detail::packetSizeHint(packet) + idJson.size() + 64);
    out += R"({"jsonrpc":"2.0","id":)";
    out += idJson;
    out += R"(,"result":{"status":"ok","packet":)";
    detail::appendPacket(out, packet);
    out += "}}";
    return out;
}

std::string encodeFailed(std::string_view idJson, std::string_view message, std::string_view kind) {
    std::string out = R"({"jsonrpc":"2.0","id":)";
    out += idJson;
    out += R"(,"result":{"status":"error","message":)";
    out += dumpJson(std::string(message));
    if (!kind.empty()) {
        out += R"(,"kind":)";
        out += dumpJson(std::string(kind));
    }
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
    if (!error.kind.empty()) {
        out += R"(,"data":{"kind":)";
        out += dumpJson(error.kind);
        out += '}';
    }
    out += "}}";
    return out;
}

}  // namespace vor::wire
