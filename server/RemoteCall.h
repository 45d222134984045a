// The one pattern by which the screens call the application server.
#pragma once

#include "framework/Host.h"
#include "framework/NetConnection.h"
#include "framework/Services.h"
#include "wire/MethodTable.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace vor::server {

// Calls method on the connection's server object with the values in order and returns the
// data packet of its result, through CheckResultServ (true, 0). The method table gives each
// value its kind and passing; a method it lacks, a count that differs or a text where a
// number is declared (or the reverse) raises wire::ArgumentMismatch before anything is sent.
// Transport failures raise ENetError, failed results EServerError.
[[nodiscard]] wire::Packet callMethod(fw::TNetConnection& net, std::string_view method,
                                      std::initializer_list<wire::Value> values);
// The same with arguments that the caller typed itself, which must match the table in count,
// kind and passing (else wire::ArgumentMismatch, nothing sent).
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
