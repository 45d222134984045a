#include "CallWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace vor::fw {

namespace {

constexpr auto kPumpEvery = std::chrono::milliseconds(10);
const char* const kAcceptsInput = "vorAcceptsInputDuringCall";

CallWait* g_innermost = nullptr;

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

bool acceptsInput(const QObject* receiver) {
    for (const QObject* o = receiver; o; o = o->parent()) {
        if (o->property(kAcceptsInput).toBool()) return true;
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) break;
    }
    return false;
}

bool belongsTo(const QObject* receiver, const QObject* window) {
    for (const QObject* o = receiver; o; o = o->parent())
        if (o == window) return true;
    return false;
}

// Installed on the application while a call waits.
class InputGate : public QObject {
public:
    // A modal window opened while the call waits (a failure reported from a queued event,
    // say) runs its own event loop inside the wait: it must take input, or nobody could
    // dismiss it and the wait would never resume.
    void begin() { m_modalAtStart = QApplication::activeModalWidget(); }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Close && !isUserInput(type)) return false;
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != m_modalAtStart && belongsTo(receiver, modal)) return false;
        if (type == QEvent::Close && receiver->isWidgetType()) {
            // A window closed under a waiting handler would take the handler's form with it.
            // Popups and tool tips close themselves and stay free to.
            const Qt::WindowType kind = static_cast<QWidget*>(receiver)->windowType();
            if (kind != Qt::Window && kind != Qt::Dialog && kind != Qt::SubWindow) return false;
            event->ignore();
            return true;
        }
        if (type == QEvent::Close) return false;
        // The window system's event reaches the window first and Qt then hands it to the
        // widget under the mouse or with the focus: decide there, so Cancelar stays reachable.
        if (receiver->isWindowType()) return false;
        if (acceptsInput(receiver)) return false;
        event->accept();
        return true;
    }

private:
    QPointer<QWidget> m_modalAtStart;
};

InputGate* gate() {
    static InputGate* instance = new InputGate;  // lives as long as the process
    return instance;
}

bool onUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

CallWait::CallWait() : m_live(onUiThread()), m_lastPump(std::chrono::steady_clock::now()) {
    if (!m_live) return;
    m_outer = g_innermost;
    g_innermost = this;
    if (m_outer) return;
    gate()->begin();
    QCoreApplication::instance()->installEventFilter(gate());
}

CallWait::~CallWait() {
    if (!m_live) return;
    g_innermost = m_outer;
    if (!m_outer && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(gate());
}

void CallWait::pump() {
    if (!m_live) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastPump < kPumpEvery) return;
    m_lastPump = now;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CallWait::requestCancel() noexcept {
    if (g_innermost) g_innermost->m_cancel = true;
}

bool CallWait::underWay() noexcept { return g_innermost != nullptr; }

void CallWait::acceptInput(QWidget* widget) {
    if (widget) widget->setProperty(kAcceptsInput, true);
}

}  // namespace vor::fw
