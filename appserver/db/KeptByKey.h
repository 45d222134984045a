// A bounded map of answers by the key of their call, safe to use from several threads; the
// readers of a key do not wait for each other.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vor::db::detail {

template <class Value>
class KeptByKey {
public:
    // A copy of the value kept for key, if any.
    [[nodiscard]] std::optional<Value> find(const std::string& key) const {
        std::shared_lock lock(m_mutex);
        if (auto it = m_kept.find(key); it != m_kept.end()) return it->second;
        return std::nullopt;
    }

    // The value kept for key, or compute()'s, kept for the next call. For values that depend on
    // the key alone, such as answers read from one copy that never changes.
    template <class Compute>
    [[nodiscard]] Value get(const std::string& key, Compute&& compute) {
        if (std::optional<Value> kept = find(key)) return std::move(*kept);
        Value value = compute();
        keep(key, value);
        return value;
    }

    // Keeps value for key, in place of any before. Past kMaxKeys keys it starts anew, so that
    // callers who vary their arguments cost no more memory than that.
    void keep(const std::string& key, Value value) {
        std::unique_lock lock(m_mutex);
        if (m_kept.size() >= kMaxKeys && !m_kept.contains(key)) m_kept.clear();
        m_kept.insert_or_assign(key, std::move(value));
    }

private:
    static constexpr std::size_t kMaxKeys = 256;
    mutable std::shared_mutex m_mutex;
    std::unordered_map<std::string, Value> m_kept;
};

// The key of one call's answer: the call's letter, then each argument as its length and its
// bytes, so that no two calls' arguments give the same key.
[[nodiscard]] inline std::string answerKey(char call, std::initializer_list<std::string_view> arguments) {
    std::string key(1, call);
    for (std::string_view a : arguments) {
        key += std::to_string(a.size());
        key += ':';
        key += a;
    }
    return key;
}

}  // namespace vor::db::detail
