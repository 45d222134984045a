// While a remote call waits for its answer, the screen's handler stays synchronous (its next step
// runs after the answer) but the window stays alive: it paints, the busy indicator animates and
// timers run. User input is held back from everything but the busy indicator's Cancelar, so no
// other handler of the screen can start in the middle of one (a click, a key, a shortcut or a
// window close would otherwise run a handler out of its step order).
//
// Once a wait has lasted the cancel delay, the window where it started (the modal dialog in
// front, if one was) offers "Cancelar" unless the busy indicator already covers that window:
// a call made without the indicator, or one made from a dialog over the indicator's window,
// would otherwise leave the user no way out until its deadline.
#pragma once

#include <QPointer>
#include <chrono>

class QWidget;

namespace vor::fw {

class CallWait {
public:
    // Begins a wait. Waits nest; input is held back while any wait is under way. Off the
    // user-interface thread (or without an application object) a wait does nothing.
    CallWait();
    ~CallWait();
    CallWait(const CallWait&) = delete;
    CallWait& operator=(const CallWait&) = delete;

    // Lets the window paint and timers run, at most every few milliseconds (a call that is
    // answered at once never touches the event loop). Never fails.
    void pump();
    // True once the user has asked to cancel this wait (Cancelar on the busy indicator).
    [[nodiscard]] bool cancelRequested() const noexcept { return m_cancel; }

    // Asks the innermost wait under way to end as cancelled; with none under way it does nothing.
    static void requestCancel() noexcept;
    // Whether a call waits for its answer now (timers run meanwhile: what must not start in the
    // middle of a call asks this).
    [[nodiscard]] static bool underWay() noexcept;
    // Lets widget (and its children) take user input while a call waits.
    static void acceptInput(QWidget* widget);
    // How long a wait lasts before it offers Cancelar (2 s unless told; for tests).
    static void setCancelDelay(std::chrono::milliseconds delay) noexcept;
    // The Cancelar that a long wait offers where it started; nullptr while none is offered.
    [[nodiscard]] static QWidget* offeredCancel() noexcept;

private:
    void offerCancel();

    CallWait* m_outer = nullptr;
    QPointer<QWidget> m_window;  // where the outermost wait started
    QPointer<QWidget> m_prompt;  // its Cancelar, once offered
    bool m_offered = false;
    bool m_live = false;
    bool m_cancel = false;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_lastPump;
};

}  // namespace vor::fw
