/*
 * Passwords get a slow, salted hash that can only be checked against; tokens get a fast, unkeyed
 * one that comes out the same every time and so can serve as a lookup key. The functions that call
 * into libsodium run startSodium first, so callers need no set-up step.
 */
#include "Secrets.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

namespace vor::auth {

namespace {
void startSodium() {
    // Once per process: sodium_init takes a lock on every call, and the token check runs it on
    // every request.
    static const bool started = sodium_init() >= 0;
    // A failed start is remembered: later calls throw too, without trying again.
    if (!started) throw std::runtime_error("libsodium cannot start");
}
}  // namespace

HashCost HashCost::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost HashCost::minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::string hashPassword(std::string_view password, const HashCost& cost) {
    startSodium();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), password.data(), password.size(), cost.operations, cost.memoryBytes) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return std::string(out.data());
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    startSodium();
    // hashPassword's result plus its terminating zero fits in crypto_pwhash_STRBYTES, so a string
    // this long cannot be one.
    if (hash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string newToken() {
    startSodium();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)> text{};
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // Unlike a plain memset of a dying buffer, this wipe is not optimised away.
    sodium_memzero(bytes.data(), bytes.size());
    return std::string(text.data());
}

std::string tokenHash(std::string_view token) {
    startSodium();
    std::array<unsigned char, 32> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    // Two digits for each of 32 bytes, plus the terminating zero: 65.
    std::array<char, 65> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data());
}

}  // namespace vor::auth
