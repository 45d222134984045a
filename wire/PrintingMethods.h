// The methods of the printing screen's server object "VOR00224.rdmImpOcupacao": names and the
// kind and passing of each positional argument, read by the client (to build what it sends)
// and by the server (to check what it receives), as for the occupancy screen's object.
#pragma once

#include "MethodTable.h"

#include <string_view>
#include <vector>

namespace vor::wire::printing {

inline constexpr std::string_view kObjectName = "VOR00224.rdmImpOcupacao";

// GetHoraServidor()                                   the server's date-time now (SYSDATE)
// GetResp(branch)                                     the branch's responsible operators
// GetRespImpressao(branch, operators, jobTitles, teams, departments)
//                                                     as GetResp, narrowed: each a code list
//                                                     or "T" for all
// GetAtividadeImpressao(branch, operator, P, A, I, C, start, end)
//                                                     the day list's rows of one operator,
//                                                     with the task's reference DSREFETAREFA
[[nodiscard]] const std::vector<MethodSpec>& methodTable();

}  // namespace vor::wire::printing
