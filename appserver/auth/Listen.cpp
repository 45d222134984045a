/*
 * Decides from the text of the address alone whether a server without TLS may listen there;
 * nothing is resolved or opened.
 */
#include "Listen.h"

#include <boost/asio/ip/address.hpp>

namespace vor::auth {

std::optional<std::string> refuseCleartextListen(const std::string& address, bool tls) {
    if (tls) return std::nullopt;
    boost::system::error_code ec;
    const auto ip = boost::asio::ip::make_address(address, ec);
    // A name such as localhost does not parse as an address, so it is refused too.
    if (!ec && ip.is_loopback()) return std::nullopt;
    return "listening on " + address +
           " is refused: without TLS passwords and tokens would cross the network in the clear; listen on a "
           "loopback address behind a balancer with TLS (the nginx sample), or give --tls-cert and --tls-key";
}

}  // namespace vor::auth
