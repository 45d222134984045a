// The printing screen's server object "VOR00224.rdmImpOcupacao": the server's clock, the
// branch's operators, the operators to print (chosen codes narrowed by job title, team and
// department) and one operator's activities with every text a printout shows.
#pragma once

#include "appserver/Methods.h"

namespace vor::appserver::printing {

[[nodiscard]] const ServerObject& printingObject();

// The rows of GetAtividadeImpressao: those of GetAtividade (the day list's selection and
// order) with the task's reference DSREFETAREFA added as the last field. Throws as the
// database does.
[[nodiscard]] wire::Packet atividadeImpressao(db::Database& database, const std::string& branch,
                                              const std::string& operatorCode, const db::Situations& situations,
                                              double start, double end);

// The branch's operators narrowed by job titles, teams and departments (as GetRespFiltroVor)
// and then to the operators' own code list; every selection "T" or a code list. Throws
// SelectionError naming the selection that does not parse.
[[nodiscard]] wire::Packet respImpressao(db::Database& database, const std::string& branch,
                                         const std::string& operators, const std::string& jobTitles,
                                         const std::string& teams, const std::string& departments);

}  // namespace vor::appserver::printing
