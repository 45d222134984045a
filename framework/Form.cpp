#include "Form.h"

#include "Guard.h"
#include "Host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <vector>

namespace vor::fw {

TForm::TForm(QWidget* parent) : QWidget(parent) {
    connect(qApp, &QApplication::focusChanged, this, &TForm::onFocusChanged);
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
    if (previous) deliverFocusMove(previous, now);
}

void TForm::deliverFocusMove(QWidget* from, QWidget* to) {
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
    } else if (QApplication::focusWidget() == to && from) {
        // A failed exit keeps the focus on the control that was left.
        from->setFocus(Qt::OtherFocusReason);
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
