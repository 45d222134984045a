#include "PrintingMethods.h"

namespace vor::wire::printing {

using param::kDateVal;
using param::kStrVal;

const std::vector<MethodSpec>& methodTable() {
    static const std::vector<MethodSpec> table = {
        {"GetHoraServidor", {}, BranchArg::none()},
        {"GetResp", {kStrVal}, BranchArg::at(0)},
        {"GetRespImpressao", {kStrVal, kStrVal, kStrVal, kStrVal, kStrVal}, BranchArg::at(0)},
        {"GetAtividadeImpressao", {kStrVal, kStrVal, kStrVal, kStrVal, kStrVal, kStrVal, kDateVal, kDateVal},
         BranchArg::at(0)},
    };
    return table;
}

}  // namespace vor::wire::printing
