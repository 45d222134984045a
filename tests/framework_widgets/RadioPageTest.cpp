#include "common/RecordingHost.h"
#include "framework/Exceptions.h"
#include "framework/PageControl.h"
#include "framework/RadioButton.h"

#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

// A criterion's box: "Todos" and "Lista", counting their click handlers.
struct RadioBox {
    TGroupBox box{nullptr, QStringLiteral("GroupBox1")};
    TRadioButton* todos = new TRadioButton(&box, QStringLiteral("rbtTodosDep"));
    TRadioButton* lista = new TRadioButton(&box, QStringLiteral("rbtListaDep"));
    int todosClicks = 0;
    int listaClicks = 0;
    RadioBox() {
        todos->setGeometry(8, 16, 81, 17);
        lista->setGeometry(8, 40, 81, 17);
        box.resize(124, 67);
        todos->setChecked(true);
        todos->OnClick.connect([this](QObject*) { ++todosClicks; });
        lista->OnClick.connect([this](QObject*) { ++listaClicks; });
        box.show();
    }
};

// Selecting a radio that was not selected, from code or by a click, deselects the other and
// runs its click handler once; selecting the selected one, or clicking it, changes nothing
// and runs no handler; clearing from code runs none.
TEST(RadioButton, SelectingAnUnselectedRadioRunsItsClickOnce) {
    enum Action { CodeTrue, CodeFalse, UserClick };
    const struct {
        Action action;
        bool onLista;
        int todosClicks, listaClicks;
        bool todosChecked, listaChecked;
    } steps[] = {
        {CodeTrue, true, 0, 1, false, true},   {CodeTrue, true, 0, 1, false, true},
        {UserClick, true, 0, 1, false, true},  {UserClick, false, 1, 1, true, false},
        {UserClick, false, 1, 1, true, false}, {CodeTrue, false, 1, 1, true, false},
        {CodeFalse, false, 1, 1, false, false}, {CodeTrue, false, 2, 1, true, false},
        {CodeFalse, true, 2, 1, true, false},
    };
    RadioBox b;
    int n = 0;
    for (const auto& s : steps) {
        TRadioButton* target = s.onLista ? b.lista : b.todos;
        switch (s.action) {
            case CodeTrue: target->setChecked(true); break;
            case CodeFalse: target->setChecked(false); break;
            case UserClick: QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(6, target->height() / 2)); break;
        }
        EXPECT_EQ(b.todosClicks, s.todosClicks) << "step " << n;
        EXPECT_EQ(b.listaClicks, s.listaClicks) << "step " << n;
        EXPECT_EQ(b.todos->Checked(), s.todosChecked) << "step " << n;
        EXPECT_EQ(b.lista->Checked(), s.listaChecked) << "step " << n;
        ++n;
    }
}

// A handler's failure comes out of the code that selected the radio (the caller handles it);
// from a user's click it is reported by the guard and goes no further.
TEST(RadioButton, HandlerFailureReachesTheCodeCallerAndIsGuardedForTheUser) {
    test::RecordingHost host;
    RadioBox b;
    b.lista->OnClick.connect([](QObject*) { throw Exception("falhou"); });
    EXPECT_THROW(b.lista->setChecked(true), Exception);
    EXPECT_TRUE(b.lista->Checked());
    b.todos->setChecked(true);
    b.todos->OnClick.disconnect();
    host.reports.clear();
    QTest::mouseClick(b.lista, Qt::LeftButton, {}, QPoint(6, b.lista->height() / 2));
    EXPECT_TRUE(b.lista->Checked());
    EXPECT_EQ(host.reports, QStringList{QStringLiteral("falhou")});
}

// A page brought to the front from code runs no change handler; a user's tab click on
// another page runs it once; a click on the tab already in front runs nothing.
TEST(PageControl, OnlyTheUsersPageChangeRunsOnChange) {
    TPageControl pgc(nullptr, QStringLiteral("pgcAtividade"));
    pgc.resize(377, 406);
    QList<TTabSheet*> pages;
    for (const char* n : {"tshDia", "tshSemana", "tshMes", "tshAno"}) {
        auto* page = new TTabSheet(&pgc, QString::fromLatin1(n));
        page->setCaption(QString::fromLatin1(n).mid(3));
        pages << page;
    }
    int changes = 0;
    TTabSheet* seen = nullptr;
    pgc.OnChange.connect([&](QObject*) {
        ++changes;
        seen = pgc.ActivePage();
    });
    pgc.show();
    ASSERT_EQ(pgc.PageCount(), 4);
    EXPECT_EQ(pgc.ActivePage(), pages[0]);
    EXPECT_EQ(pgc.tabPosition(), QTabWidget::South);

    auto* bar = pgc.findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    const struct {
        bool user;
        int page;
        int changes;
    } steps[] = {{false, 2, 0}, {false, 0, 0}, {true, 1, 1}, {true, 1, 1}, {false, 3, 1}, {true, 0, 2}};
    int n = 0;
    for (const auto& s : steps) {
        if (s.user)
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(s.page).center());
        else
            pgc.setActivePage(pages[s.page]);
        EXPECT_EQ(pgc.ActivePage(), pages[s.page]) << "step " << n;
        EXPECT_EQ(changes, s.changes) << "step " << n;
        if (s.user) {
            EXPECT_EQ(seen, pages[s.page]) << "step " << n;
        }
        ++n;
    }
}

}  // namespace
}  // namespace vor::fw
