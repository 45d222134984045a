// A CSV file as the administrator's commands read it (RFC 4180), checked to be UTF-8 text, with
// the line of every record for the messages that name it.
#pragma once

#include "appserver/db/Import.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vor::db {

// The position of the first byte that is not part of a well-formed UTF-8 sequence, or npos.
inline std::size_t firstInvalidUtf8(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || (length == 2 && c < 0xC2) || i + length > s.size()) return i;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i;
        if (length == 3) {
            const auto c1 = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return i;  // overlong, surrogates
        } else if (length == 4) {
            const auto c1 = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xF0 && c1 < 0x90) || c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// One CSV file, read whole, handed out record by record (RFC 4180: commas, double quotes,
// doubled quotes inside quotes, line breaks inside quotes; LF or CRLF line ends).
class CsvFile {
public:
    // Reads the whole file; throws ImportError ("NAME: cannot be read", "NAME:LINE: not UTF-8 text").
    explicit CsvFile(std::filesystem::path path) : m_path(std::move(path)), m_name(m_path.filename().string()) {
        std::ifstream in(m_path, std::ios::binary);
        if (!in) throw ImportError(m_name + ": cannot be read");
        m_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (m_text.rfind("\xEF\xBB\xBF", 0) == 0) m_pos = 3;
        if (const auto bad = firstInvalidUtf8(m_text); bad != std::string::npos)
            throw ImportError(m_name + ":" + std::to_string(1 + std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(bad), '\n')) +
                              ": not UTF-8 text");
    }

    [[nodiscard]] const std::string& name() const noexcept { return m_name; }
    // The line on which the record last read begins.
    [[nodiscard]] std::size_t line() const noexcept { return m_recordLine; }

    [[noreturn]] void fail(const std::string& reason) const {
        throw ImportError(m_name + ":" + std::to_string(m_recordLine) + ": " + reason);
    }

    // The next record that is not a blank line; false at the end.
    bool next(std::vector<std::string>& fields) {
        for (;;) {
            if (m_pos >= m_text.size()) return false;
            m_recordLine = m_line;
            if (m_text[m_pos] == '\n' || (m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n')) {
                m_pos += m_text[m_pos] == '\r' ? 2 : 1;
                ++m_line;
                continue;
            }
            break;
        }
        fields.clear();
        std::string field;
        for (;;) {
            field.clear();
            if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                ++m_pos;
                for (;;) {
                    if (m_pos >= m_text.size()) fail("a quoted value is not closed");
                    const char c = m_text[m_pos++];
                    if (c == '"') {
                        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                            field += '"';
                            ++m_pos;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++m_line;
                    field += c;
                }
                if (m_pos < m_text.size() && m_text[m_pos] != ',' && m_text[m_pos] != '\n' && m_text[m_pos] != '\r')
                    fail("text after a closing quote");
            } else {
                while (m_pos < m_text.size() && m_text[m_pos] != ',' && m_text[m_pos] != '\n' && m_text[m_pos] != '\r') {
                    if (m_text[m_pos] == '"') fail("a quote inside an unquoted value (quote the whole value)");
                    field += m_text[m_pos++];
                }
            }
            fields.push_back(field);
            if (m_pos >= m_text.size()) return true;
            const char c = m_text[m_pos++];
            if (c == ',') continue;
            if (c == '\r') {
                if (m_pos < m_text.size() && m_text[m_pos] == '\n') ++m_pos;
                else fail("a carriage return outside quotes");
            }
            ++m_line;
            return true;
        }
    }

private:
    std::filesystem::path m_path;
    std::string m_name;
    std::string m_text;
    std::size_t m_pos = 0;
    std::size_t m_line = 1;
    std::size_t m_recordLine = 1;
};

}  // namespace vor::db
