// A refresh asked for by a change elsewhere waits for the user to finish what they are doing on
// the screen, and never takes the focus.
#include "framework/ActivityChanges.h"
#include "framework/MaskEdit.h"
#include "framework/ScreenRefresh.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using vor::fw::ScreenRefresh;

namespace {

// A screen with two fields and a button, shown and active.
struct Screen {
    QWidget window;
    vor::fw::TMaskEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QPushButton* button = nullptr;
    int refreshed = 0;
    std::unique_ptr<ScreenRefresh> refresh;
    Screen() {
        auto* layout = new QVBoxLayout(&window);
        first = new vor::fw::TMaskEdit(&window);
        second = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("Ok"), &window);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(button);
        refresh = std::make_unique<ScreenRefresh>(&window, [this] { ++refreshed; });
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

void settle() {
    for (int i = 0; i < 5; ++i) QTest::qWait(40);
}

}  // namespace

// With a field being typed in, the refresh waits; leaving the field (Tab) lets it run, once
// however often it was asked, and the focus stays where the user put it.
TEST(ScreenRefreshTest, FieldBeingEditedDelaysRefreshUntilItIsLeft) {
    Screen s;
    s.first->setFocus();
    QTest::keyClick(s.first, Qt::Key_Home);
    QTest::keyClicks(s.first, "0830");
    s.refresh->request();
    s.refresh->request();
    settle();
    EXPECT_EQ(s.refreshed, 0);
    EXPECT_TRUE(s.refresh->pending());
    QTest::keyClick(s.first, Qt::Key_Tab);
    settle();
    EXPECT_EQ(s.refreshed, 1);
    EXPECT_EQ(QApplication::focusWidget(), s.second);
}

// A field that only has the focus, untouched, is no edit under way: the refresh runs at once.
TEST(ScreenRefreshTest, FocusWithoutTypingIsIdle) {
    Screen s;
    s.second->setFocus();
    s.refresh->request();
    EXPECT_EQ(s.refreshed, 1);
    EXPECT_EQ(QApplication::focusWidget(), s.second);
}

// A mouse button held on the screen (the start of a drag) delays the refresh until released.
TEST(ScreenRefreshTest, HeldMouseButtonDelaysRefresh) {
    Screen s;
    QTest::mousePress(s.button, Qt::LeftButton);
    s.refresh->request();
    settle();
    EXPECT_EQ(s.refreshed, 0);
    QTest::mouseRelease(s.button, Qt::LeftButton);
    settle();
    EXPECT_EQ(s.refreshed, 1);
}

// An open dialog delays the refresh until it is closed.
TEST(ScreenRefreshTest, OpenDialogDelaysRefresh) {
    Screen s;
    int seenWhileOpen = -1;
    QDialog dialog(&s.window);
    QTimer::singleShot(0, &dialog, [&] {
        s.refresh->request();
        settle();
        seenWhileOpen = s.refreshed;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    dialog.exec();
    settle();
    EXPECT_EQ(seenWhileOpen, 0);
    EXPECT_EQ(s.refreshed, 1);
}

// Which changes touch a screen: its branch, its operator (any when it shows all), a period
// that overlaps; a change of everything touches every screen of its branch, or of all branches.
TEST(ScreenRefreshTest, WhatAChangeTouches) {
    using vor::fw::ActivityChanges;
    using vor::fw::TActivityChange;
    const TActivityChange change{"0001", "000123", 100.25, 100.5};
    TActivityChange import{"0001", "", 0, 0, true};
    TActivityChange resumed{"", "", 0, 0, true};
    struct Case {
        const TActivityChange& change;
        const char* branch;
        const char* op;
        double start, end;
        bool touched;
    } cases[] = {
        {change, "0001", "000123", 100, 101, true},
        {change, "0001", "000123      ", 100, 101, true},
        {change, "0001", "", 90, 100.3, true},
        {change, "0002", "000123", 100, 101, false},
        {change, "0001", "000124", 100, 101, false},
        {change, "0001", "000123", 100.5, 101, true},   // the change ends as the period starts
        {change, "0001", "000123", 100.6, 101, false},
        {change, "0001", "000123", 90, 100.2, false},
        {import, "0001", "000999", 1, 2, true},
        {import, "0003", "", 1, 2, false},
        {resumed, "0003", "000999", 1, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActivityChanges::concerns(c.change, c.branch, c.op, c.start, c.end), c.touched)
            << c.branch << " " << c.op << " " << c.start << ".." << c.end;
}
