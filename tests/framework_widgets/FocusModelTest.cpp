#include "Packets.h"
#include "common/RecordingHost.h"
#include "framework/Calendar.h"
#include "framework/DBControls.h"
#include "framework/DBSortGrid.h"
#include "framework/DateEditPlus.h"
#include "framework/Exceptions.h"
#include "framework/MaskEdit.h"
#include "framework/PageControl.h"
#include "framework/ToolBar.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

using testing::codesPacket;

// A form in a child window of the workspace with a field whose exit refuses while told to,
// and one control of every kind to click.
class FocusForm : public TForm {
public:
    FocusForm() {
        field = new TMaskEdit(this, QStringLiteral("field"));
        field->setGeometry(4, 4, 60, 20);
        field->OnExit.connect([this](QObject*) {
            ++exits;
            if (refuse) throw Exception("saída recusada");
        });
        grid = new TDBSortGrid(this, QStringLiteral("grid"));
        grid->setGeometry(4, 30, 240, 120);
        grid->addColumn(QStringLiteral("CODE"), QString::fromUtf8("Código"));
        grid->addColumn(QStringLiteral("NAME"), QStringLiteral("Nome"), 100);
        grid->setDataSource(&dts);
        cds.loadPacket(codesPacket({{"001", "Ana"}, {"002", "Bruno"}, {"003", "Carla"}}));
        cds.AfterScroll.connect([this](TDataSet&) { ++scrolls; });
        edit = new TMaskEdit(this, QStringLiteral("edit"));
        edit->setGeometry(250, 4, 60, 20);
        date = new TDateEditPlus(this, QStringLiteral("date"));
        date->setGeometry(320, 4, 100, 20);
        calendar = new TNCalendar(this, QStringLiteral("calendar"));
        calendar->setGeometry(250, 30, 175, 130);
        calendar->setUseCurrentDate(false);
        calendar->setDate(EncodeDate(2024, 3, 14));
        pages = new TPageControl(this, QStringLiteral("pages"));
        pages->setGeometry(4, 170, 240, 100);
        new TTabSheet(pages, QStringLiteral("one"));
        pages->Pages(0)->setCaption(QStringLiteral("Um"));
        new TTabSheet(pages, QStringLiteral("two"));
        pages->Pages(1)->setCaption(QStringLiteral("Dois"));
        pages->OnChange.connect([this](QObject*) { ++pageChanges; });
        button = new QPushButton(QStringLiteral("Ok"), this);
        button->setGeometry(250, 170, 60, 24);
        connect(button, &QPushButton::clicked, this, [this] { ++buttonClicks; });
        flat = new TButtonFlat(this, QStringLiteral("flat"));
        flat->setGeometry(320, 170, 21, 21);
        flat->OnClick.connect([this](QObject*) { ++flatClicks; });
        bar = new TToolBar(this, QStringLiteral("bar"));
        bar->setGeometry(350, 170, 60, 26);
        toggle = new TToolButton(bar, QStringLiteral("toggle"));
        toggle->OnClick.connect([this](QObject*) { ++toggleClicks; });
        navigator = new TDBNavigator(this, QStringLiteral("navigator"));
        navigator->setGeometry(250, 210, 100, 25);
        navigator->setDataSource(&dts);
        setDesignSize(440, 280);
    }
    TClientDataSet cds{nullptr, QStringLiteral("cds")};
    TDataSource dts{nullptr, &cds, QStringLiteral("dts")};
    TMaskEdit* field = nullptr;
    TDBSortGrid* grid = nullptr;
    TMaskEdit* edit = nullptr;
    TDateEditPlus* date = nullptr;
    TNCalendar* calendar = nullptr;
    TPageControl* pages = nullptr;
    QPushButton* button = nullptr;
    TButtonFlat* flat = nullptr;
    TToolBar* bar = nullptr;
    TToolButton* toggle = nullptr;
    TDBNavigator* navigator = nullptr;
    bool refuse = true;
    int exits = 0, scrolls = 0, pageChanges = 0, buttonClicks = 0, flatClicks = 0, toggleClicks = 0;
};

class FocusModel : public ::testing::Test {
protected:
    void SetUp() override {
        form = new FocusForm();
        Application::adopt(form);
        host.showForm(form);
        QApplication::setActiveWindow(&host.window());
        form->field->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), form->field);
        form->exits = form->scrolls = 0;
    }
    static void click(QWidget* w, QPoint at) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    test::RecordingHost host;
    FocusForm* form = nullptr;  // the host's window owns it
};

