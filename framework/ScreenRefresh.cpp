#include "ScreenRefresh.h"

#include "CallWait.h"
#include "Guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vor::fw {

namespace {

// How often a waiting refresh looks again whether the screen became idle. Focus changes are
// watched as well, so leaving a field refreshes at once.
constexpr int kRetryMs = 150;

// A field with text the user typed and has not left yet.
bool editing(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly() && line->isModified();
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly() && text->document()->isModified();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
        return !plain->isReadOnly() && plain->document()->isModified();
    if (qobject_cast<const QAbstractSpinBox*>(w))
        if (const auto* line = w->findChild<const QLineEdit*>()) return line->isModified();
    return false;
}

}  // namespace

ScreenRefresh::ScreenRefresh(QWidget* screen, std::function<void()> refresh)
    : QObject(screen), m_screen(screen), m_refresh(std::move(refresh)) {
    m_retry.setInterval(kRetryMs);
    m_retry.setSingleShot(false);
    connect(&m_retry, &QTimer::timeout, this, &ScreenRefresh::tryNow);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this] {
            // After the focus has moved and the field's exit handler has run.
            if (m_pending) QTimer::singleShot(0, this, &ScreenRefresh::tryNow);
        });
}

bool ScreenRefresh::userBusy(const QWidget* screen) {
    if (CallWait::underWay()) return true;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
    if (QApplication::mouseButtons() != Qt::NoButton) return true;
    const QWidget* focus = QApplication::focusWidget();
    if (!screen || !focus || !(focus == screen || screen->isAncestorOf(focus))) return false;
    // A cell editor of a grid is a line edit among the grid's children: caught as a field.
    for (const QWidget* w = focus; w && w != screen->parentWidget(); w = w->parentWidget())
        if (editing(w)) return true;
    return false;
}

void ScreenRefresh::request() {
    m_pending = true;
    tryNow();
}

void ScreenRefresh::tryNow() {
    if (!m_pending || m_running) return;
    if (!m_screen || userBusy(m_screen)) {
        if (!m_retry.isActive()) m_retry.start();
        return;
    }
    m_retry.stop();
    m_pending = false;
    m_running = true;
    ++m_runs;
    runGuarded(m_refresh);
    m_running = false;
}

}  // namespace vor::fw
