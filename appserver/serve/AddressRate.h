// How often each client address may do something: a bucket of tokens per address, refilled at a
// steady rate up to a burst. Addresses are forgotten once their bucket is full again, so a
// flood from many addresses holds memory only while it lasts.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vor::appserver::serve {

class AddressRate {
public:
    using Clock = std::chrono::steady_clock;
    // perMinute 0: no limit.
    AddressRate(int perMinute, int burst) : m_perMinute(perMinute), m_burst(std::max(1, burst)) {}

    // Takes one token of address at now: 0 when it may go on, otherwise the seconds until it may.
    [[nodiscard]] int take(const std::string& address, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point at;
    };
    const int m_perMinute;
    const int m_burst;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
};

}  // namespace vor::appserver::serve
