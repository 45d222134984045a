// What GET /metrics tells a monitor, in Prometheus' text format: calls by object, method and
// outcome with a latency histogram, sign-ins by result, refusals, open connections, waits for
// a database connection, database errors, open change-feed streams, and the program's and
// schema's versions. Counts only: no login, argument or data. Safe from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

namespace vor::appserver::serve {

class Metrics {
public:
    // One answered call. method is a name the object declares, or "other": a client's typing
    // must not grow the table.
    void call(std::string_view object, std::string_view method, std::string_view outcome, double seconds);
    // One sign-in answered with status (200 ok, 401 refused, 429 locked, 503 unavailable).
    void signIn(int status);
    // One request refused before it ran (no or a stale token, a browser's, not JSON).
    void refusal(int status);

    // The whole text, with the gauges of now (openStreams: the change feed's streams, which
    // are not among the connections counted open).
    [[nodiscard]] std::string render(int schemaVersion, int openConnections, std::size_t openStreams,
                                     std::uint64_t poolWaits, std::uint64_t databaseErrors) const;

private:
    static constexpr std::array<double, 10> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.5, 1, 5};
    struct Histogram {
        std::array<std::uint64_t, kBuckets.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };
    // Orders keys of texts and keys of views alike, so a call is counted without making its key.
    struct ViewsLess {
        using is_transparent = void;
        template <class... A, class... B>
        bool operator()(const std::tuple<A...>& a, const std::tuple<B...>& b) const {
            return views(a) < views(b);
        }
        template <class... T>
        static auto views(const std::tuple<T...>& t) {
            return std::apply([](const auto&... v) { return std::make_tuple(std::string_view(v)...); }, t);
        }
    };
    mutable std::mutex m_mutex;
    std::map<std::tuple<std::string, std::string, std::string>, std::uint64_t, ViewsLess> m_calls;
    std::map<std::tuple<std::string, std::string>, Histogram, ViewsLess> m_latency;
    std::map<int, std::uint64_t> m_signIns;
    std::map<int, std::uint64_t> m_refusals;
};

}  // namespace vor::appserver::serve
