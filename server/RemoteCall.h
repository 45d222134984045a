// The occupancy screen's calls: the framework's call pattern over the occupancy object's method
// table.
#pragma once

#include "framework/RemoteCall.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace vor::server {

// fw::callMethod with the occupancy object's table (wire::methodTable()).
[[nodiscard]] inline wire::Packet callMethod(fw::TNetConnection& net, std::string_view method,
                                             std::initializer_list<wire::Value> values) {
    return fw::callMethod(net, wire::methodTable(), method, values);
}
[[nodiscard]] inline wire::Packet callMethod(fw::TNetConnection& net, std::string_view method,
                                             const std::vector<wire::Argument>& args) {
    return fw::callMethod(net, wire::methodTable(), method, args);
}

using fw::underBusyIndicator;

// Busy indicator kinds.
inline constexpr int kConnecting = fw::aviConnecting;
inline constexpr int kFetching = fw::aviFetching;

}  // namespace vor::server
