// A data packet as JSON text, both ways: the writer for the server's answers and the reader
// (simdjson) for the client's. The envelopes in Rpc.h carry a packet in their result; tests and
// benchmarks use the codec alone.
#pragma once

#include "Packet.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vor::wire {

// Limits that both ends enforce while decoding.
struct Limits {
    std::size_t maxBodyBytes = 64u << 20;  // request or response body
    int maxDepth = 64;                     // JSON nesting of arrays and objects
};

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The packet as JSON text; throws std::invalid_argument for a number cell that is not finite.
[[nodiscard]] std::string encodePacket(const Packet& packet);
// Throws DecodeError for a malformed packet: unknown kind, a row of the wrong width, a cell of
// the wrong JSON type, a non-finite or out-of-range number. When capacity, the bytes readable
// from json.data(), leaves kReadPadding after the text (a std::string's capacity() may), the
// text is read where it lies instead of from a copy.
[[nodiscard]] Packet decodePacket(std::string_view json, const Limits& limits = {}, std::size_t capacity = 0);

// The bytes the reader may look at past the end of a text it reads in place.
inline constexpr std::size_t kReadPadding = 64;

// Gives this thread's read buffers back to the system when a large answer left them large (a
// few megabytes are kept); returns whether it did. The next large answer allocates them again.
bool releaseReadBuffers() noexcept;

}  // namespace vor::wire
