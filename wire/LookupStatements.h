// The lookup statements a desktop sends to the host's shared data module (dtmDBGeral), written
// once: the screens' queries hold these texts and the application server runs exactly these and
// no others. A query's text is its lines joined by line feeds, blanks and empty lines included,
// so one character more or less is another statement.
#pragma once

#include <array>
#include <string_view>

namespace vor::wire {

// The tables a desktop may look up.
enum class Lookup { Departments, Teams, JobTitles };

namespace lookups {

// The filter dialog's queries as they are stored, with each query's variants for the other
// database kinds (the Oracle and the InterBase text); a host sends the variant it holds.
inline constexpr std::string_view kFilterDepartments =
    "SELECT\n  CDDEPTO, NMDEPTO\nFROM\n  DEPARTAMENTO\nORDER BY\n   CDDEPTO\n \n ";
inline constexpr std::string_view kFilterDepartmentsOracle =
    "SELECT\n  CDDEPTO, NMDEPTO\nFROM\n  DEPARTAMENTO\nORDER BY\n   CDDEPTO\n ";
inline constexpr std::string_view kFilterDepartmentsIb =
    "SELECT\n  CDDEPTO, NMDEPTO\nFROM\n  DEPARTAMENTO\nORDER BY\n  CDDEPTO\n \n \n ";
inline constexpr std::string_view kFilterTeams =
    "SELECT\n  CDEQUIPETRAB, NMEQUIPETRAB\nFROM\n  EQUIPETRAB\nORDER BY\n  NMEQUIPETRAB\n ";
// The Oracle and the InterBase variant are the same text.
inline constexpr std::string_view kFilterTeamsOther =
    "SELECT\n  CDEQUIPETRAB, NMEQUIPETRAB\nFROM\n  EQUIPETRAB\nORDER BY\n  NMEQUIPETRAB";
inline constexpr std::string_view kFilterJobTitles =
    "SELECT\n  CDCARGO, NMCARGO\nFROM\n  CARGO\nORDER BY\n  NMCARGO\n \n ";
inline constexpr std::string_view kFilterJobTitlesOther =
    "SELECT\n  CDCARGO, NMCARGO\nFROM\n  CARGO\nORDER BY\n  NMCARGO";

// The sibling screens' pickers: the same lookups in one line each.
inline constexpr std::string_view kDepartments = "SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO";
inline constexpr std::string_view kTeams = "SELECT CDEQUIPETRAB, NMEQUIPETRAB FROM EQUIPETRAB ORDER BY NMEQUIPETRAB";
inline constexpr std::string_view kJobTitles = "SELECT CDCARGO, NMCARGO FROM CARGO ORDER BY NMCARGO";

struct Statement {
    std::string_view text;
    Lookup which;
};

// Every statement a server runs, each once, and the lookup it stands for.
inline constexpr std::array<Statement, 10> kStatements = {{
    {kFilterDepartments, Lookup::Departments},
    {kFilterDepartmentsOracle, Lookup::Departments},
    {kFilterDepartmentsIb, Lookup::Departments},
    {kFilterTeams, Lookup::Teams},
    {kFilterTeamsOther, Lookup::Teams},
    {kFilterJobTitles, Lookup::JobTitles},
    {kFilterJobTitlesOther, Lookup::JobTitles},
    {kDepartments, Lookup::Departments},
    {kTeams, Lookup::Teams},
    {kJobTitles, Lookup::JobTitles},
}};

}  // namespace lookups
}  // namespace vor::wire
