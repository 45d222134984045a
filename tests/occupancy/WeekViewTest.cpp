#include "ScreenFixture.h"
#include "occupancy/RecordLayouts.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

namespace vor::test {
namespace {

class WeekView : public ScreenTest {
protected:
    void beforeOpen() override { server().database().setServerTime(at(2024, 3, 10, 17, 45)); }
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NE(form, nullptr);
        ASSERT_GT(form->cdsResp->RecordCount(), 1);
        clearRecords();
    }

    // Brings the week page to the front as a tab click does (from the day page).
    void showWeek() {
        form->pgcAtividade->setCurrentWidget(form->tshDia);
        form->pgcAtividade->setCurrentWidget(form->tshSemana);
    }
    // The week rows the server returns: a start and a tag for the texts.
    static wire::Packet weekRows(const std::vector<std::pair<double, std::string>>& rows) {
        std::vector<Cells> cells;
        for (const auto& [start, tag] : rows)
            cells.push_back({{"DTINPATIVTAR", start},
                             {"NMFANTCLIE", "Cli" + tag},
                             {"NMFANTPROS", "Pro" + tag},
                             {"DSREFETAREFA", "Ref" + tag},
                             {"NMPROCESSO", "Proc" + tag},
                             {"CDPROSPECT", "CD" + tag}});
        return layoutPacket(layoutDiasAtividade(), cells);
    }
    [[nodiscard]] int filledCells() const {
        int n = 0;
        for (int c = 1; c < form->stgSemana->ColCount(); ++c)
            for (int r = 1; r < form->stgSemana->RowCount(); ++r) n += !form->stgSemana->Cells(c, r).isEmpty();
        return n;
    }
};

// The frame spans the whole period, however long: the hour column and one column per day,
// sixteen rows, the day headers 30 pixels high, the corner empty.
TEST_F(WeekView, FrameSpansThePeriod) {
    const struct {
        const char* first;
        const char* last;
        int columns;
        const char* lastHeader;
    } cases[] = {
        {"10/03/2024", "10/03/2024", 2, "Dom 10/03/2024"},
        {"10/03/2024", "09/04/2024", 32, "Ter 09/04/2024"},  // the default period
        {"01/01/1900", "31/12/9999", 2958465, "Sex 31/12/9999"},  // any period the checks pass
        {"28/02/2024", "01/03/2024", 4, "Sex 01/03/2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + std::string("..") + c.last);
        setPeriod(c.first, c.last);
        showWeek();
        fw::TStringGrid* g = form->stgSemana;
        EXPECT_EQ(g->ColCount(), c.columns);
        EXPECT_EQ(g->RowCount(), 16);
        EXPECT_EQ(g->Cells(c.columns - 1, 0), QString::fromUtf8(c.lastHeader));
        EXPECT_EQ(g->Cells(1, 0).mid(4), QString::fromLatin1(c.first));
        EXPECT_TRUE(g->Cells(0, 0).isEmpty());
        EXPECT_EQ(g->Cells(0, 1), QStringLiteral("8:00"));
        EXPECT_EQ(g->Cells(0, 15), QStringLiteral("22:00"));
        EXPECT_EQ(g->RowHeights(0), 30);
        EXPECT_EQ(g->RowHeights(1), 38);
        EXPECT_EQ(g->DefaultColWidth(), 90);
    }
}

// The default period gives 32 columns, the 31st headed by the end date.
TEST_F(WeekView, DefaultPeriodHasThirtyTwoColumns) {
    EXPECT_EQ(form->depFinal->Text(), QStringLiteral("09/04/2024"));
    showWeek();
    EXPECT_EQ(form->stgSemana->ColCount(), 32);
    EXPECT_EQ(form->stgSemana->Cells(31, 0), QStringLiteral("Ter 09/04/2024"));
}

// Picking the week page asks GetDiasAtividade once, directly (no busy indicator), with the
// branch, the operator code as held and the two dates without their hours, as doubles by
// reference; the rows land in their cells and replace the earlier build's.
TEST_F(WeekView, PickingThePageFetchesAndFillsTheGrid) {
    setPeriod("10/03/2024", "16/03/2024");
    server().database().setDiasAtividade(weekRows({{at(2024, 3, 12, 9, 45), "1"},
                                                   {at(2024, 3, 11, 14, 5), "a"},
                                                   {at(2024, 3, 11, 14, 50), "b"},
                                                   {at(2024, 3, 11, 14, 0), "c"}}));
    showWeek();
    const auto calls = server().calls();
    ASSERT_EQ(calls.size(), 1u);
    const wire::Request& r = calls[0];
    EXPECT_EQ(r.method, "GetDiasAtividade");
    ASSERT_EQ(r.params.size(), 4u);
    EXPECT_EQ(arg(r, 0).text, "0001");
    EXPECT_FALSE(arg(r, 0).byRef);
    EXPECT_EQ(arg(r, 1).text, form->cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString().toStdString());
    EXPECT_EQ(arg(r, 1).type, wire::ArgType::String);
    EXPECT_FALSE(arg(r, 1).byRef);
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(arg(r, i).type, wire::ArgType::Double);
        EXPECT_TRUE(arg(r, i).byRef);
    }
    EXPECT_DOUBLE_EQ(arg(r, 2).number, at(2024, 3, 10));
    EXPECT_DOUBLE_EQ(arg(r, 3).number, at(2024, 3, 16));
    EXPECT_TRUE(m_host.busyLog.empty());
    EXPECT_TRUE(m_host.reports.isEmpty());

    EXPECT_EQ(form->stgSemana->Cells(3, 2), QStringLiteral("Cli1 - Pro1 - Ref1 - Proc1"));
    EXPECT_EQ(form->stgSemana->Cells(2, 7),
              QStringLiteral("Clia - Proa - Refa - Proca // CDb - Refb - Procb // CDc - Refc - Procc"));
    EXPECT_EQ(filledCells(), 2);

    // An empty result clears every earlier cell; the frame is drawn all the same.
    server().database().setDiasAtividade(weekRows({}));
    showWeek();
    EXPECT_EQ(filledCells(), 0);
    EXPECT_EQ(form->stgSemana->ColCount(), 8);
    EXPECT_EQ(form->stgSemana->Cells(0, 15), QStringLiteral("22:00"));

    // A shorter period after a longer one shows only its own days.
    server().database().setDiasAtividade(weekRows({{at(2024, 3, 11, 8, 0), "s"}, {at(2024, 3, 14, 8, 0), "late"}}));
    setPeriod("10/03/2024", "11/03/2024");
    showWeek();
    EXPECT_EQ(form->stgSemana->ColCount(), 3);
    EXPECT_EQ(form->stgSemana->Cells(2, 1), QStringLiteral("Clis - Pros - Refs - Procs"));
    EXPECT_EQ(filledCells(), 1);
}

// With the week page in front, one change of operator fetches the day list once and the week
// twice (the after-scroll step and the page handler), each with the new operator.
TEST_F(WeekView, OperatorChangeBuildsTheGridTwice) {
    showWeek();
    clearRecords();
    QTest::mouseClick(form->dbnPadrao->button(fw::TNavigateBtn::nbNext), Qt::LeftButton);
    EXPECT_EQ(server().methods(), (std::vector<std::string>{"GetAtividade", "GetDiasAtividade", "GetDiasAtividade"}));
    const std::string code = form->cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString().toStdString();
    for (const auto& c : server().calls("GetDiasAtividade")) EXPECT_EQ(arg(c, 1).text, code);
    EXPECT_TRUE(m_host.reports.isEmpty());
}

// A failed week fetch for the operator shown leaves frame, cells and record set as they were,
// shows no indicator and reaches the host's reporter. For another operator the grid keeps none
// of the previous one's cells.
TEST_F(WeekView, FailedFetchLeavesTheGridAsItWas) {
    setPeriod("10/03/2024", "16/03/2024");
    server().database().setDiasAtividade(weekRows({{at(2024, 3, 12, 9, 45), "1"}}));
    showWeek();
    ASSERT_EQ(form->stgSemana->ColCount(), 8);
    const int records = form->cdsDiasAtividade->RecordCount();

    server().database().failMethod("GetDiasAtividade");
    setPeriod("10/03/2024", "11/03/2024");
    clearRecords();
    showWeek();
    EXPECT_EQ(m_host.reports.size(), 1);
    EXPECT_TRUE(m_host.busyLog.empty());
    EXPECT_EQ(form->stgSemana->ColCount(), 8);
    EXPECT_EQ(form->stgSemana->Cells(7, 0), QStringLiteral("Sáb 16/03/2024"));
    EXPECT_EQ(form->stgSemana->Cells(3, 2), QStringLiteral("Cli1 - Pro1 - Ref1 - Proc1"));
    EXPECT_EQ(form->cdsDiasAtividade->RecordCount(), records);

    // Through an operator change: the day list is already the new operator's, the grid could
    // not be: it shows nobody's cells rather than the previous operator's.
    clearRecords();
    QTest::mouseClick(form->dbnPadrao->button(fw::TNavigateBtn::nbNext), Qt::LeftButton);
    EXPECT_EQ(server().methods(), (std::vector<std::string>{"GetAtividade", "GetDiasAtividade"}));
    EXPECT_TRUE(form->stgSemana->Cells(3, 2).isEmpty());
    EXPECT_TRUE(form->fetchFailure->isVisible());
}

// Where the mouse rests, a day header or a cell too narrow for its text shows the whole text as
// a hint: the weekday and the whole date, every activity of the cell.
TEST_F(WeekView, HintsShowTheWholeTexts) {
    setPeriod("10/03/2024", "16/03/2024");
    server().database().setDiasAtividade(weekRows({{at(2024, 3, 11, 14, 5), "a"}, {at(2024, 3, 11, 14, 50), "b"}}));
    showWeek();
    fw::TStringGrid* g = form->stgSemana;
    const auto hintAt = [](QWidget* w, QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    };
    EXPECT_EQ(hintAt(g->viewport(), g->visualRect(g->model()->index(6, 1)).center()),
              QStringLiteral("Clia - Proa - Refa - Proca // CDb - Refb - Procb"));
    QHeaderView* header = g->horizontalHeader();
    EXPECT_EQ(hintAt(header->viewport(), QPoint(header->sectionViewportPosition(1) + 5, 5)),
              QStringLiteral("Seg 11/03/2024"));
}

// Toggling a situation while the week page shows leaves the grid alone.
TEST_F(WeekView, TogglesLeaveTheGridUnchanged) {
    server().database().setDiasAtividade(weekRows({{at(2024, 3, 12, 9, 45), "1"}}));
    showWeek();
    clearRecords();
    QTest::mouseClick(form->tbtConcluida, Qt::LeftButton);
    EXPECT_EQ(server().methods(), std::vector<std::string>{"GetAtividade"});
    EXPECT_EQ(form->stgSemana->Cells(3, 2), QStringLiteral("Cli1 - Pro1 - Ref1 - Proc1"));
}

}  // namespace
}  // namespace vor::test
