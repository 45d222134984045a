// The host's multiple-document area: forms created through the application object become its
// child windows. A form is activated when it becomes the active child window; focus that goes
// to another window and comes back (a message box, a modal dialog) is no new activation.
#pragma once

#include <QHash>
#include <QMdiArea>
#include <QPointer>

#include "Form.h"

namespace vor::fw {

class TForm;

class Workspace : public QMdiArea {
    Q_OBJECT
public:
    explicit Workspace(QWidget* parent = nullptr);

    // Takes a form created through the application object (not shown yet); the workspace owns
    // it from then on. A child-window form is wrapped in a child window; any other form becomes
    // a dialog window over the workspace's main window.
    void adopt(TForm* form);
    // Shows form, restored when it was minimised, in front of the other child windows, and
    // makes it the active child window, activating it when it was not. When form is closed
    // later, the child window that was active before it comes back to the front with the focus
    // on the control that had it (when both are still there).
    void showForm(TForm* form);
    // The child-window forms adopted so far, in order, still alive.
    [[nodiscard]] QList<TForm*> forms() const;
    // Destroys every adopted form whose class lives in the given shared object file (the host
    // does this before it unloads a package). Returns how many were destroyed.
    int destroyFormsOf(const QString& libraryPath);
    // The form that was activated last.
    [[nodiscard]] TForm* activeForm() const { return m_active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSubWindowActivated(QMdiSubWindow* window);
    void returnToLauncher(QMdiSubWindow* closed);

    // Who was in front when a child window was shown: where its close takes the user back.
    struct Launcher {
        QPointer<QMdiSubWindow> window;
        QPointer<QWidget> focus;
    };
    QHash<QMdiSubWindow*, Launcher> m_launchers;
    QPointer<TForm> m_active;
    QList<QPointer<TForm>> m_dialogs;
};

}  // namespace vor::fw
