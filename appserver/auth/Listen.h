// Where vorserver may listen. Passwords and tokens travel in every sign-in and call, so a server
// without TLS serves loopback only (behind a balancer that speaks TLS to the desktops).
#pragma once

#include <optional>
#include <string>

namespace vor::auth {

// The refusal's text for listening on address (an IP address as --listen gives it) without
// TLS, or nothing when tls is on or the address is a loopback address.
[[nodiscard]] std::optional<std::string> refuseCleartextListen(const std::string& address, bool tls);

}  // namespace vor::auth
