// The busy indicator over the host window: a translucent overlay with a spinning arc. Shows and
// hides nest (a fetch inside a fetch shows it again), so it counts: it is visible while more
// shows than hides have been made, and a hide with none outstanding does nothing, because a
// failure path may hide once more than it showed and must not hide a later show.
//
// The arc turns while a call waits (the wait keeps the window alive, see CallWait.h). Once the
// indicator has been up for the cancel delay it offers "Cancelar", which ends the call that
// waits as a failure.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>

class QAbstractButton;
class QTimer;

namespace vor::fw {

class BusyIndicator : public QObject {
    Q_OBJECT
public:
    // window: the host window the overlay covers (not owned; may go away first).
    explicit BusyIndicator(QWidget* window, QObject* parent = nullptr);
    ~BusyIndicator() override;

    // One more show. The first one puts the overlay over the whole window and paints it at
    // once (a call answered within a few milliseconds gives the event loop no turn). kind is
    // aviConnecting or aviFetching (Host.h); it only chooses the caption. Never fails; without a
    // window it only counts.
    void show(int kind);
    // Matches one show; the overlay goes when the outermost show is matched. Without an
    // outstanding show it does nothing (the depth never goes below 0).
    void hide();

    [[nodiscard]] int depth() const noexcept { return m_depth; }
    [[nodiscard]] bool isShowing() const noexcept { return m_depth > 0; }
    [[nodiscard]] int kind() const noexcept { return m_kind; }
    // The overlay widget (nullptr without a window), for screenshots and tests.
    [[nodiscard]] QWidget* overlay() const noexcept { return m_overlay; }
    // The "Cancelar" button on the overlay (nullptr without a window); hidden until the
    // indicator has been up for the cancel delay.
    [[nodiscard]] QAbstractButton* cancelButton() const noexcept;
    // How long the indicator is up before it offers Cancelar (2 s unless told).
    void setCancelDelay(std::chrono::milliseconds delay);

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_overlay;
    QTimer* m_timer = nullptr;
    QTimer* m_cancelTimer = nullptr;
    int m_depth = 0;
    int m_kind = 0;
};

}  // namespace vor::fw
