#include "MethodTable.h"

namespace vor::wire {

namespace {
constexpr ParamSpec kStrVal{ArgType::String, false};
constexpr ParamSpec kStrRef{ArgType::String, true};
constexpr ParamSpec kDateRef{ArgType::DateTime, true};
constexpr ParamSpec kDoubleRef{ArgType::Double, true};
}  // namespace

const std::vector<MethodSpec>& methodTable() {
    static const std::vector<MethodSpec> table = {
        {"GetHoraServidor", {}},
        {"GetResp", {kStrVal}},
        {"GetAtividade", {kStrVal, kStrRef, kStrRef, kStrRef, kStrRef, kStrRef, kDateRef, kDateRef}},
        {"GetDiasAtividade", {kStrVal, kStrVal, kDoubleRef, kDoubleRef}},
        {"GetAtiviGeral", {kStrVal, kStrRef, kStrRef, kStrRef, kStrRef, kStrRef}},
        {"GetRespFiltroVor", {kStrVal, kStrRef, kStrRef, kStrRef}},
        {"GetRespFiltroKal", {kStrVal, kStrRef, kStrRef, kStrRef}},
    };
    return table;
}

const MethodSpec* findMethod(std::string_view name) noexcept {
    for (const MethodSpec& m : methodTable())
        if (m.name == name) return &m;
    return nullptr;
}

}  // namespace vor::wire
