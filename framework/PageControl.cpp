/*
 * Links tab pages with their control and separates the user's page changes from those made by
 * code. addPage and setActivePage raise m_silent around the Qt call; currentChanged arrives during
 * that call, so the lambda sees the count and skips OnChange. SelectNextPage leaves the count
 * alone, so its change reaches the handler.
 */
#include "PageControl.h"

#include "Guard.h"

#include <QApplication>
#include <QTabBar>

namespace vor::fw {

TTabSheet::TTabSheet(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    if (auto* control = qobject_cast<TPageControl*>(parent)) control->addPage(this);
}

void TTabSheet::setCaption(const QString& caption) {
    m_caption = caption;
    if (m_pageControl) m_pageControl->setTabText(PageIndex(), caption);
}

int TTabSheet::PageIndex() const { return m_pageControl ? m_pageControl->indexOf(const_cast<TTabSheet*>(this)) : -1; }

TPageControl::TPageControl(QWidget* parent, const QString& name) : QTabWidget(parent) {
    setObjectName(name);
    setTabPosition(QTabWidget::South);
    setFocusPolicy(Qt::StrongFocus);
    tabBar()->setFocusPolicy(Qt::StrongFocus);
    connect(this, &QTabWidget::currentChanged, this, [this](int) {
        if (m_silent == 0) runGuarded([this] { OnChange(this); });
    });
}

void TPageControl::addPage(TTabSheet* page) {
    if (!page || page->m_pageControl == this) return;
    page->m_pageControl = this;
    // Qt makes the first page added current and emits currentChanged from within addTab, hence the
    // count around it.
    ++m_silent;
    addTab(page, page->Caption());
    --m_silent;
}

TTabSheet* TPageControl::Pages(int index) const { return qobject_cast<TTabSheet*>(widget(index)); }

TTabSheet* TPageControl::ActivePage() const { return qobject_cast<TTabSheet*>(currentWidget()); }

void TPageControl::setActivePage(TTabSheet* page) {
    if (!page || page->m_pageControl != this) return;
    ++m_silent;
    setCurrentWidget(page);
    --m_silent;
}

bool TPageControl::SelectNextPage(bool goForward) {
    if (count() == 0) return false;
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || (focused != this && !isAncestorOf(focused))) {
        tabBar()->setFocus(Qt::TabFocusReason);
        focused = QApplication::focusWidget();
        if (focused != tabBar()) return false;  // the exit of the control left refused
    }
    // Going back adds count() - 1 instead of subtracting 1, which keeps the remainder from turning
    // negative: with 3 pages, back from page 0 is (0 + 2) % 3 = 2.
    setCurrentIndex((currentIndex() + (goForward ? 1 : count() - 1)) % count());
    return true;
}

}  // namespace vor::fw
