// The one pattern by which the screens call the application server.
#pragma once

#include "framework/Host.h"
#include "framework/NetConnection.h"
#include "framework/Services.h"
#include "wire/MethodTable.h"

#include <string_view>
#include <vector>

namespace vor::server {

// Calls method on the connection's server object with the arguments in order and returns the
// data packet of its result, through CheckResultServ (true, 0). The arguments must match the
// method table in count, kind and passing (asserted: a mismatch is a defect of the caller).
// Transport failures raise ENetError, failed results EServerError.
[[nodiscard]] wire::Packet callMethod(fw::TNetConnection& net, std::string_view method,
                                      const std::vector<wire::Argument>& args);

// Runs body under the busy indicator of kind over the host's main form: shows it, runs body
// and hides it, on success and on failure alike; a failure is raised again unchanged.
template <class Body>
void underBusyIndicator(int kind, Body&& body) {
    fw::ActiveShowAvi(fw::host().mainForm(), kind);
    try {
        body();
    } catch (...) {
        fw::DeactiveShowAvi();
        throw;
    }
    fw::DeactiveShowAvi();
}

// Busy indicator kinds.
inline constexpr int kConnecting = fw::aviConnecting;
inline constexpr int kFetching = fw::aviFetching;

}  // namespace vor::server
