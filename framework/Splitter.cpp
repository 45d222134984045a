#include "Splitter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

namespace vor::fw {

TSplitter::TSplitter(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setCursor(Qt::SizeHorCursor);
}

QWidget* TSplitter::resizedControl() const {
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w != this && !w->isHidden() && w->geometry().right() + 1 == x()) return w;
    }
    return nullptr;
}

void TSplitter::moveBy(int dx) {
    QWidget* control = m_dragging ? m_control.data() : resizedControl();
    QWidget* parent = parentWidget();
    if (!control || !parent) return;
    const int start = m_dragging ? m_pressWidth : control->width();
    // What lies beyond the splitter keeps at least MinSize, as does the control itself.
    const int room = parent->contentsRect().right() + 1 - control->x() - width() - m_minSize;
    const int wanted = std::clamp(start + dx, m_minSize, std::max(m_minSize, room));
    if (wanted == control->width()) return;
    control->resize(wanted, control->height());
    // The parent's alignment layout places its aligned children again on a resize of the
    // parent; a resize to the same size is the way to ask it for a new placement.
    QResizeEvent again(parent->size(), parent->size());
    QCoreApplication::sendEvent(parent, &again);
}

int TSplitter::parentX(const QMouseEvent* event) const {
    // The parent's coordinates stay put while the splitter itself moves with the border.
    return mapToParent(event->position().toPoint()).x();
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_control = resizedControl();
    if (!m_control) return;
    m_dragging = true;
    m_pressX = parentX(event);
    m_pressWidth = m_control->width();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) moveBy(parentX(event) - m_pressX);
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging) moveBy(parentX(event) - m_pressX);
    m_dragging = false;
    m_control = nullptr;
}

void TSplitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

}  // namespace vor::fw
