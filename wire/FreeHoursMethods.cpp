/*
 * Declares the free-hours object's calls; in GetHorasLivres everything after the branch is by
 * reference, and checkArguments refuses the same argument passed by value.
 */
#include "FreeHoursMethods.h"

namespace vor::wire::freehours {

using namespace param;

const std::vector<MethodSpec>& methodTable() {
    static const std::vector<MethodSpec> table = {
        {"GetHoraServidor", {}, BranchArg::none()},
        {"GetResp", {kStrVal}, BranchArg::at(0)},
        {"GetHorasLivres",
         {kStrVal, kStrRef, kStrRef, kStrRef, kStrRef, kDateRef, kDateRef, kDateRef, kDateRef, kStrRef, kDoubleRef},
         BranchArg::at(0)},
    };
    return table;
}

}  // namespace vor::wire::freehours
