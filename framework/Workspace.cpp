#include "Workspace.h"

#include "Form.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <dlfcn.h>
#include <typeinfo>

namespace vor::fw {

Workspace::Workspace(QWidget* parent) : QMdiArea(parent) {
    connect(this, &QMdiArea::subWindowActivated, this, &Workspace::onSubWindowActivated);
}

void Workspace::adopt(TForm* form) {
    if (form->FormStyle() == TFormStyle::fsNormal) {
        form->setParent(window(), Qt::Dialog);
        form->hide();
        m_dialogs.append(form);
        return;
    }
    auto* window = new QMdiSubWindow(this);
    window->setWidget(form);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(form->Caption());
    connect(form, &QWidget::windowTitleChanged, window, &QWidget::setWindowTitle);
    window->resize(window->sizeHint().expandedTo(form->sizeHint() + QSize(8, 30)));
    addSubWindow(window);
    window->hide();
}

void Workspace::showForm(TForm* form) {
    auto* window = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    if (!window) {
        form->show();
        return;
    }
    QMdiSubWindow* before = activeSubWindow();
    if (before && before != window && before->isVisible()) {
        QWidget* focus = QApplication::focusWidget();
        m_launchers[window] = {before, focus && before->isAncestorOf(focus) ? focus : nullptr};
        window->installEventFilter(this);
    }
    // A child window that was closed (hidden) and is shown again becomes active anew.
    if (window->isHidden() && m_active == form) m_active = nullptr;
    // Started again from the menu, a minimised screen comes back as a window to work in.
    if (window->isMinimized()) window->showNormal();
    window->show();
    form->show();
    window->raise();
    if (activeSubWindow() == window && m_active != form) onSubWindowActivated(window);
    setActiveSubWindow(window);
}

QList<TForm*> Workspace::forms() const {
    QList<TForm*> out;
    for (QMdiSubWindow* w : subWindowList())
        if (auto* f = qobject_cast<TForm*>(w->widget())) out.append(f);
    return out;
}

int Workspace::destroyFormsOf(const QString& libraryPath) {
    const QString wanted = QFileInfo(libraryPath).canonicalFilePath();
    // The form's virtual table lives in the library that defines its class.
    const auto definedThere = [&](TForm* form) {
        Dl_info info{};
        const void* vtable = *reinterpret_cast<void* const*>(form);
        return dladdr(vtable, &info) && info.dli_fname &&
               QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath() == wanted;
    };
    int count = 0;
    for (const QPointer<TForm>& dialog : QList<QPointer<TForm>>(m_dialogs)) {
        if (!dialog || !definedThere(dialog)) continue;
        m_dialogs.removeAll(dialog);
        delete dialog.data();
        ++count;
    }
    m_dialogs.removeAll(nullptr);
    for (QMdiSubWindow* w : subWindowList()) {
        auto* form = qobject_cast<TForm*>(w->widget());
        if (!form || !definedThere(form)) continue;
        removeSubWindow(w);
        delete w;
        ++count;
    }
    return count;
}

bool Workspace::eventFilter(QObject* watched, QEvent* event) {
    // Hide, not close: a screen's Fechar only hides its child window.
    if (event->type() == QEvent::Hide) {
        auto* window = qobject_cast<QMdiSubWindow*>(watched);
        if (window && watched->isWidgetType() && !static_cast<QWidget*>(watched)->isVisible()) returnToLauncher(window);
    }
    return QMdiArea::eventFilter(watched, event);
}

void Workspace::returnToLauncher(QMdiSubWindow* closed) {
    const Launcher launcher = m_launchers.take(closed);
    if (!launcher.window || !launcher.window->isVisible()) return;
    setActiveSubWindow(launcher.window);
    // The toolkit leaves the focus nowhere when the active child window goes: the window and
    // control that launched the closed one take it back, so their keys work at once.
    if (QWidget* w = window(); w && !w->isActiveWindow()) w->activateWindow();
    if (launcher.focus && launcher.focus->isVisible())
        launcher.focus->setFocus(Qt::OtherFocusReason);
    else
        launcher.window->widget()->setFocus(Qt::OtherFocusReason);
}

void Workspace::onSubWindowActivated(QMdiSubWindow* window) {
    if (!window) return;  // the main window lost focus: not a change of child window
    auto* form = qobject_cast<TForm*>(window->widget());
    if (!form || form == m_active) return;
    m_active = form;
    form->activate();
}

}  // namespace vor::fw
