// Forms and the focus rules that the screens rely on.
//
// A form keeps its own active control. Enter and exit events follow that control: when it
// moves from one control to another inside the form, the controls (and containers) that are
// left get their exit event, innermost first, and those entered get their enter event,
// outermost first. Focus that moves to another window (a message box, the pick list, a modal
// dialog) is no exit, and coming back from it is no enter. A focus change made by a handler
// while events are being delivered raises no further events, so a handler that puts the focus
// back on the field at fault does not re-enter itself; when an exit handler raises, the focus
// stays where the handler left it (on the control that was left, unless it moved it).
//
// A control acts on a click only once it really holds the focus, as the desktop's own grids
// do: when the exit that a mouse press set off raises, that press is held back with its
// release, so the grid clicked does not change row, the tab clicked does not change page and
// the button clicked does not click. Controls that never take the focus (flat buttons, tool
// buttons, the navigator) set off no exit and keep working. A key that moves the focus (Tab)
// does nothing else, so a refused move leaves nothing to hold back.
//
// Keyboard: Ctrl+Tab and Ctrl+Shift+Tab leave a grid that takes Tab for itself (its Tab moves
// between cells); elsewhere they, like Ctrl+PgDn and Ctrl+PgUp, move between the pages of the
// form's page control (setPageKeys). A dialog form closes on Escape, as its close button does.
#pragma once

#include "Event.h"

#include <QPointer>
#include <functional>
#include <utility>
#include <QWidget>

class QMdiSubWindow;

namespace vor::fw {

class TPageControl;

// Enter and exit events of a control or container (mixed into components that have them).
class FocusEvents {
public:
    virtual ~FocusEvents() = default;
    Event<QObject*> OnEnter;
    Event<QObject*> OnExit;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// A child window of the host's multiple-document area, or a window of its own (a dialog).
enum class TFormStyle { fsMDIChild, fsNormal };

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // Named events of the base forms; a descendant overrides the one it handles.
    virtual void FormCreate(QObject* sender);
    virtual void FormActivate(QObject* sender);
    virtual void FormClose(QObject* sender, TCloseAction& action);

    // Runs FormCreate; its exceptions propagate (the creation fails).
    void create();
    // The host's workspace calls this when the form becomes the active child window.
    // Runs FormActivate guarded: a failure is reported and the form stays usable.
    void activate();
    // Asks FormClose what to do, then hides (caHide) or does nothing (caNone). Returns whether
    // the form was hidden.
    bool closeForm();

    // Shows the form among the host's child windows and brings it to the front.
    void Show();
    void Repaint();

    [[nodiscard]] QString Caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }
    [[nodiscard]] QWidget* ActiveControl() const { return m_activeControl; }
    // The design size of the form's client area.
    void setDesignSize(int width, int height);
    [[nodiscard]] QSize sizeHint() const override { return m_designSize.isValid() ? m_designSize : QWidget::sizeHint(); }
    // The screen code that names the form's screenshots and saved options.
    [[nodiscard]] virtual QString ScreenCode() const { return objectName(); }
    // The views a screenshot shows, each the file's base name (empty: the screen code) and how
    // to bring the view to the front (may be empty); one view by default.
    [[nodiscard]] virtual QList<std::pair<QString, std::function<void()>>> screenViews() { return {{QString(), {}}}; }
    [[nodiscard]] TFormStyle FormStyle() const noexcept { return m_formStyle; }
    // Set before the form is handed to the host.
    void setFormStyle(TFormStyle style) { m_formStyle = style; }
    // Number of activations delivered so far (FormActivate runs).
    [[nodiscard]] int activationCount() const noexcept { return m_activations; }
    // The page control that Ctrl+PgDn/PgUp (and Ctrl+Tab outside a grid that takes Tab) turn
    // the pages of, wherever the focus is in the form; nullptr: none.
    void setPageKeys(TPageControl* pages);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go round the form's own controls that take the focus by Tab.
    bool focusNextPrevChild(bool next) override;

private:
    void onFocusChanged(QWidget* old, QWidget* now);
    void deliverFocusMove(QWidget* from, QWidget* to, Qt::FocusReason reason);
    void pageKey(bool forward, bool tabKey);

    QPointer<QWidget> m_activeControl;
    QPointer<TPageControl> m_pageKeys;
    QSize m_designSize;
    TFormStyle m_formStyle = TFormStyle::fsMDIChild;
    bool m_delivering = false;
    int m_activations = 0;
};

// The application object: forms are created through it and it owns them (through the host).
namespace Application {
// Creates a form of type F, stores it in ref, hands it to the host and runs its creation
// step. When the creation step raises, the form is destroyed, ref is reset to nullptr and the
// exception propagates.
template <class F>
void CreateForm(F*& ref);
void adopt(TForm* form);
// Destroys a form that failed to be created, with the child window that the host gave it.
void discard(TForm* form);
}  // namespace Application

template <class F>
void Application::CreateForm(F*& ref) {
    auto* form = new F();
    ref = form;
    try {
        adopt(form);
        form->create();
    } catch (...) {
        ref = nullptr;
        discard(form);
        throw;
    }
}

}  // namespace vor::fw
