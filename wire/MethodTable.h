// The seven methods of the remote data module "VOR00220.rdmPlanilhaOcup": their names and the
// kind and passing of each positional argument. The client checks what it sends against this
// table and the server checks what it receives, so both ends read the contract from one place.
#pragma once

#include "Rpc.h"

#include <string_view>
#include <vector>

namespace vor::wire {

// The server object that every call addresses (its HTTP path without the slash).
inline constexpr std::string_view kObjectName = "VOR00220.rdmPlanilhaOcup";

struct ParamSpec {
    ArgType type = ArgType::String;
    bool byRef = false;
};

struct MethodSpec {
    std::string_view name;
    std::vector<ParamSpec> params;
};

// The seven methods in a fixed order.
[[nodiscard]] const std::vector<MethodSpec>& methodTable();
// The method called name (case-sensitive), or nullptr.
[[nodiscard]] const MethodSpec* findMethod(std::string_view name) noexcept;

}  // namespace vor::wire
