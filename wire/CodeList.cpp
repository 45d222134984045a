/*
 * Writes and reads quoted code lists. The parser is one left-to-right scan whose position i is
 * shared with skipBlanks, and it gives up at the first character that does not fit.
 */
#include "CodeList.h"

namespace vor::wire {

std::string formatCodeList(const std::vector<std::string>& codes) {
    std::string out;
    for (const std::string& code : codes) {
        // Even an empty code leaves two quotes in out, so this holds from the second code on.
        if (!out.empty()) out += ',';
        out += '\'';
        for (char ch : code) {
            if (ch == '\'') out += '\'';
            out += ch;
        }
        out += '\'';
    }
    return out;
}

std::optional<std::vector<std::string>> parseCodeList(std::string_view text) {
    std::vector<std::string> codes;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipBlanks();
    // Blank text is an empty list, not an error.
    if (i == text.size()) return codes;
    for (;;) {
        if (text[i] != '\'') return std::nullopt;
        ++i;
        std::string code;
        for (;;) {
            if (i == text.size()) return std::nullopt;  // unterminated quote
            if (text[i] == '\'') {
                // Two quotes in a row stand for one inside the code; a single one closes it, so
                // 'it''s' reads as it's.
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    code += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            code += text[i++];
        }
        codes.push_back(std::move(code));
        skipBlanks();
        if (i == text.size()) return codes;
        if (text[i] != ',') return std::nullopt;
        ++i;
        skipBlanks();
        if (i == text.size()) return std::nullopt;  // a comma with no code after it
    }
}

}  // namespace vor::wire
