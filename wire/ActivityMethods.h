// The methods of the activity screen's server object "VOR02300.rdmAtividade": names and the
// kind and passing of each positional argument, read by the client (to build what it sends)
// and by the server (to check what it receives), as for the occupancy screen's object.
#pragma once

#include "MethodTable.h"

#include <string_view>
#include <vector>

namespace vor::wire::activity {

inline constexpr std::string_view kObjectName = "VOR02300.rdmAtividade";

// GetHoraServidor()                        one row SYSDATE (the default of a conclusion date)
// GetResp(branch)                          the branch's responsible operators (pick list)
// GetProcessos()                           every process, by name (pick list)
// GetAtividadeTarefa(branch, NRTAREFA, NRPLATIVTARE)
//                                          one row: the activity, its task, the names shown
//                                          and NRVERSAO, the row's version (a double)
// GetAtividadesTarefa(branch, NRTAREFA)    the task's activities, by number
// GetSobreposicoes(branch, operator, start, end, NRTAREFA, NRPLATIVTARE)
//                                          the operator's unconcluded activities whose planned
//                                          span overlaps (start, end), the one named left out
// SalvaAtividade(branch, NRTAREFA, NRPLATIVTARE, NRVERSAO, CDPROCESSO, CDOPERRESP,
//                IDSITATIVTAR, DTINPATIVTAR, DTFIPATIVTAR, DTCONATIVTAR)
//                                          writes the activity ("" and version 0: a new one of
//                                          the task; DTCONATIVTAR 0: none) only when its stored
//                                          version is still NRVERSAO; answers the saved row
// GetHistorico(branch, NRTAREFA, NRPLATIVTARE)
//                                          the activity's changes, newest first
[[nodiscard]] const std::vector<MethodSpec>& methodTable();

}  // namespace vor::wire::activity
