/*
 * Dims a window while a call waits: an Overlay child widget paints the spinner, and two timers
 * owned by BusyIndicator drive it. The outermost show places and paints the overlay and starts
 * both timers, one turning the arc and the other revealing the cancel button once. A click on that
 * button goes straight to CallWait, so the indicator itself stays up until its shows are matched
 * by hides.
 */
#include "BusyIndicator.h"

#include "CallWait.h"
#include "Host.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace vor::fw {

namespace {
constexpr int kSpinner = 48;

// Covers its parent, swallows the mouse over it and paints the spinner, with Cancelar under it.
class Overlay : public QWidget {
public:
    explicit Overlay(QWidget* parent) : QWidget(parent), m_cancel(new QPushButton(QStringLiteral("Cancelar"), this)) {
        setObjectName(QStringLiteral("busyIndicator"));
        setAttribute(Qt::WA_NoSystemBackground);
        setCursor(Qt::WaitCursor);
        m_cancel->setObjectName(QStringLiteral("btnCancelar"));
        // The focus stays where the screen left it: a focus move would be an exit of its field.
        m_cancel->setFocusPolicy(Qt::NoFocus);
        m_cancel->setCursor(Qt::ArrowCursor);
        m_cancel->hide();
        CallWait::acceptInput(m_cancel);
        QObject::connect(m_cancel, &QPushButton::clicked, m_cancel, [] { CallWait::requestCancel(); });
        parent->installEventFilter(this);
        hide();
    }
    // Each tick turns the arc by 30 degrees; at the 80 ms interval a full turn takes 12 ticks,
    // about 960 ms.
    void step() {
        m_angle = (m_angle + 30) % 360;
        update();
    }
    void setCaption(const QString& caption) { m_caption = caption; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }
    // Puts the button 8 pixels below the white panel: in a window 600 high the panel ends at 360
    // (300 + 24 + 36) and the button starts at 368 (300 + 24 + 44).
    void place() {
        setGeometry(parentWidget()->rect());
        const QSize size = m_cancel->sizeHint();
        m_cancel->setGeometry(width() / 2 - size.width() / 2, height() / 2 + kSpinner / 2 + 44, size.width(),
                              size.height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        // False lets the window go on to handle its own resize; the overlay only follows it.
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 60));
        const int size = kSpinner;
        const QRect box(width() / 2 - size / 2, height() / 2 - size / 2, size, size);
        p.setBrush(QColor(255, 255, 255, 220));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box.adjusted(-16, -16, 16, 36), 8, 8);
        p.setPen(QPen(QColor(0x20, 0x60, 0xC0), 5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the negated start
        // makes the arc turn clockwise; the span of 270 leaves a quarter open, which makes the
        // turning visible.
        p.drawArc(box.adjusted(6, 6, -6, -6), -m_angle * 16, 270 * 16);
        p.setPen(Qt::black);
        p.drawText(QRect(box.left() - 16, box.bottom() + 4, size + 32, 28), Qt::AlignCenter, m_caption);
    }

private:
    QPushButton* m_cancel;
    int m_angle = 0;
    QString m_caption;
};
}  // namespace

BusyIndicator::BusyIndicator(QWidget* window, QObject* parent) : QObject(parent), m_window(window) {
    if (m_window) m_overlay = new Overlay(m_window);
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The header holds a plain QWidget pointer because Overlay is local here; the cast holds
        // as long as the constructor alone assigns m_overlay. It is null once the window has
        // deleted its child.
        if (auto* o = static_cast<Overlay*>(m_overlay.data())) o->step();
    });
    m_cancelTimer = new QTimer(this);
    m_cancelTimer->setSingleShot(true);
    m_cancelTimer->setTimerType(Qt::PreciseTimer);  // never offered before its delay
    m_cancelTimer->setInterval(2000);
    connect(m_cancelTimer, &QTimer::timeout, this, [this] {
        if (auto* button = cancelButton()) {
            button->show();
            button->raise();
        }
    });
}

QAbstractButton* BusyIndicator::cancelButton() const noexcept {
    auto* o = static_cast<Overlay*>(m_overlay.data());
    return o ? o->cancelButton() : nullptr;
}

void BusyIndicator::setCancelDelay(std::chrono::milliseconds delay) {
    // Changing the interval of a running timer restarts it, so a delay set while the indicator is
    // up counts from this call.
    m_cancelTimer->setInterval(static_cast<int>(delay.count()));
}

BusyIndicator::~BusyIndicator() { delete m_overlay.data(); }

void BusyIndicator::show(int kind) {
    ++m_depth;
    // A nested show leaves kind and caption as the outermost one set them, and does not restart
    // the cancel delay.
    if (m_depth > 1) return;
    m_kind = kind;
    auto* o = static_cast<Overlay*>(m_overlay.data());
    if (!o || !m_window) return;
    o->setCaption(kind == aviConnecting ? QStringLiteral("Conectando...") : QStringLiteral("Buscando..."));
    o->place();
    o->cancelButton()->hide();
    o->raise();
    o->show();
    o->repaint();
    m_timer->start();
    m_cancelTimer->start();
}

void BusyIndicator::hide() {
    if (m_depth == 0) return;
    // Only the hide that brings the depth to 0 goes on; after two shows the first hide leaves 1
    // and the timers keep running.
    if (--m_depth > 0) return;
    m_timer->stop();
    m_cancelTimer->stop();
    if (auto* button = cancelButton()) button->hide();
    if (m_overlay) m_overlay->hide();
}

}  // namespace vor::fw
