// Choosing from the host's menu bar with the mouse, as a user does.
#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::test {

// Opens the menu title of window's menu bar with the mouse, moves over item and clicks it (the
// hover shows the item's tip in the status bar). A fatal failure when either is missing.
inline void chooseFromMenu(QMainWindow& window, const QString& title, const QString& item) {
    QMenuBar* bar = window.menuBar();
    QAction* menuAction = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == title) menuAction = a;
    ASSERT_NE(menuAction, nullptr) << title.toStdString();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
    QMenu* menu = menuAction->menu();
    ASSERT_TRUE(menu->isVisible());
    QAction* target = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == item) target = a;
    ASSERT_NE(target, nullptr) << item.toStdString();
    const QPoint at = menu->actionGeometry(target).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
}

}  // namespace vor::test
