// The one place where exceptions stop: every event that Qt delivers to a screen runs inside
// runGuarded, which hands an escaping exception's text to the host's reporter. A silent abort
// (EAbort, raised by MensErro after it has shown its text) is reported by nobody.
#pragma once

#include <functional>

namespace vor::fw {

// Runs fn. Returns true when it completed, false when it raised (after reporting, except for
// EAbort). Never throws.
bool runGuarded(const std::function<void()>& fn) noexcept;

}  // namespace vor::fw
