#include "Listen.h"

#include <boost/asio/ip/address.hpp>

namespace vor::auth {

std::optional<std::string> refuseCleartextListen(const std::string& address) {
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address(address, ec);
    if (!ec && ip.is_loopback()) return std::nullopt;
    return "listening on " + address +
           " is refused: without TLS passwords and tokens would cross the network in the clear; listen on a "
           "loopback address and let a balancer with TLS (the nginx sample) face the desktops";
}

}  // namespace vor::auth
