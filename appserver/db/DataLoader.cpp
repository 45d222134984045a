/*
 * Turns typed rows into arrays of cells and checks them against the table's layout before a
 * backend sees them. Each typed add lists its cells in the table's column order and passes them to
 * checkedPut, which throws on the first bad cell or hands the whole row to the backend's put. Text
 * cells are views into the caller's row, so nothing is copied on the way and the cells are good
 * only while that add runs.
 */
#include "appserver/db/DataLoader.h"

#include "wire/DateTime.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace vor::db {
namespace {
Cell text(std::string_view s) { return {Cell::Kind::Text, s, 0, 0}; }
Cell text(const std::string& s) { return text(std::string_view(s)); }
Cell text(const char* s) { return text(std::string_view(s)); }
// An absent optional becomes a Null cell, but one holding an empty string stays a Text cell;
// checkedPut accepts either in a nullable column.
Cell text(const std::optional<std::string>& s) { return s ? text(std::string_view(*s)) : Cell{}; }
Cell integer(std::int64_t v) { return {Cell::Kind::Integer, {}, v, 0}; }
Cell integer(const std::optional<std::int64_t>& v) { return v ? integer(*v) : Cell{}; }
Cell date(double v) { return {Cell::Kind::Date, {}, 0, v}; }
Cell date(const std::optional<double>& v) { return v ? date(*v) : Cell{}; }

// Counts characters, not bytes: the declared sizes are characters and names carry accents.
std::size_t utf8Length(std::string_view s) noexcept {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "São" is four bytes but
    // adds up to 3.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

Cell::Kind expectedKind(ColumnKind k) {
    switch (k) {
        case ColumnKind::Text: return Cell::Kind::Text;
        case ColumnKind::Integer: return Cell::Kind::Integer;
        case ColumnKind::Date: return Cell::Kind::Date;
    }
    // Null matches no cell that gets as far as the kind check, so a column kind outside the
    // enumeration ends in the logic_error there.
    return Cell::Kind::Null;
}

// Dates far beyond any plan would overflow the conversions; the year 9999 is the client's end.
const double kLastDate = static_cast<double>(wire::daysFromCivil(9999, 12, 31)) + 1.0;
}  // namespace

// A wrong cell count or kind is a mistake in the calling code and throws logic_error; bad data
// throws invalid_argument. Either way put is not called, so the backend gets no part of a refused
// row. The span is mutable because dates are rounded in place.
void DataLoader::checkedPut(Table table, std::span<Cell> cells) {
    const TableLayout& layout = tableLayout(table);
    if (cells.size() != layout.columns.size()) throw std::logic_error("row does not match its table");
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const ColumnLayout& col = layout.columns[i];
        Cell& cell = cells[i];
        const auto where = [&] { return std::string(layout.name) + "." + std::string(col.name); };
        // Null has to be settled before the kind check, since no column kind expects it.
        if (cell.kind == Cell::Kind::Null) {
            if (!col.nullable) throw std::invalid_argument("missing value for " + where());
            continue;
        }
        if (cell.kind != expectedKind(col.kind)) throw std::logic_error("wrong kind of value for " + where());
        if (col.kind == ColumnKind::Text) {
            // A required column refuses empty text as well as Null.
            if (cell.text.empty() && !col.nullable) throw std::invalid_argument("empty value for " + where());
            if (utf8Length(cell.text) > static_cast<std::size_t>(col.size))
                throw std::invalid_argument("value too long for " + where());
        } else if (col.kind == ColumnKind::Date) {
            // NaN compares false with both bounds, so only the isfinite test catches it. Zero is
            // accepted, and the upper bound is exclusive.
            if (!std::isfinite(cell.date) || cell.date < 0 || cell.date >= kLastDate)
                throw std::invalid_argument("invalid date for " + where());
            // The round trip through the wire conversions drops what they cannot hold. It must
            // follow the range check, because the conversions could overflow on a value beyond it.
            cell.date = wire::toOleDate(wire::fromOleDate(cell.date));
        }
    }
    put(table, cells);
}

void DataLoader::add(const BranchRow& r) {
    std::array cells{text(r.code), text(r.name)};
    checkedPut(Table::Filial, cells);
}
void DataLoader::add(const DepartmentRow& r) {
    std::array cells{text(r.code), text(r.name)};
    checkedPut(Table::Departamento, cells);
}
void DataLoader::add(const TeamRow& r) {
    std::array cells{text(r.code), text(r.name)};
    checkedPut(Table::EquipeTrab, cells);
}
void DataLoader::add(const JobTitleRow& r) {
    std::array cells{text(r.code), text(r.name)};
    checkedPut(Table::Cargo, cells);
}
void DataLoader::add(const OperatorRow& r) {
    // The flag is stored as the text S or N. Department, team and job title may each be Null.
    std::array cells{text(r.code),       text(r.name), text(r.branch), text(r.responsible ? "S" : "N"),
                     text(r.department), text(r.team), text(r.jobTitle)};
    checkedPut(Table::Operador, cells);
}
void DataLoader::add(const MembershipRow& r) {
    std::array cells{text(r.operatorCode), text(r.team)};
    checkedPut(Table::EquipeOper, cells);
}
void DataLoader::add(const CityRow& r) {
    std::array cells{integer(r.code), text(r.name), text(r.state)};
    checkedPut(Table::Municipio, cells);
}
void DataLoader::add(const ClientRow& r) {
    std::array cells{text(r.code), text(r.tradeName), text(r.legalName), integer(r.city)};
    checkedPut(Table::Cliente, cells);
}
void DataLoader::add(const ProspectRow& r) {
    std::array cells{text(r.code), text(r.tradeName), integer(r.city)};
    checkedPut(Table::Prospect, cells);
}
void DataLoader::add(const ProjectRow& r) {
    std::array cells{text(r.code), text(r.name), text(r.client)};
    checkedPut(Table::Projeto, cells);
}
void DataLoader::add(const WorkItemRow& r) {
    std::array cells{text(r.code), text(r.name), text(r.project)};
    checkedPut(Table::ItemTrab, cells);
}
void DataLoader::add(const ProcessRow& r) {
    std::array cells{text(r.code), text(r.name)};
    checkedPut(Table::Processo, cells);
}
void DataLoader::add(const TaskRow& r) {
    std::array cells{text(r.branch),   integer(r.number), text(r.reference), text(r.workItem),
                     text(r.client),   text(r.prospect),  text(r.supplier)};
    checkedPut(Table::Tarefa, cells);
}
void DataLoader::add(const ActivityRow& r) {
    // The view needs storage that lasts through checkedPut. The array has no terminating zero, so
    // its length is given explicitly below.
    const char situation[1] = {r.situation};
    // The planned dates are plain doubles: left at their default of 0 they pass the range check
    // and are stored as dates, while an unset concluded or repetition becomes Null.
    std::array cells{text(r.branch),
                     integer(r.task),
                     integer(r.number),
                     text(r.process),
                     text(r.responsible),
                     text(std::string_view(situation, 1)),
                     date(r.plannedStart),
                     date(r.plannedEnd),
                     date(r.concluded),
                     integer(r.repetition)};
    checkedPut(Table::AtivTarefa, cells);
}

}  // namespace vor::db
