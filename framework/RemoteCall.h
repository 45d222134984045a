// The one pattern by which every screen calls its object on the application server: a call
// built from the object's method table, its result through CheckResultServ, under the busy
// indicator where the screen shows one.
#pragma once

#include "Host.h"
#include "NetConnection.h"
#include "Services.h"
#include "wire/MethodTable.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace vor::fw {

// Calls method on the connection's server object with the values in order and returns the data
// packet of its result, through CheckResultServ (true, 0). table gives each value its kind and
// passing; a method it lacks, a count that differs or a text where a number is declared (or the
// reverse) raises wire::ArgumentMismatch before anything is sent. Transport failures raise
// ENetError, failed results EServerError.
[[nodiscard]] wire::Packet callMethod(TNetConnection& net, const std::vector<wire::MethodSpec>& table,
                                      std::string_view method, std::initializer_list<wire::Value> values);
// The same with arguments that the caller typed itself, which must match table in count, kind
// and passing (else wire::ArgumentMismatch, nothing sent).
[[nodiscard]] wire::Packet callMethod(TNetConnection& net, const std::vector<wire::MethodSpec>& table,
                                      std::string_view method, const std::vector<wire::Argument>& args);

// Runs body under the busy indicator of kind (aviConnecting, aviFetching) over the host's main
// form: shows it, runs body and hides it, on success and on failure alike; a failure is raised
// again unchanged.
template <class Body>
void underBusyIndicator(int kind, Body&& body) {
    ActiveShowAvi(host().mainForm(), kind);
    try {
        body();
    } catch (...) {
        DeactiveShowAvi();
        throw;
    }
    DeactiveShowAvi();
}

}  // namespace vor::fw
