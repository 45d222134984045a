// How the wire writes JSON text: one place, so that a packet's cells, written by hand for speed,
// and the envelopes, written by nlohmann, come out byte for byte alike. Internal to wire/.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vor::wire::detail {

// value as compact JSON; invalid UTF-8 in a text is written as U+FFFD rather than failing.
[[nodiscard]] std::string dumpJson(const nlohmann::json& value);
// Throws std::invalid_argument for NaN or an infinity, which JSON cannot carry.
void requireFinite(double value);
// Appends text as a JSON string, exactly as dumpJson would write it.
void appendJsonString(std::string& out, std::string_view text);
// Appends a finite number with the fewest digits that read back as the same 64 bits, as
// dumpJson would; throws std::invalid_argument for one that is not finite.
void appendJsonNumber(std::string& out, double value);

}  // namespace vor::wire::detail
