#include "Form.h"

#include "Guard.h"
#include "Host.h"
#include "PageControl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QShortcut>
#include <vector>

namespace vor::fw {

namespace {

// Watches the input of every widget for the forms: it remembers why the focus last came to a
// widget, and holds back a mouse press whose focus move an exit refused, with whatever that
// press would set off until its button is released. The toolkit gives the focus on a press
// before the pressed widget sees it, so the refusal is known by the time the press arrives.
class InputHold final : public QObject {
public:
    // The one instance, watching the application from the first call on.
    static InputHold& instance() {
        static QPointer<InputHold> hold;
        if (!hold) {
            hold = new InputHold(qApp);
            qApp->installEventFilter(hold);
        }
        return *hold;
    }
    [[nodiscard]] Qt::FocusReason lastReason() const noexcept { return m_lastReason; }
    // The focus move that came for reason was refused.
    void refused(Qt::FocusReason reason) {
        if (reason == Qt::MouseFocusReason) m_refusedPress = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        switch (event->type()) {
            case QEvent::FocusIn:
                m_lastReason = static_cast<QFocusEvent*>(event)->reason();
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // A press that gave no refused focus move starts afresh: a release lost to a
                // message box shown meanwhile must not hold back the user's next click.
                m_holding = m_refusedPress;
                m_refusedPress = false;
                return m_holding;
            case QEvent::MouseMove:
                if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) m_holding = false;
                return m_holding;
            case QEvent::ContextMenu:
                return m_holding;
            case QEvent::MouseButtonRelease: {
                const bool held = m_holding;
                m_holding = m_refusedPress = false;
                return held;
            }
            case QEvent::Wheel: {
                const bool held = m_refusedPress;
                m_refusedPress = false;
                return held;
            }
            case QEvent::KeyPress:
                m_refusedPress = false;
                return false;
            default:
                return false;
        }
    }

private:
    using QObject::QObject;
    Qt::FocusReason m_lastReason = Qt::OtherFocusReason;
    bool m_refusedPress = false;
    bool m_holding = false;
};

// The grid (or other item view) that the focus is in when it takes Tab for moving between
// its cells, or nullptr.
QAbstractItemView* tabTakingView(QWidget* focused, const QWidget* form) {
    for (QWidget* w = focused; w && w != form; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->tabKeyNavigation()) return view;
    return nullptr;
}

}  // namespace

TForm::TForm(QWidget* parent) : QWidget(parent) {
    InputHold::instance();
    connect(qApp, &QApplication::focusChanged, this, &TForm::onFocusChanged);
    // Shortcuts, so that they come before the workspace, which takes Ctrl+Tab for switching
    // child windows, and before a grid, which takes it for moving between cells.
    const auto key = [this](const QKeySequence& sequence, bool forward, bool tabKey) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, forward, tabKey] { pageKey(forward, tabKey); });
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, forward, tabKey] { pageKey(forward, tabKey); });
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Tab), true, true);
    key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), false, true);
    key(QKeySequence(Qt::CTRL | Qt::Key_PageDown), true, false);
    key(QKeySequence(Qt::CTRL | Qt::Key_PageUp), false, false);
}

TForm::~TForm() {
    // Destroying a focused form moves the focus; by then this object is half gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TForm::FormCreate(QObject*) {}
void TForm::FormActivate(QObject*) {}
void TForm::FormClose(QObject*, TCloseAction& action) { action = TCloseAction::caHide; }

void TForm::create() { FormCreate(this); }

void TForm::activate() {
    ++m_activations;
    runGuarded([this] { FormActivate(this); });
}

bool TForm::closeForm() {
    TCloseAction action = TCloseAction::caHide;
    if (!runGuarded([&] { FormClose(this, action); })) return false;
    if (action == TCloseAction::caNone) return false;
    // The module keeps its forms alive for the life of the package: every close only hides.
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget()) ? parentWidget() : this;
    frame->hide();
    return true;
}

void TForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    closeForm();
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // Reached only by keys that no control of the form took, as a dialog's Escape.
    if (m_formStyle == TFormStyle::fsNormal && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        closeForm();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm::focusNextPrevChild(bool next) {
    // Round the form's own controls: in a child window the frame itself takes the focus by
    // Tab after the last control, and then keeps it.
    QWidget* start = QApplication::focusWidget();
    // A focused control being hidden (its page left the front) hands the focus on through the
    // toolkit, which then gives it to the page that came to the front; going round from here
    // would take it into whatever control comes next, and run that control's enter.
    if (start && !start->isVisible()) return QWidget::focusNextPrevChild(next);
    if (!start || !isAncestorOf(start)) start = this;
    QWidget* w = start;
    for (int guard = 0; guard < 100000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) return false;
        if (w != this && isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisible() &&
            w->isEnabled()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void TForm::setPageKeys(TPageControl* pages) { m_pageKeys = pages; }

void TForm::pageKey(bool forward, bool tabKey) {
    if (tabKey && tabTakingView(QApplication::focusWidget(), this)) {
        // The next control in the Tab order, past the grid's cells.
        focusNextPrevChild(forward);
        return;
    }
    if (m_pageKeys) {
        m_pageKeys->SelectNextPage(forward);
        return;
    }
    // What the workspace does with Ctrl+Tab when nothing here wants it.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()); tabKey && frame && frame->mdiArea()) {
        if (forward)
            frame->mdiArea()->activateNextSubWindow();
        else
            frame->mdiArea()->activatePreviousSubWindow();
    }
}

void TForm::Show() { host().showForm(this); }

void TForm::Repaint() { repaint(); }

void TForm::setDesignSize(int width, int height) {
    m_designSize = QSize(width, height);
    resize(m_designSize);
}

void TForm::onFocusChanged(QWidget* /*old*/, QWidget* now) {
    if (m_delivering || !now || !isAncestorOf(now)) return;  // another window: no exit
    QWidget* previous = m_activeControl;
    if (previous == now) return;  // back from a message box or dialog: no enter
    m_activeControl = now;
    if (previous) deliverFocusMove(previous, now, InputHold::instance().lastReason());
}

void TForm::deliverFocusMove(QWidget* from, QWidget* to, Qt::FocusReason reason) {
    std::vector<QPointer<QWidget>> leaving;
    for (QWidget* w = from; w && w != this && !w->isAncestorOf(to) && w != to; w = w->parentWidget())
        leaving.emplace_back(w);
    std::vector<QPointer<QWidget>> entering;
    for (QWidget* w = to; w && w != this && !w->isAncestorOf(from); w = w->parentWidget())
        entering.insert(entering.begin(), QPointer<QWidget>(w));

    m_delivering = true;
    bool ok = true;
    for (const auto& w : leaving) {
        auto* events = dynamic_cast<FocusEvents*>(w.data());
        if (!events || !events->OnExit.isBound()) continue;
        QWidget* sender = w;
        ok = runGuarded([&] { events->OnExit(sender); });
        if (!ok) break;
    }
    if (ok) {
        for (const auto& w : entering) {
            auto* events = dynamic_cast<FocusEvents*>(w.data());
            if (!events || !events->OnEnter.isBound()) continue;
            QWidget* sender = w;
            if (!runGuarded([&] { events->OnEnter(sender); })) break;
        }
    } else {
        InputHold::instance().refused(reason);
        // A failed exit keeps the focus on the control that was left.
        if (QApplication::focusWidget() == to && from) from->setFocus(Qt::OtherFocusReason);
    }
    m_delivering = false;
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused)) m_activeControl = focused;
}

void Application::adopt(TForm* form) { host().adoptForm(form); }

void Application::discard(TForm* form) {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
        if (QMdiArea* area = frame->mdiArea()) area->removeSubWindow(frame);
        delete frame;  // takes the form with it
        return;
    }
    delete form;
}

}  // namespace vor::fw
