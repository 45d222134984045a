// A code list: the text in which the pick list returns the codes a user chose, and which the
// application server parses. Each code is enclosed in single quotes, a quote inside a code is
// doubled, and codes are separated by commas: 'A01','it''s','x, y'. Blanks around the commas
// are allowed; blanks inside the quotes belong to the code. The empty text is the empty list,
// and the single letter T means "all" (it is no list and is handled by callers before parsing).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::wire {

[[nodiscard]] std::string formatCodeList(const std::vector<std::string>& codes);
// The codes of a list, or nullopt when the text is no code list.
[[nodiscard]] std::optional<std::vector<std::string>> parseCodeList(std::string_view text);

}  // namespace vor::wire
