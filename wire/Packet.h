// A data packet: the whole result of one remote call, as a field list and its rows.
//
// Stored by column (one byte buffer and end offsets per text column, one array of doubles per
// number column, a null flag per cell) so that a record set of a hundred thousand rows costs
// about what its packet costs on the wire. Free of Qt: the application server and the client
// framework both use it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vor::wire {

// The kind of a packet field as it travels: "string", "datetime" or "double" on the wire.
enum class FieldKind : std::uint8_t { String, DateTime, Double };

// The wire name of a kind ("string", "datetime", "double").
[[nodiscard]] std::string_view kindName(FieldKind kind) noexcept;
// The kind named by a wire name; nullopt for any other text.
[[nodiscard]] std::optional<FieldKind> kindFromName(std::string_view name) noexcept;

struct Field {
    std::string name;
    FieldKind kind = FieldKind::String;
    int size = 0;  // maximum length in characters for strings; 0 where it does not apply
};

class Packet {
public:
    Packet() = default;
    // A packet with these fields and no rows yet. Field names are matched case-sensitively.
    explicit Packet(std::vector<Field> fields);

    [[nodiscard]] const std::vector<Field>& fields() const noexcept { return m_fields; }
    [[nodiscard]] std::size_t columnCount() const noexcept { return m_fields.size(); }
    [[nodiscard]] std::size_t rowCount() const noexcept { return m_rows; }
    // Index of the field called name, or -1 when the packet has no such field.
    [[nodiscard]] int fieldIndex(std::string_view name) const noexcept;

    [[nodiscard]] bool isNull(std::size_t row, std::size_t col) const;
    // Text of a String cell; empty for a null cell. Asserts that the column is a String column.
    [[nodiscard]] std::string_view text(std::size_t row, std::size_t col) const;
    // Value of a DateTime or Double cell; 0 for a null cell. Asserts the column's kind.
    [[nodiscard]] double number(std::size_t row, std::size_t col) const;

    // Building: append the cells of a row column by column, left to right, then call endRow().
    // Each append asserts that it matches the next column's kind.
    void appendText(std::string_view value);
    void appendNumber(double value);
    void appendNull();
    // Closes the row under construction; asserts that every column received a cell.
    void endRow();
    // Reserves room for rows in every column (a hint; never required).
    void reserveRows(std::size_t rows);
    // Reserves room for bytes of text in String column col (a hint; never required).
    void reserveText(std::size_t col, std::size_t bytes);
    // Gives back text room that a reservation left largely unused.
    void trimText();

    // Fills a packet that has no rows yet with a number of rows known beforehand, at less cost per
    // cell than the appends: each column is sized once and cells are written in place. Every
    // cell of a row must be written, in any order of columns, before endRow(); the packet holds
    // the rows once finish() is called after the last of them.
    class Filler {
    public:
        Filler(Packet& packet, std::size_t rows);
        void text(std::size_t col, std::string_view value) {
            Column& c = m_packet.m_columns[col];
            if (c.chars.size() + value.size() > UINT32_MAX) textOverflow();
            c.chars.append(value);
            c.ends[m_row] = static_cast<std::uint32_t>(c.chars.size());
        }
        void number(std::size_t col, double value) { m_packet.m_columns[col].numbers[m_row] = value; }
        void null(std::size_t col) {
            Column& c = m_packet.m_columns[col];
            if (m_packet.m_fields[col].kind == FieldKind::String) c.ends[m_row] = static_cast<std::uint32_t>(c.chars.size());
            c.nulls[m_row] = true;
        }
        void endRow() { ++m_row; }
        void finish();

    private:
        Packet& m_packet;
        std::size_t m_rows;
        std::size_t m_row = 0;
    };

    // Bytes held by the cells, for memory accounting in benchmarks.
    [[nodiscard]] std::size_t memoryBytes() const noexcept;

    friend bool operator==(const Packet& a, const Packet& b);

private:
    [[noreturn]] static void textOverflow();

    struct Column {
        std::string chars;                 // String: all texts back to back
        std::vector<std::uint32_t> ends;   // String: end offset of each row's text in chars
        std::vector<double> numbers;       // DateTime, Double
        std::vector<bool> nulls;
    };
    std::vector<Field> m_fields;
    std::vector<Column> m_columns;
    std::size_t m_rows = 0;
    std::size_t m_nextColumn = 0;  // column that the next append fills
};

bool operator==(const Field& a, const Field& b);

// The cell accessors and the appends are inline: encoders and decoders call them once per cell,
// millions of times per packet.

inline bool Packet::isNull(std::size_t row, std::size_t col) const {
    assert(col < m_columns.size() && row < m_rows);
    return m_columns[col].nulls[row];
}

inline std::string_view Packet::text(std::size_t row, std::size_t col) const {
    assert(col < m_columns.size() && row < m_rows);
    assert(m_fields[col].kind == FieldKind::String);
    const Column& c = m_columns[col];
    const std::uint32_t begin = row == 0 ? 0 : c.ends[row - 1];
    return std::string_view(c.chars.data() + begin, c.ends[row] - begin);
}

inline double Packet::number(std::size_t row, std::size_t col) const {
    assert(col < m_columns.size() && row < m_rows);
    assert(m_fields[col].kind != FieldKind::String);
    return m_columns[col].numbers[row];
}

inline void Packet::appendText(std::string_view value) {
    assert(m_nextColumn < m_columns.size());
    assert(m_fields[m_nextColumn].kind == FieldKind::String);
    Column& c = m_columns[m_nextColumn++];
    if (c.chars.size() + value.size() > UINT32_MAX) textOverflow();
    c.chars.append(value);
    c.ends.push_back(static_cast<std::uint32_t>(c.chars.size()));
    c.nulls.push_back(false);
}

inline void Packet::appendNumber(double value) {
    assert(m_nextColumn < m_columns.size());
    assert(m_fields[m_nextColumn].kind != FieldKind::String);
    Column& c = m_columns[m_nextColumn++];
    c.numbers.push_back(value);
    c.nulls.push_back(false);
}

inline void Packet::appendNull() {
    assert(m_nextColumn < m_columns.size());
    Column& c = m_columns[m_nextColumn];
    if (m_fields[m_nextColumn].kind == FieldKind::String)
        c.ends.push_back(static_cast<std::uint32_t>(c.chars.size()));
    else
        c.numbers.push_back(0.0);
    c.nulls.push_back(true);
    ++m_nextColumn;
}

inline void Packet::endRow() {
    assert(m_nextColumn == m_columns.size());
    m_nextColumn = 0;
    ++m_rows;
}

}  // namespace vor::wire
