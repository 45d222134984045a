// Hostile clients beside the screens of a load run: each goes round the attacks that one client
// can make on vorserver (oversized code lists sent and dropped, large bodies that take long to
// decode, calls abandoned at once, forged log text, NUL in text, connections held open that send
// nothing), from a loopback address of its own, until stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace vor::load {

class HostileClients {
public:
    enum Kind { HugeCodeList, LargeBody, Abandoned, ForgedLog, NulText, IdleConnection, kKinds };

    // Starts count clients against 127.0.0.1:port, connecting from the address from.
    HostileClients(std::uint16_t port, int count, std::string from = "127.0.0.2");
    // Stops them, as stop() does.
    ~HostileClients();
    HostileClients(const HostileClients&) = delete;
    HostileClients& operator=(const HostileClients&) = delete;

    // Ends every client and joins its thread. Idempotent.
    void stop();
    // Attacks made of a kind so far.
    [[nodiscard]] std::size_t made(Kind kind) const noexcept { return m_made[kind].load(); }
    [[nodiscard]] static const char* name(Kind kind) noexcept;

private:
    void run(unsigned seed);

    std::uint16_t m_port;
    std::string m_from;
    std::atomic<bool> m_stopping{false};
    std::array<std::atomic<std::size_t>, kKinds> m_made{};
    std::vector<std::thread> m_threads;
};

}  // namespace vor::load
