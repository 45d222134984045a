// libFuzzer target: the client's reading of an answer and of a data packet.
#include "wire/Rpc.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    try {
        (void)vor::wire::decodeResponse(body, 1);
    } catch (const vor::wire::DecodeError&) {
    }
    try {
        const vor::wire::Packet packet = vor::wire::decodePacket(body);
        // A packet that was accepted is written and read back unchanged.
        if (!(vor::wire::decodePacket(vor::wire::encodePacket(packet)) == packet)) std::abort();
    } catch (const vor::wire::DecodeError&) {
    }
    return 0;
}
