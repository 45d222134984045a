/*
 * Limits each address with a token bucket that is refilled by calculation when the address next
 * asks, so no timer is needed.
 */
#include "AddressRate.h"

#include <cmath>

namespace vor::appserver::serve {

namespace {
constexpr std::size_t kForgetAbove = 10'000;
}

int AddressRate::take(const std::string& address, Clock::time_point now) {
    if (m_perMinute <= 0) return 0;
    const double perSecond = m_perMinute / 60.0;
    std::lock_guard lock(m_mutex);
    if (m_buckets.size() > kForgetAbove) {
        // A bucket that would be full by now equals a fresh one, so dropping it changes no answer.
        std::erase_if(m_buckets, [&](const auto& entry) {
            const double refilled = entry.second.tokens + std::chrono::duration<double>(now - entry.second.at).count() * perSecond;
            return refilled >= m_burst;
        });
    }
    auto [it, fresh] = m_buckets.try_emplace(address, Bucket{static_cast<double>(m_burst), now});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens = std::min<double>(m_burst, b.tokens + std::chrono::duration<double>(now - b.at).count() * perSecond);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // Rounded up to whole seconds: at 30 per minute, 0.25 tokens lack 0.75, which takes 1.5
    // seconds and answers 2.
    return static_cast<int>(std::ceil((1 - b.tokens) / perSecond));
}

}  // namespace vor::appserver::serve
