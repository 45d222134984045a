#include "JsonWriter.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vor::wire::detail {

using nlohmann::json;

namespace {

// Invalid UTF-8 in a text from the database must not fail a whole call: it is written as U+FFFD.
constexpr auto kUtf8Policy = json::error_handler_t::replace;

}  // namespace

std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, kUtf8Policy); }

void requireFinite(double value) {
    // nlohmann would write NaN and infinities as null, which a reader takes for a missing value.
    if (!std::isfinite(value)) throw std::invalid_argument("a number that is not finite cannot be sent");
}

namespace {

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

}  // namespace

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

}  // namespace vor::wire::detail
