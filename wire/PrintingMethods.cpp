#include "PrintingMethods.h"

namespace vor::wire::printing {

namespace {
constexpr ParamSpec kStr{ArgType::String, false};
constexpr ParamSpec kDate{ArgType::DateTime, false};
}  // namespace

const std::vector<MethodSpec>& methodTable() {
    static const std::vector<MethodSpec> table = {
        {"GetHoraServidor", {}},
        {"GetResp", {kStr}},
        {"GetRespImpressao", {kStr, kStr, kStr, kStr, kStr}},
        {"GetAtividadeImpressao", {kStr, kStr, kStr, kStr, kStr, kStr, kDate, kDate}},
    };
    return table;
}

const MethodSpec* findMethod(std::string_view name) noexcept {
    for (const MethodSpec& m : methodTable())
        if (m.name == name) return &m;
    return nullptr;
}

}  // namespace vor::wire::printing
