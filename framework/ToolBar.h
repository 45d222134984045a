// The situation toggles' tool bar: check buttons that each change state by themselves, with
// images from an image list and fixed-width separators between them.
#pragma once

#include "Event.h"

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <vector>

namespace vor::fw {

// A list of equal-sized images (16 by 16 unless told otherwise), addressed by index.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* owner = nullptr, const QString& name = {}, int width = 16, int height = 16);
    // Appends image, scaled to the list's size when it differs; returns its index.
    int Add(const QPixmap& image);
    [[nodiscard]] int Count() const noexcept { return static_cast<int>(m_images.size()); }
    // The image at index; a null pixmap outside 0..Count()-1.
    [[nodiscard]] QPixmap Image(int index) const;
    [[nodiscard]] int Width() const noexcept { return m_width; }
    [[nodiscard]] int Height() const noexcept { return m_height; }

private:
    std::vector<QPixmap> m_images;
    int m_width = 16;
    int m_height = 16;
};

class TToolBar;

// A check button of a tool bar. Created with a TToolBar parent it appends itself to the bar.
class TToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit TToolButton(QWidget* parent = nullptr, const QString& name = {});

    // Whether the toggle is down (checked). Setting it from code runs no OnClick.
    [[nodiscard]] bool Down() const { return isChecked(); }
    void setDown(bool down) { setChecked(down); }
    // The picture from the bar's image list; -1 shows none.
    [[nodiscard]] int ImageIndex() const noexcept { return m_imageIndex; }
    void setImageIndex(int index);
    void setHint(const QString& hint) { setToolTip(hint); }
    [[nodiscard]] QString Hint() const { return toolTip(); }
    // Clicks from code as a user would: flips the state, then runs OnClick.
    void Click() { click(); }

    // Runs (guarded) after a click, with Down() already flipped.
    Event<QObject*> OnClick;

private:
    friend class TToolBar;
    void refreshImage();
    QPointer<TToolBar> m_bar;
    int m_imageIndex = -1;
};

class TToolBar : public QFrame {
    Q_OBJECT
public:
    explicit TToolBar(QWidget* parent = nullptr, const QString& name = {});

    void setImages(TImageList* images);
    [[nodiscard]] TImageList* Images() const noexcept { return m_images; }
    // Size of every button (23 by 22 by default).
    void setButtonSize(int width, int height);
    // Appends button (once) at the right end.
    void addButton(TToolButton* button);
    // Appends an empty gap of width pixels (a separator), named name.
    QWidget* addSeparator(int width, const QString& name = {});
    [[nodiscard]] int ButtonCount() const noexcept { return static_cast<int>(m_buttons.size()); }
    [[nodiscard]] TToolButton* Buttons(int index) const;

private:
    void place();
    QPointer<TImageList> m_images;
    std::vector<QPointer<QWidget>> m_items;
    std::vector<QPointer<TToolButton>> m_buttons;
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
};

}  // namespace vor::fw
