// How a screen fetches again what it shows when a change touches it (ActivityChanges.h): never while
// the user is in the middle of something on it. A refresh asked for while a field is being
// edited, a mouse button is held (a drag), a dialog or menu is open or a call is under way waits
// until all of that is over, then runs once however often it was asked for meanwhile. It never
// moves the focus; keeping the current row, selection and scroll position is the refresh
// function's business (it knows what it shows).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vor::fw {

class ScreenRefresh : public QObject {
    Q_OBJECT
public:
    // screen: the widget whose fields, grids and calendars the user works in; refresh: what
    // fetches again what it shows, run inside the framework's guard on the user-interface
    // thread. Both live as long as this object (the screen usually owns it).
    ScreenRefresh(QWidget* screen, std::function<void()> refresh);

    // Asks for one refresh: at once when the screen is idle, else as soon as it is. Asking
    // again while one waits adds nothing.
    void request();
    // Whether a refresh waits for the screen to be idle.
    [[nodiscard]] bool pending() const noexcept { return m_pending; }
    // Refreshes run so far (for tests).
    [[nodiscard]] int runs() const noexcept { return m_runs; }

    // Whether the user is in the middle of something that a refresh of screen must not
    // interrupt: a modified field with the focus, a grid cell being edited or dragged, a mouse
    // button held, a dialog or popup open, a call under way.
    [[nodiscard]] static bool userBusy(const QWidget* screen);

private:
    void tryNow();

    QPointer<QWidget> m_screen;
    std::function<void()> m_refresh;
    QTimer m_retry;
    bool m_pending = false;
    bool m_running = false;
    int m_runs = 0;
};

}  // namespace vor::fw
