// A splitter between two aligned controls: dragging it moves the border, resizing the control
// aligned on its near side (the one whose far edge touches it), while the control that fills
// the rest takes up what is left, as the desktop forms' splitters do.
#pragma once

#include <QPointer>
#include <QWidget>

namespace vor::fw {

class TSplitter : public QWidget {
    Q_OBJECT
public:
    // A vertical bar (drag left and right) with the horizontal-resize cursor.
    explicit TSplitter(QWidget* parent = nullptr, const QString& name = {});

    // The narrowest the resized control, and the part left beyond the splitter, may become.
    [[nodiscard]] int MinSize() const noexcept { return m_minSize; }
    void setMinSize(int size) { m_minSize = size < 0 ? 0 : size; }

    // The control a drag resizes: the visible sibling whose right edge touches the splitter's
    // left edge; nullptr when there is none (the drag then does nothing).
    [[nodiscard]] QWidget* resizedControl() const;
    // Moves the border by dx pixels as a drag would (held within MinSize on both sides).
    void moveBy(int dx);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int parentX(const QMouseEvent* event) const;
    QPointer<QWidget> m_control;
    int m_pressX = 0;
    int m_pressWidth = 0;
    int m_minSize = 30;
    bool m_dragging = false;
};

}  // namespace vor::fw
