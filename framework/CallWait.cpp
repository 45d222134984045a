#include "CallWait.h"

#include "Host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QWidget>

namespace vor::fw {

namespace {

constexpr auto kPumpEvery = std::chrono::milliseconds(10);
const char* const kAcceptsInput = "vorAcceptsInputDuringCall";

CallWait* g_innermost = nullptr;
std::chrono::milliseconds g_cancelDelay{2000};
QPointer<QWidget> g_offered;

// Where a wait starts: the modal dialog in front, else the active window, else the host's
// main window (a call made while the screen is being created, before anything is active).
QWidget* waitWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return hostInstalled() ? host().mainForm() : nullptr;
}

// The busy indicator's overlay, visible over window: its own Cancelar is then within reach.
bool coveredByIndicator(const QWidget* window) {
    const auto* overlay = window->findChild<QWidget*>(QStringLiteral("busyIndicator"), Qt::FindDirectChildrenOnly);
    return overlay && overlay->isVisible();
}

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

CallWait::CallWait()
    : m_live(onUiThread()), m_started(std::chrono::steady_clock::now()), m_lastPump(m_started) {
    if (!m_live) return;
    m_outer = g_innermost;
    g_innermost = this;
    if (m_outer) return;
    m_window = waitWindow();
    gate()->begin();
    QCoreApplication::instance()->installEventFilter(gate());
}

CallWait::~CallWait() {
    if (!m_live) return;
    g_innermost = m_outer;
    delete m_prompt.data();
    if (!m_outer && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(gate());
}

void CallWait::pump() {
    if (!m_live) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastPump < kPumpEvery) return;
    m_lastPump = now;
    CallWait* outermost = this;
    while (outermost->m_outer) outermost = outermost->m_outer;
    if (!outermost->m_offered && now - outermost->m_started >= g_cancelDelay) outermost->offerCancel();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CallWait::offerCancel() {
    m_offered = true;
    QWidget* window = m_window.data();
    if (!window || !window->isVisible() || coveredByIndicator(window)) return;
    auto* prompt = new QFrame(window);
    prompt->setObjectName(QStringLiteral("callWaitPrompt"));
    prompt->setFrameShape(QFrame::StyledPanel);
    prompt->setAutoFillBackground(true);
    prompt->setCursor(Qt::WaitCursor);
    auto* layout = new QHBoxLayout(prompt);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(new QLabel(QStringLiteral("Aguardando o servidor..."), prompt));
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), prompt);
    cancel->setObjectName(QStringLiteral("btnCancelar"));
    // The focus stays where the screen left it: a focus move would be an exit of its field.
    cancel->setFocusPolicy(Qt::NoFocus);
    cancel->setCursor(Qt::ArrowCursor);
    layout->addWidget(cancel);
    acceptInput(prompt);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [] { requestCancel(); });
    const QSize size = prompt->sizeHint().boundedTo(window->size());
    prompt->setGeometry((window->width() - size.width()) / 2, window->height() - size.height() - 4, size.width(),
                        size.height());
    prompt->raise();
    prompt->show();
    prompt->repaint();
    m_prompt = cancel->parentWidget();
    g_offered = cancel;
}

void CallWait::setCancelDelay(std::chrono::milliseconds delay) noexcept { g_cancelDelay = delay; }

QWidget* CallWait::offeredCancel() noexcept { return g_offered.data(); }

void CallWait::requestCancel() noexcept {
    if (g_innermost) g_innermost->m_cancel = true;
}

bool CallWait::underWay() noexcept { return g_innermost != nullptr; }

void CallWait::acceptInput(QWidget* widget) {
    if (widget) widget->setProperty(kAcceptsInput, true);
}

}  // namespace vor::fw
