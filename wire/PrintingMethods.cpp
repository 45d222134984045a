#include "PrintingMethods.h"

namespace vor::wire::printing {

using param::kDateVal;
using param::kStrVal;

const std::vector<MethodSpec>& methodTable() {
    static const std::vector<MethodSpec> table = {
        {"GetHoraServidor", {}},
        {"GetResp", {kStrVal}},
        {"GetRespImpressao", {kStrVal, kStrVal, kStrVal, kStrVal, kStrVal}},
        {"GetAtividadeImpressao", {kStrVal, kStrVal, kStrVal, kStrVal, kStrVal, kStrVal, kDateVal, kDateVal}},
    };
    return table;
}

}  // namespace vor::wire::printing
