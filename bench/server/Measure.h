// Timing helpers of the benchmarks: medians of repeated runs, printed beside their reference.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace vor::bench {

using Clock = std::chrono::steady_clock;

// Median seconds of runs calls of work (after one warm-up call).
inline double medianSeconds(int runs, const std::function<void()>& work) {
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median seconds of a reference and a subject, run alternately so that a change in the machine's
// load while the benchmark runs weighs on both alike. Returns {reference, subject}.
inline std::pair<double, double> alternateMedians(int runs, const std::function<void()>& reference,
                                                  const std::function<void()>& subject) {
    reference();
    subject();
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        reference();
        a.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        start = Clock::now();
        subject();
        b.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

// The value at quantile q (0..1) of sorted samples.
inline double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const auto i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace vor::bench