// When the exit of the control the focus leaves refuses, the mouse press that tried to move
// the focus is held back whatever control it hit: the focus stays, the control does not act,
// and the one failure is reported once.
TEST_F(FocusModel, RefusedExitHoldsTheClickOnEveryKindOfControl) {
    const struct {
        const char* target;
        std::function<void(FocusForm&)> press;
        std::function<void(FocusForm&)> expectUnchanged;
    } cases[] = {
        {"grid cell", [](FocusForm& f) { click(f.grid->viewport(), f.grid->cellRect(2, 1).center()); },
         [](FocusForm& f) {
             EXPECT_EQ(f.cds.RecNo(), 0);
             EXPECT_EQ(f.grid->currentIndex().row(), 0);
             EXPECT_EQ(f.scrolls, 0);
         }},
        {"masked edit", [](FocusForm& f) { click(f.edit, QPoint(5, 5)); }, [](FocusForm&) {}},
        {"date edit", [](FocusForm& f) { click(f.date->lineEdit(), QPoint(5, 5)); }, [](FocusForm&) {}},
        {"calendar day", [](FocusForm& f) { click(f.calendar, f.calendar->dayRect(20).center()); },
         [](FocusForm& f) { EXPECT_EQ(f.calendar->DateElement(3), 14); }},
        {"tab", [](FocusForm& f) { click(f.pages->tabBar(), f.pages->tabBar()->tabRect(1).center()); },
         [](FocusForm& f) {
             EXPECT_EQ(f.pages->ActivePage(), f.pages->Pages(0));
             EXPECT_EQ(f.pageChanges, 0);
         }},
        {"push button", [](FocusForm& f) { click(f.button, f.button->rect().center()); },
         [](FocusForm& f) { EXPECT_EQ(f.buttonClicks, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        host.reports.clear();
        form->exits = 0;
        c.press(*form);
        EXPECT_EQ(QApplication::focusWidget(), form->field);
        EXPECT_EQ(form->exits, 1);
        EXPECT_EQ(host.reports, QStringList{QString::fromUtf8("saída recusada")});
        c.expectUnchanged(*form);
    }
}

// The held press takes its release and double click with it, and only those: the next
// press, once the exit passes, acts as usual.
TEST_F(FocusModel, NextClickActsOnceTheExitPasses) {
    click(form->grid->viewport(), form->grid->cellRect(2, 1).center());
    EXPECT_EQ(form->cds.RecNo(), 0);
    form->refuse = false;
    click(form->grid->viewport(), form->grid->cellRect(2, 1).center());
    EXPECT_EQ(QApplication::focusWidget(), form->grid);
    EXPECT_EQ(form->cds.RecNo(), 2);
    EXPECT_EQ(form->scrolls, 1);
}

// Controls that never take the focus work without an exit, whatever the field holds.
TEST_F(FocusModel, ControlsWithoutFocusWorkWithoutAnExit) {
    click(form->flat, form->flat->rect().center());
    click(form->toggle, form->toggle->rect().center());
    QToolButton* next = form->navigator->button(TNavigateBtn::nbNext);
    click(next, next->rect().center());
    EXPECT_EQ(form->flatClicks, 1);
    EXPECT_EQ(form->toggleClicks, 1);
    EXPECT_EQ(form->cds.RecNo(), 1);
    EXPECT_EQ(form->exits, 0);
    EXPECT_EQ(QApplication::focusWidget(), form->field);
    EXPECT_TRUE(host.reports.isEmpty());
}

// A key that moves the focus does nothing else when the exit refuses: Tab leaves the focus
// on the field, and a page key leaves the page; once the exit passes, both go through.
TEST_F(FocusModel, RefusedExitHoldsTabAndPageKeys) {
    form->setPageKeys(form->pages);
    QTest::keyClick(form->field, Qt::Key_Tab);
    QTest::keyClick(form->field, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->field);
    EXPECT_EQ(form->pages->ActivePage(), form->pages->Pages(0));
    EXPECT_EQ(form->pageChanges, 0);
    EXPECT_EQ(host.reports.size(), 2);
    form->refuse = false;
    QTest::keyClick(form->field, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->pages->tabBar());
    EXPECT_EQ(form->pages->ActivePage(), form->pages->Pages(1));
    EXPECT_EQ(form->pageChanges, 1);
    // Wrapping around, backwards as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(form->pages->ActivePage(), form->pages->Pages(1));
    EXPECT_EQ(form->pageChanges, 3);
}

// Ctrl+Tab leaves a grid that takes Tab for its cells (Tab alone moves between the cells), and
// Ctrl+Shift+Tab leaves it backwards; elsewhere Ctrl+Tab turns the page.
TEST_F(FocusModel, CtrlTabLeavesAGridThatTakesTab) {
    form->refuse = false;
    form->setPageKeys(form->pages);
    form->grid->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(form->grid->tabKeyNavigation());
    QTest::keyClick(form->grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->grid);
    EXPECT_EQ(form->grid->currentIndex().column(), 1);
    QTest::keyClick(form->grid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->edit);
    form->grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form->grid, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), form->field);
    EXPECT_EQ(form->pageChanges, 0);
    QTest::keyClick(form->field, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->pages->ActivePage(), form->pages->Pages(1));
}

}  // namespace
}  // namespace vor::fw
