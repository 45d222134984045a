// What a user sees of a form's layout, as assertions: a widget is shown, lies inside its parent,
// does not cover its neighbours, and shows its whole text. These hold wherever the form
// description puts a widget, so a test written with them survives a widget moving and still
// catches one that ends up hidden, clipped or under another.
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace vor::test {

inline std::string nameOf(const QWidget* w) { return w->objectName().toStdString(); }

// The widget's rectangle in its parent's coordinates lies inside the parent.
inline void expectInsideParent(const QWidget* w) {
    ASSERT_NE(w->parentWidget(), nullptr) << nameOf(w);
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << nameOf(w) << " outside its parent";
}

// The widget's text fits the room it has: the width of its text in its own font is no more than
// the width the widget gives it (a label's contents, a button's beside its indicator or icon, a
// group box's title). Other widgets pass.
inline void expectTextWhole(const QWidget* w) {
    QString text;
    int room = w->contentsRect().width();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() || label->text().isEmpty()) return;
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        text = button->text();
        room = w->width() - button->sizeHint().width() + w->fontMetrics().horizontalAdvance(text);
    } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        text = box->title();
        room = w->width() - 8;  // the frame on both sides
    }
    text.remove(QLatin1Char('&'));
    if (text.isEmpty()) return;
    EXPECT_LE(w->fontMetrics().horizontalAdvance(text), room) << nameOf(w) << " cuts \"" << text.toStdString() << '"';
}

// Shown within its window (the window itself may be off screen), inside its parent, its text
// whole.
inline void expectShownWhole(const QWidget* w) {
    EXPECT_TRUE(w->isVisibleTo(w->window())) << nameOf(w) << " not shown";
    expectInsideParent(w);
    expectTextWhole(w);
}

// What of a widget a user sees: a radio button or check box shows its indicator and text from
// its left edge, whatever room it has beyond them; any other widget, its whole rectangle.
inline QRect paintedRect(const QWidget* w) {
    QRect r = w->geometry();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->isCheckable())
        r.setWidth(std::min(r.width(), button->sizeHint().width()));
    return r;
}

// No two of the widgets (children of one parent) cover what the other shows.
inline void expectNoOverlap(const std::vector<QWidget*>& widgets) {
    for (std::size_t i = 0; i < widgets.size(); ++i)
        for (std::size_t j = i + 1; j < widgets.size(); ++j)
            EXPECT_FALSE(paintedRect(widgets[i]).intersects(paintedRect(widgets[j])))
                << nameOf(widgets[i]) << " covers " << nameOf(widgets[j]);
}

// Each of the widgets shown whole as a child of parent, and none covering another.
inline void expectShownWholeIn(const QWidget* parent, const std::vector<QWidget*>& widgets) {
    for (const QWidget* w : widgets) {
        EXPECT_EQ(w->parentWidget(), parent) << nameOf(w);
        expectShownWhole(w);
    }
    expectNoOverlap(widgets);
}

// a is left of b on the same row: a ends before b starts, and they share some height.
inline void expectLeftOf(const QWidget* a, const QWidget* b) {
    EXPECT_LT(a->geometry().right(), b->geometry().left()) << nameOf(a) << " not left of " << nameOf(b);
    EXPECT_TRUE(a->geometry().top() <= b->geometry().bottom() && b->geometry().top() <= a->geometry().bottom())
        << nameOf(a) << " and " << nameOf(b) << " not on one row";
}

// a is above b: a ends before b starts.
inline void expectAbove(const QWidget* a, const QWidget* b) {
    EXPECT_LT(a->geometry().bottom(), b->geometry().top()) << nameOf(a) << " not above " << nameOf(b);
}

}  // namespace vor::test
