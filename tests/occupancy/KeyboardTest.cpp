#include "ScreenFixture.h"

#include <QAbstractItemView>
#include <QTabBar>

namespace vor::test {
namespace {

class Keyboard : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NE(form, nullptr);
        ASSERT_GT(form->cdsResp->RecordCount(), 1);
    }

    // The control a user sees as having the focus: the date edit for its inner line edit.
    [[nodiscard]] QWidget* control(QWidget* w) const {
        for (QWidget* p = w; p && p != form; p = p->parentWidget())
            if (p->focusProxy() && (p->focusProxy() == w || p->focusProxy()->isAncestorOf(w))) return p;
        return w;
    }
    // Every control of the screen that takes the focus by Tab and can be seen now.
    [[nodiscard]] QSet<QWidget*> focusableNow() const {
        QSet<QWidget*> out;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
            out.insert(control(w));
        }
        return out;
    }
    // Presses Tab, or Ctrl+Tab in a grid that takes Tab for its cells, until the focus comes
    // to stop (or 60 times); returns every control it passed, the last one included.
    QSet<QWidget*> tabUntil(QWidget* stop) {
        QSet<QWidget*> seen{control(focused())};
        for (int i = 0; i < 60 && control(focused()) != stop; ++i) {
            auto* view = qobject_cast<QAbstractItemView*>(focused());
            QTest::keyClick(focused(), Qt::Key_Tab, view && view->tabKeyNavigation() ? Qt::ControlModifier : Qt::NoModifier);
            seen.insert(control(focused()));
        }
        return seen;
    }
    [[nodiscard]] static QStringList names(const QSet<QWidget*>& widgets) {
        QStringList out;
        for (QWidget* w : widgets) out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        out.sort();
        return out;
    }
};

// Tab (with Ctrl out of a grid that takes Tab) reaches every control of the screen that takes
// the focus, on each page: the period fields, the responsible grid, the tab row and what the
// page in front shows.
TEST_F(Keyboard, EveryFocusableControlIsReachableByTab) {
    // The day page, from the first period field round to it again.
    focus(form->depInicio);
    const QSet<QWidget*> dayPage = focusableNow();
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(names(tabUntil(form->depInicio)).join(QLatin1Char(' ')).toStdString(),
              names(dayPage).join(QLatin1Char(' ')).toStdString());
    EXPECT_TRUE(m_host.errors.isEmpty() && m_host.reports.isEmpty());

    // The other pages, from the responsible grid round to the period, which brings the day
    // page back to the front.
    for (fw::TTabSheet* page : {form->tshSemana, form->tshMes, form->tshAno}) {
        SCOPED_TRACE(page->objectName().toStdString());
        focus(form->dsgPadrao);
        QTabBar* tabs = form->pgcAtividade->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page->PageIndex()).center());
        ASSERT_EQ(form->pgcAtividade->ActivePage(), page);
        focus(form->dsgPadrao);
        // The round ends on the first period field; the others were reached on the day page.
        QSet<QWidget*> expected = focusableNow();
        for (QWidget* later : {static_cast<QWidget*>(form->medHoraIni), static_cast<QWidget*>(form->depFinal),
                               static_cast<QWidget*>(form->medHoraFin)})
            expected.remove(later);
        QTest::keyClick(focused(), Qt::Key_Tab, Qt::ControlModifier);
        QSet<QWidget*> seen = tabUntil(form->depInicio);
        seen.insert(form->dsgPadrao);
        EXPECT_EQ(names(seen).join(QLatin1Char(' ')).toStdString(), names(expected).join(QLatin1Char(' ')).toStdString());
        EXPECT_TRUE(seen.contains(page == form->tshSemana ? static_cast<QWidget*>(form->stgSemana)
                                  : page == form->tshMes  ? static_cast<QWidget*>(form->dbcMes)
                                                          : form->dbcDezembro));
    }
    EXPECT_TRUE(m_host.errors.isEmpty() && m_host.reports.isEmpty());
}

// Ctrl+PgDn and Ctrl+PgUp turn the four pages in their order, wrapping around, from anywhere
// in the screen; each page fetches as a tab click does. Ctrl+Tab in the responsible grid
// leaves the grid for the tab row and turns no page.
TEST_F(Keyboard, PageKeysTurnTheFourPages) {
    focus(form->dsgPadrao);
    QTest::keyClick(form->dsgPadrao, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), form->pgcAtividade->tabBar());
    EXPECT_EQ(form->pgcAtividade->ActivePage(), form->tshDia);

    focus(form->dsgPadrao);
    clearRecords();
    const struct {
        Qt::Key key;
        fw::TTabSheet* page;
        const char* fetch;  // nullptr: none
    } steps[] = {
        {Qt::Key_PageDown, form->tshSemana, "GetDiasAtividade"}, {Qt::Key_PageDown, form->tshMes, "GetAtiviGeral"},
        {Qt::Key_PageDown, form->tshAno, "GetAtiviGeral"},       {Qt::Key_PageDown, form->tshDia, nullptr},
        {Qt::Key_PageUp, form->tshAno, "GetAtiviGeral"},         {Qt::Key_PageUp, form->tshMes, "GetAtiviGeral"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.page->objectName().toStdString());
        server().clearCalls();
        QTest::keyClick(focused(), s.key, Qt::ControlModifier);
        EXPECT_EQ(form->pgcAtividade->ActivePage(), s.page);
        EXPECT_EQ(server().methods(), s.fetch ? std::vector<std::string>{s.fetch} : std::vector<std::string>{});
    }
    EXPECT_TRUE(m_host.errors.isEmpty() && m_host.reports.isEmpty());
}

}  // namespace
}  // namespace vor::test
