#include "FreeHoursMethods.h"

namespace vor::wire::freehours {

using namespace param;

const std::vector<MethodSpec>& methodTable() {
    static const std::vector<MethodSpec> table = {
        {"GetHoraServidor", {}},
        {"GetResp", {kStrVal}},
        {"GetHorasLivres",
         {kStrVal, kStrRef, kStrRef, kStrRef, kStrRef, kDateRef, kDateRef, kDateRef, kDateRef, kStrRef, kDoubleRef}},
    };
    return table;
}

}  // namespace vor::wire::freehours
