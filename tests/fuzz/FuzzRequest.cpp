// libFuzzer target: the server's reading of a request body, up to the call it would make.
#include "appserver/Methods.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    vor::wire::Limits limits;
    limits.maxBodyBytes = 1u << 20;
    auto prepared = vor::appserver::prepareCall(body, limits);
    // Whatever came in, the answer echoes an id that is JSON of its own: a body that could smuggle
    // text into the answer would show here as an answer that does not parse.
    std::string answer;
    if (auto* a = std::get_if<vor::appserver::Answer>(&prepared)) {
        answer = a->body;
    } else {
        const auto& call = std::get<vor::appserver::PreparedCall>(prepared);
        if (call.method == nullptr || call.request.params.size() != call.method->params.size()) std::abort();
        answer = vor::wire::encodeFailed(call.request.idJson, "x");
    }
    if (!nlohmann::json::accept(answer)) std::abort();
    return 0;
}
