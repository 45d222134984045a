// The methods of the free-hours screen's server object "VOR00223.rdmHorasLivres": names and the
// kind and passing of each positional argument, read by the client (to build what it sends)
// and by the server (to check what it receives), as for the occupancy screen's object.
#pragma once

#include "MethodTable.h"

#include <string_view>
#include <vector>

namespace vor::wire::freehours {

inline constexpr std::string_view kObjectName = "VOR00223.rdmHorasLivres";

// GetHoraServidor()                      one row SYSDATE, as the occupancy object's
// GetResp(branch)                        the branch's responsible operators (pick list)
// GetHorasLivres(branch, operators, jobTitles, teams, departments, start, end,
//                workFrom, workTo, days, minMinutes)
//                                        the free stretches of every chosen operator and
//                                        those they share; start to workTo are date-times,
//                                        minMinutes a double
[[nodiscard]] const std::vector<MethodSpec>& methodTable();

}  // namespace vor::wire::freehours
