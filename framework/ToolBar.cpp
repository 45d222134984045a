/*
 * Lays out check buttons and gaps in a row, with pictures from a shared image list. A button
 * created with a bar as its parent adds itself through addButton, which also points it back at the
 * bar; refreshImage finds the list that way. Adding an item or changing the button size ends in
 * place(), which positions the items and fits the bar to them.
 */
#include "ToolBar.h"

#include "Guard.h"

namespace vor::fw {

TImageList::TImageList(QObject* owner, const QString& name, int width, int height)
    : QObject(owner), m_width(width), m_height(height) {
    setObjectName(name);
}

int TImageList::Add(const QPixmap& image) {
    // A null image is stored as it is, so it still takes an index.
    m_images.push_back(image.size() == QSize(m_width, m_height) || image.isNull()
                           ? image
                           : image.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return Count() - 1;
}

QPixmap TImageList::Image(int index) const {
    return index >= 0 && index < Count() ? m_images[static_cast<std::size_t>(index)] : QPixmap();
}

TToolButton::TToolButton(QWidget* parent, const QString& name) : QToolButton(parent) {
    setObjectName(name);
    setCheckable(true);
    setAutoExclusive(false);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    // The platform style draws a checked flat button barely apart from an unchecked one; a
    // planner must see at a glance which situations are in the list.
    setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 2px; }"
                                 "QToolButton:hover { border-color: #7f9dc4; }"
                                 "QToolButton:checked { background-color: #a9c3e6; border: 1px solid #24528f; }"));
    // Unlike toggled, clicked isn't emitted by setChecked, which is why setDown runs no OnClick.
    connect(this, &QAbstractButton::clicked, this, [this] { runGuarded([this] { OnClick(this); }); });
    if (auto* bar = qobject_cast<TToolBar*>(parent)) bar->addButton(this);
}

void TToolButton::setImageIndex(int index) {
    m_imageIndex = index;
    refreshImage();
}

void TToolButton::refreshImage() {
    const TImageList* images = m_bar ? m_bar->Images() : nullptr;
    const QPixmap image = images ? images->Image(m_imageIndex) : QPixmap();
    setIcon(image.isNull() ? QIcon() : QIcon(image));
    if (images) setIconSize(QSize(images->Width(), images->Height()));
}

TToolBar::TToolBar(QWidget* parent, const QString& name) : QFrame(parent) {
    setObjectName(name);
    setFrameShape(QFrame::StyledPanel);  // edge borders on all sides
}

// The list isn't watched: an image added later reaches a button only at its next refreshImage, so
// fill the list first.
void TToolBar::setImages(TImageList* images) {
    m_images = images;
    for (const auto& b : m_buttons)
        if (b) b->refreshImage();
}

void TToolBar::setButtonSize(int width, int height) {
    m_buttonWidth = width;
    m_buttonHeight = height;
    place();
}

void TToolBar::addButton(TToolButton* button) {
    if (!button || button->m_bar == this) return;
    button->setParent(this);
    button->m_bar = this;
    // m_items holds the gaps too and gives the layout order; m_buttons leaves them out, so after
    // button, gap, button, Buttons(1) is the second button.
    m_items.emplace_back(button);
    m_buttons.emplace_back(button);
    button->refreshImage();
    // setParent hides a widget, so it has to be shown again.
    button->show();
    place();
}

QWidget* TToolBar::addSeparator(int width, const QString& name) {
    auto* gap = new QWidget(this);
    gap->setObjectName(name);
    gap->resize(width, m_buttonHeight);
    m_items.emplace_back(gap);
    place();
    return gap;
}

TToolButton* TToolBar::Buttons(int index) const {
    return index >= 0 && index < ButtonCount() ? m_buttons[static_cast<std::size_t>(index)].data() : nullptr;
}

void TToolBar::place() {
    // Sizes itself to its buttons, as the bar of the situation toggles does.
    const int frame = frameWidth();
    int x = frame;
    for (const auto& item : m_items) {
        // An item deleted elsewhere leaves a null pointer behind.
        if (!item) continue;
        const bool isButton = qobject_cast<TToolButton*>(item.data()) != nullptr;
        const int w = isButton ? m_buttonWidth : item->width();
        item->setGeometry(x, frame, w, m_buttonHeight);
        x += w;
    }
    // With a frame of 1, two buttons of 23 by 22 and a gap of 8 bring x to 55, so the bar is 56
    // wide and at least 24 high.
    setMinimumSize(x + frame, m_buttonHeight + 2 * frame);
    resize(x + frame, std::max(height(), m_buttonHeight + 2 * frame));
}

}  // namespace vor::fw
