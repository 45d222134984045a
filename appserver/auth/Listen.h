// Where vorserver may listen. Tokens and passwords travel in the clear between a balancer and
// the instances, so an instance serves loopback only; desktops reach it through a balancer that
// speaks TLS to them (docs/deploy.md).
#pragma once

#include <optional>
#include <string>

namespace vor::auth {

// The refusal's text for listening on address (an IP address as --listen gives it), or nothing
// when it is a loopback address.
[[nodiscard]] std::optional<std::string> refuseCleartextListen(const std::string& address);

}  // namespace vor::auth
