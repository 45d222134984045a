// The tables as the loader fills them: their order (parents before children) and, per table,
// the columns in the order that both dialects' load statements take them. The loader checks
// every row against this list, so both databases refuse the same bad rows.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace vor::db {

// Describes each table as constant data that can be read at compile time. A Table value is a
// position: tableLayout turns it into an index into kTables, whose entry pairs the table's name
// with a view of one of the column arrays in tables_detail. Adding a table therefore means
// changing the enumerators, kTableCount and kTables together, at the same position.
enum class Table : std::size_t {
    Filial, Departamento, EquipeTrab, Cargo, Operador, EquipeOper, Municipio, Cliente, Prospect,
    Projeto, ItemTrab, Processo, Tarefa, AtivTarefa,
};
// Must equal the number of enumerators. Set too high, kTables still compiles but ends in entries
// with an empty name and no columns; set too low, its initializer no longer fits.
inline constexpr std::size_t kTableCount = 14;

enum class ColumnKind : unsigned char { Text, Integer, Date };

// Filled by position in the arrays below, so the order of the fields matters.
struct ColumnLayout {
    std::string_view name;
    ColumnKind kind = ColumnKind::Text;
    int size = 0;           // maximum characters of a Text column; bits of an Integer column
    // False unless given: {"CDFILIAL", T, 4} is required, {"CDDEPTO", T, 3, true} may be null.
    bool nullable = false;
};

// Owns nothing: the span takes its length from the array it views, which must outlive it.
struct TableLayout {
    std::string_view name;
    std::span<const ColumnLayout> columns;
};

namespace tables_detail {
using C = ColumnLayout;
constexpr auto T = ColumnKind::Text;
constexpr auto I = ColumnKind::Integer;
constexpr auto D = ColumnKind::Date;
inline constexpr C kFilial[] = {{"CDFILIAL", T, 4}, {"NMFILIAL", T, 50}};
inline constexpr C kDepartamento[] = {{"CDDEPTO", T, 3}, {"NMDEPTO", T, 30}};
inline constexpr C kEquipeTrab[] = {{"CDEQUIPETRAB", T, 10}, {"NMEQUIPETRAB", T, 50}};
inline constexpr C kCargo[] = {{"CDCARGO", T, 4}, {"NMCARGO", T, 30}};
// Widths of shared columns are repeated by hand, so widening CDFILIAL here means widening it in
// kFilial and the other arrays too.
inline constexpr C kOperador[] = {{"CDOPERADOR", T, 12},     {"NMOPERADOR", T, 40},
                                  {"CDFILIAL", T, 4},        {"IDRESP", T, 1},
                                  {"CDDEPTO", T, 3, true},   {"CDEQUIPETRAB", T, 10, true},
                                  {"CDCARGO", T, 4, true}};
inline constexpr C kEquipeOper[] = {{"CDOPERADOR", T, 12}, {"CDEQUIPETRAB", T, 10}};
inline constexpr C kMunicipio[] = {{"CDMUNICIPIO", I, 32}, {"NMMUNICIPIO", T, 30}, {"SGUF", T, 2}};
inline constexpr C kCliente[] = {{"CDCLIENTE", T, 21}, {"NMFANTCLIE", T, 50},
                                 {"NMRAZAOCLIE", T, 100, true}, {"CDMUNICIPIO", I, 32, true}};
inline constexpr C kProspect[] = {{"CDPROSPECT", T, 21}, {"NMFANTPROS", T, 50},
                                  {"CDMUNICIPIO", I, 32, true}};
inline constexpr C kProjeto[] = {{"CDPROJETO", T, 10}, {"NMPROJETO", T, 100}, {"CDCLIENTE", T, 21, true}};
inline constexpr C kItemTrab[] = {{"CDITEMTRAB", T, 10}, {"NMITEMTRAB", T, 100}, {"CDPROJETO", T, 10}};
inline constexpr C kProcesso[] = {{"CDPROCESSO", T, 10}, {"NMPROCESSO", T, 100}};
inline constexpr C kTarefa[] = {{"CDFILIAL", T, 4},          {"NRTAREFA", I, 64},
                                {"DSREFETAREFA", T, 100, true}, {"CDITEMTRAB", T, 10, true},
                                {"CDCLIENTE", T, 21, true},  {"CDPROSPECT", T, 21, true},
                                {"CDFORNECED", T, 21, true}};
// Dates need no size, but DTCONATIVTAR spells out the 0 to reach the nullable flag after it.
inline constexpr C kAtivTarefa[] = {{"CDFILIAL", T, 4},        {"NRTAREFA", I, 64},
                                    {"NRPLATIVTARE", I, 32},       {"CDPROCESSO", T, 10},
                                    {"CDOPERRESP", T, 12},     {"IDSITATIVTAR", T, 1},
                                    {"DTINPATIVTAR", D},       {"DTFIPATIVTAR", D},
                                    {"DTCONATIVTAR", D, 0, true}, {"NRREPETATIV", I, 32, true}};
}  // namespace tables_detail

// The compiler doesn't check the order against Table: with CARGO and OPERADOR swapped, each would
// silently get the other's columns.
inline constexpr std::array<TableLayout, kTableCount> kTables = {{
    {"FILIAL", tables_detail::kFilial},
    {"DEPARTAMENTO", tables_detail::kDepartamento},
    {"EQUIPETRAB", tables_detail::kEquipeTrab},
    {"CARGO", tables_detail::kCargo},
    {"OPERADOR", tables_detail::kOperador},
    {"EQUIPEOPER", tables_detail::kEquipeOper},
    {"MUNICIPIO", tables_detail::kMunicipio},
    {"CLIENTE", tables_detail::kCliente},
    {"PROSPECT", tables_detail::kProspect},
    {"PROJETO", tables_detail::kProjeto},
    {"ITEMTRAB", tables_detail::kItemTrab},
    {"PROCESSO", tables_detail::kProcesso},
    {"TAREFA", tables_detail::kTarefa},
    {"ATIVTAREFA", tables_detail::kAtivTarefa},
}};

// Table::Cargo is 3 and so yields the fourth entry. The index isn't range-checked, so pass only
// named enumerators; the reference stays valid for the whole program.
[[nodiscard]] constexpr const TableLayout& tableLayout(Table t) noexcept {
    return kTables[static_cast<std::size_t>(t)];
}

}  // namespace vor::db
