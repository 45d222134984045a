/*
 * Holds the activity screen's call contract as one constant table; since arguments are matched by
 * position alone, the order inside each list is part of the contract.
 */
#include "ActivityMethods.h"

namespace vor::wire::activity {

using namespace param;

namespace {
// The shared param constants offer a double by reference only, and SalvaAtividade takes its
// version by value, so that kind is declared here.
inline constexpr ParamSpec kDoubleVal{ArgType::Double, false};
}

const std::vector<MethodSpec>& methodTable() {
    static const std::vector<MethodSpec> table = {
        {"GetHoraServidor", {}, BranchArg::none()},
        {"GetResp", {kStrVal}, BranchArg::at(0)},
        // Processes belong to no branch: every signed-in user may list them.
        {"GetProcessos", {}, BranchArg::none()},
        {"GetAtividadeTarefa", {kStrVal, kStrVal, kStrVal}, BranchArg::at(0)},
        {"GetAtividadesTarefa", {kStrVal, kStrVal}, BranchArg::at(0)},
        {"GetSobreposicoes", {kStrVal, kStrVal, kDateVal, kDateVal, kStrVal, kStrVal}, BranchArg::at(0)},
        {"SalvaAtividade",
         {kStrVal, kStrVal, kStrVal, kDoubleVal, kStrVal, kStrVal, kStrVal, kDateVal, kDateVal, kDateVal},
         BranchArg::at(0)},
        {"GetHistorico", {kStrVal, kStrVal, kStrVal}, BranchArg::at(0)},
    };
    return table;
}

}  // namespace vor::wire::activity
