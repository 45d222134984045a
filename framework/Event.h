// A component event in the system's own model: one handler at a time, bound to a form method
// with a function pointer, and a failure in the handler comes out of the call that raised the
// event. Qt's signals are not used for these because an exception must not unwind through
// Qt's signal machinery.
#pragma once

#include <functional>
#include <utility>

namespace vor::fw {

template <class... Args>
class Event {
public:
    // Binds the event to receiver->method, replacing any earlier binding.
    template <class T>
    void connect(T* receiver, void (T::*method)(Args...)) {
        m_handler = [receiver, method](Args... args) { (receiver->*method)(std::forward<Args>(args)...); };
    }
    void connect(std::function<void(Args...)> handler) { m_handler = std::move(handler); }
    void disconnect() { m_handler = nullptr; }
    [[nodiscard]] bool isBound() const noexcept { return static_cast<bool>(m_handler); }

    // Runs the handler, if any; its exceptions propagate to the caller.
    void operator()(Args... args) const {
        if (m_handler) m_handler(std::forward<Args>(args)...);
    }

private:
    std::function<void(Args...)> m_handler;
};

}  // namespace vor::fw
