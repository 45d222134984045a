#include "Packet.h"

#include <stdexcept>

namespace vor::wire {

std::string_view kindName(FieldKind kind) noexcept {
    switch (kind) {
        case FieldKind::String: return "string";
        case FieldKind::DateTime: return "datetime";
        case FieldKind::Double: return "double";
    }
    return "string";
}

std::optional<FieldKind> kindFromName(std::string_view name) noexcept {
    if (name == "string") return FieldKind::String;
    if (name == "datetime") return FieldKind::DateTime;
    if (name == "double") return FieldKind::Double;
    return std::nullopt;
}

bool operator==(const Field& a, const Field& b) {
    return a.name == b.name && a.kind == b.kind && a.size == b.size;
}

Packet::Packet(std::vector<Field> fields) : m_fields(std::move(fields)), m_columns(m_fields.size()) {}

int Packet::fieldIndex(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name) return static_cast<int>(i);
    return -1;
}

void Packet::textOverflow() { throw std::length_error("data packet column exceeds 4 GiB of text"); }

void Packet::reserveRows(std::size_t rows) {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_fields[i].kind == FieldKind::String)
            m_columns[i].ends.reserve(rows);
        else
            m_columns[i].numbers.reserve(rows);
        m_columns[i].nulls.reserve(rows);
    }
}

void Packet::reserveText(std::size_t col, std::size_t bytes) {
    assert(col < m_columns.size() && m_fields[col].kind == FieldKind::String);
    m_columns[col].chars.reserve(bytes);
}

Packet::Filler::Filler(Packet& packet, std::size_t rows) : m_packet(packet), m_rows(rows) {
    assert(packet.m_rows == 0 && packet.m_nextColumn == 0);
    for (std::size_t i = 0; i < packet.m_columns.size(); ++i) {
        Column& c = packet.m_columns[i];
        if (packet.m_fields[i].kind == FieldKind::String)
            c.ends.assign(rows, 0);
        else
            c.numbers.assign(rows, 0.0);
        c.nulls.assign(rows, false);
    }
}

void Packet::Filler::finish() {
    assert(m_row == m_rows);
    m_packet.m_rows = m_rows;
}

void Packet::trimText() {
    for (Column& c : m_columns)
        if (c.chars.capacity() > c.chars.size() + c.chars.size() / 8 + 4096) c.chars.shrink_to_fit();
}

std::size_t Packet::memoryBytes() const noexcept {
    std::size_t total = sizeof(*this);
    for (const Column& c : m_columns)
        total += sizeof(Column) + c.chars.capacity() + c.ends.capacity() * sizeof(std::uint32_t) +
                 c.numbers.capacity() * sizeof(double) + c.nulls.capacity() / 8;
    for (const Field& f : m_fields) total += sizeof(Field) + f.name.capacity();
    return total;
}

bool operator==(const Packet& a, const Packet& b) {
    if (a.m_fields != b.m_fields || a.m_rows != b.m_rows) return false;
    for (std::size_t col = 0; col < a.m_fields.size(); ++col)
        for (std::size_t row = 0; row < a.m_rows; ++row) {
            if (a.isNull(row, col) != b.isNull(row, col)) return false;
            if (a.isNull(row, col)) continue;
            if (a.m_fields[col].kind == FieldKind::String ? a.text(row, col) != b.text(row, col)
                                                          : a.number(row, col) != b.number(row, col))
                return false;
        }
    return true;
}

}  // namespace vor::wire
