// Page controls with their tabs along the bottom. The change event is the user's: a page
// brought to the front from code (entering the period panel shows the day page) must not
// run the change handler, which would fetch that page's data. The tab row takes the focus
// when clicked, as the desktop's does, so a click on a tab first leaves the control the focus
// was in and runs its exit; when that exit refuses, the click is held back (Form.h) and the
// page stays.
#pragma once

#include "Event.h"

#include <QTabWidget>

namespace vor::fw {

class TPageControl;

// One page; a page created with a TPageControl parent appends itself to that control.
class TTabSheet : public QWidget {
    Q_OBJECT
public:
    explicit TTabSheet(QWidget* parent = nullptr, const QString& name = {});
    [[nodiscard]] QString Caption() const { return m_caption; }
    // The tab's text.
    void setCaption(const QString& caption);
    [[nodiscard]] TPageControl* PageControl() const noexcept { return m_pageControl; }
    [[nodiscard]] int PageIndex() const;

private:
    friend class TPageControl;
    TPageControl* m_pageControl = nullptr;
    QString m_caption;
};

class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent = nullptr, const QString& name = {});

    // Appends page (once); adding pages runs no OnChange.
    void addPage(TTabSheet* page);
    [[nodiscard]] int PageCount() const { return count(); }
    // The page at index, or nullptr outside 0..PageCount()-1.
    [[nodiscard]] TTabSheet* Pages(int index) const;
    // The page in front, or nullptr when there are none.
    [[nodiscard]] TTabSheet* ActivePage() const;
    // Brings page to the front without running OnChange. A page of another control, or
    // nullptr, changes nothing.
    void setActivePage(TTabSheet* page);
    // Brings the next page (goForward) or the previous one to the front, wrapping around, as
    // the keyboard does: the focus first moves onto the tab row when it is outside the control,
    // so the exit of what it leaves runs; when that exit refuses, nothing changes and false
    // comes back. Runs OnChange as a tab click does.
    bool SelectNextPage(bool goForward);

    // Runs (guarded) after the user brought another page to the front: a tab click or the
    // keyboard. Pages set from code never run it.
    Event<QObject*> OnChange;

private:
    int m_silent = 0;
};

}  // namespace vor::fw
