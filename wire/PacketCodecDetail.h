// The packet codec's pieces that the envelopes in Rpc.cpp build on: a packet written into an
// answer's buffer, and a packet read from within a parsed answer. Internal to wire/.
#pragma once

#include "PacketCodec.h"

#include <simdjson.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vor::wire::detail {

// A packet's upper bound of bytes, near enough that one allocation holds most packets.
[[nodiscard]] std::size_t packetSizeHint(const Packet& packet);
// Writes a packet at the end of out, so that an answer is written in one buffer.
void appendPacket(std::string& out, const Packet& packet);

[[noreturn]] void decodeFail(const std::string& what);
// Parses json with this thread's parser; the element lives until the thread's next parse. Reads
// json in place when capacity (bytes readable from json.data()) leaves simdjson's padding.
// Throws DecodeError for a body over the limit, nesting over the limit or invalid JSON.
[[nodiscard]] simdjson::dom::element parseDocument(std::string_view json, const Limits& limits,
                                                   std::size_t capacity);
// The packet held by element root; throws DecodeError for a malformed one.
[[nodiscard]] Packet packetFromElement(const simdjson::dom::element& root);

}  // namespace vor::wire::detail
