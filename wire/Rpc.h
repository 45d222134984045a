// The JSON-RPC 2.0 envelope of the server link: typed positional arguments, the result value
// (a data packet or a failed result) and errors. The format is documented in docs/wire.md; the
// packet inside a result is PacketCodec.h's.
#pragma once

#include "PacketCodec.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vor::wire {

enum class ArgType : std::uint8_t { String, Double, DateTime };

// The wire name of an argument type ("string", "double", "datetime").
[[nodiscard]] std::string_view argTypeName(ArgType type) noexcept;
// The type named by a wire name; nullopt for any other text.
[[nodiscard]] std::optional<ArgType> argTypeFromName(std::string_view name) noexcept;

// One positional argument as it travels: its kind, its value and whether the caller passed it
// by reference. A bare JSON string or number arrives with typed == false.
struct Argument {
    ArgType type = ArgType::String;
    std::string text;    // String
    double number = 0;   // Double, DateTime
    bool byRef = false;
    bool typed = true;   // false when the request gave a bare value (plain JSON-RPC clients)
    static Argument string(std::string value, bool byRef = false);
    static Argument real(double value, bool byRef = false);
    static Argument dateTime(double value, bool byRef = false);
};

// JSON-RPC error codes; -32000 to -32099 are ours.
namespace rpc {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
}  // namespace rpc

// Why a call was not served, in words a program can rely on: a failed result (and the error
// body of a refusal) may name one beside its message, so that a client puts the failure in its
// user's words whatever the server wrote. A failure without one carries a message written for
// the user, which a client shows as it stands. Clients that do not know a kind ignore it.
namespace failure {
inline constexpr std::string_view kTimeout = "timeout";          // the call's deadline passed; it was cancelled
inline constexpr std::string_view kBusy = "busy";                // the database was too busy to take the call
inline constexpr std::string_view kStopping = "stopping";        // the server is stopping
inline constexpr std::string_view kClientGone = "client-gone";   // the client closed its connection
inline constexpr std::string_view kUnavailable = "unavailable";  // the server cannot reach its database
inline constexpr std::string_view kDatabase = "database";        // the database failed the statement
inline constexpr std::string_view kArguments = "arguments";      // an argument the server cannot use
inline constexpr std::string_view kStatement = "statement";      // a lookup statement the server does not run
inline constexpr std::string_view kInternal = "internal";        // a fault the server does not name
}  // namespace failure

struct RpcError {
    int code = rpc::kInternalError;
    std::string message;
    std::string kind;  // one of failure::, travelling as the error's "data":{"kind":...}; empty for none
};

// A decoded request. id is kept as its JSON text ("7", "\"abc\"", "null") to echo it unchanged.
struct Request {
    std::string idJson = "null";
    std::string method;
    std::vector<Argument> params;
};

// The result of a call that the server answered: ok with a packet, or a failed result.
struct OkResult { Packet packet; };
struct FailedResult {
    std::string message;
    std::string kind;  // one of failure::; empty when message is written for the user
};
using Response = std::variant<OkResult, FailedResult, RpcError>;

// Client side.
// The request body for a call; throws std::invalid_argument for a non-finite number.
[[nodiscard]] std::string encodeRequest(std::int64_t id, std::string_view method,
                                        const std::vector<Argument>& params);
// Decodes a response body (the packet with simdjson). A body that is no valid response, nests
// deeper than the limit, or whose packet is malformed throws DecodeError; so does an id other
// than expectedId. With capacity as decodePacket takes it, the body is read where it lies.
[[nodiscard]] Response decodeResponse(std::string_view body, std::int64_t expectedId,
                                      const Limits& limits = {}, std::size_t capacity = 0);

// Server side.
// Decodes a request body: the request, or the RpcError to answer with (-32700 for malformed
// JSON or nesting over the limit, -32600 for JSON that is not a JSON-RPC 2.0 request, -32602
// for a malformed argument or a non-finite number). The id of a request that could be read is
// put into idJson even when an error is returned.
[[nodiscard]] std::variant<Request, RpcError> decodeRequest(std::string_view body, std::string& idJson,
                                                            const Limits& limits = {});
[[nodiscard]] std::string encodeOk(std::string_view idJson, const Packet& packet);
// A failed result; kind (failure::) is written only when given.
[[nodiscard]] std::string encodeFailed(std::string_view idJson, std::string_view message, std::string_view kind = {});
[[nodiscard]] std::string encodeError(std::string_view idJson, const RpcError& error);

}  // namespace vor::wire
