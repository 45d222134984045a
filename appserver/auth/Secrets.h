// The secrets of signing in, all through libsodium: password hashes (argon2id, salted, slow on
// purpose), session tokens (random bytes from the system's generator) and the hash under which
// a token is stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vor::auth {

// How much a password hash costs to compute and to check. The check reads the cost from the
// stored hash, so a store may mix costs.
struct HashCost {
    unsigned long long operations;
    std::size_t memoryBytes;
    // libsodium's interactive level: a fraction of a second and 64 MiB per check.
    static HashCost interactive();
    // The least libsodium allows: for tests only, where many users are signed in.
    static HashCost minimal();
};

// The argon2id hash string of password (salt and cost inside). Throws std::runtime_error when
// libsodium cannot start or runs out of memory.
[[nodiscard]] std::string hashPassword(std::string_view password, const HashCost& cost);
// Whether password matches hash; compares in constant time. False for a malformed hash.
[[nodiscard]] bool verifyPassword(const std::string& hash, std::string_view password);
// A new session token: 32 random bytes as URL-safe base64 without padding (43 characters).
[[nodiscard]] std::string newToken();
// The hash a token is stored and looked up under: BLAKE2b-256, in hexadecimal (64 characters).
[[nodiscard]] std::string tokenHash(std::string_view token);

}  // namespace vor::auth
