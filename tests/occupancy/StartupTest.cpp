#include "ScreenFixture.h"
#include "common/Layout.h"
#include "filter/Cli_Vor00221.h"
#include "occupancy/Glyphs.h"

#include <QKeySequence>
#include <QLabel>
#include <QSet>

namespace vor::test {
namespace {

using fw::dgEditing;

// ---- default period -----------------------------------------------------------------------

struct DefaultPeriodCase {
    const char* name;
    double serverTime;
    const char* start;
    const char* end;
};

void PrintTo(const DefaultPeriodCase& c, std::ostream* os) { *os << c.name; }

class DefaultPeriod : public ScreenTest, public ::testing::WithParamInterface<DefaultPeriodCase> {
protected:
    void beforeOpen() override { server().database().setServerTime(GetParam().serverTime); }
};

// The default period runs from the server's day at 08:00 to that day plus 30 at 18:00; the day
// is the server's date-time truncated, never rounded, whatever its time of day.
TEST_P(DefaultPeriod, IsTheServersDayTo30DaysLater) {
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->depInicio->Text(), QString::fromLatin1(GetParam().start));
    EXPECT_EQ(form->medHoraIni->Text(), QStringLiteral("08:00"));
    EXPECT_EQ(form->depFinal->Text(), QString::fromLatin1(GetParam().end));
    EXPECT_EQ(form->medHoraFin->Text(), QStringLiteral("18:00"));
    EXPECT_TRUE(m_host.reports.isEmpty()) << m_host.reports.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ServerTimes, DefaultPeriod,
    ::testing::Values(DefaultPeriodCase{"afternoon", at(2024, 3, 10, 17, 45), "10/03/2024", "09/04/2024"},
                      DefaultPeriodCase{"lateEvening", at(2024, 3, 10, 23, 59), "10/03/2024", "09/04/2024"},
                      DefaultPeriodCase{"lastMillisecond", at(2024, 3, 10) + 0.9999999, "10/03/2024", "09/04/2024"},
                      DefaultPeriodCase{"midnight", at(2024, 3, 10), "10/03/2024", "09/04/2024"},
                      DefaultPeriodCase{"intoNextYear", at(2024, 12, 15, 12), "15/12/2024", "14/01/2025"},
                      DefaultPeriodCase{"leapDay", at(2024, 1, 30, 9), "30/01/2024", "29/02/2024"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- activation -------------------------------------------------------------------------------

class Startup : public ScreenTest {
protected:
    void beforeOpen() override { server().clearCalls(); }
    void TearDown() override {
        frmFiltroPlanilhaOcup = nullptr;
        ScreenTest::TearDown();
    }
};

// Creation connects under the connecting indicator and asks the time without one; the first
// activation loads the operators once, under the fetching indicator, and the first operator's
// day list inside it. Later activations only repaint.
TEST_F(Startup, FirstActivationLoadsTheOperatorsOnce) {
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(boPrimVez);
    EXPECT_EQ(server().methods(), (std::vector<std::string>{"GetHoraServidor", "GetResp", "GetAtividade"}));
    EXPECT_EQ(m_host.busyLog, (std::vector<std::string>{"show0", "hide", "show1", "show1", "hide", "hide"}));
    EXPECT_GT(form->cdsResp->RecordCount(), 0);
    EXPECT_EQ(form->dbtNome->text(), form->cdsResp->FieldByName(QStringLiteral("NMOPERADOR")).AsString());

    clearRecords();
    form->activate();
    form->activate();
    EXPECT_TRUE(server().calls().empty());
    EXPECT_TRUE(m_host.busyLog.empty());
}

// A failed first load leaves boPrimVez set and the indicator hidden, so the next activation
// loads again; once a load has succeeded, activations load nothing.
TEST_F(Startup, FailedFirstLoadIsMadeAgainAtTheNextActivation) {
    // The first load already happened in SetUp; open a second instance whose first load fails.
    frmPlanilhaOcup = nullptr;
    boIdCriado = false;
    server().database().failMethod("GetResp");
    clearRecords();
    open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(boPrimVez);
    EXPECT_EQ(m_host.busyDepth, 0);
    ASSERT_EQ(m_host.reports.size(), 1);
    EXPECT_TRUE(m_host.reports[0].startsWith(QStringLiteral("O banco de dados do servidor de aplicação")))
        << m_host.reports[0].toStdString();
    EXPECT_FALSE(form->cdsResp->Active());

    server().database().reset();
    clearRecords();
    form->activate();
    EXPECT_FALSE(boPrimVez);
    EXPECT_EQ(server().calls("GetResp").size(), 1u);
    EXPECT_GT(form->cdsResp->RecordCount(), 0);

    clearRecords();
    form->activate();
    EXPECT_TRUE(server().calls("GetResp").empty());
}

// A connection that cannot be opened ends the creation: no time is asked, the indicator is
// hidden, the form is not kept, and no activation will load the operators.
TEST_F(Startup, ConnectionFailureEndsTheCreation) {
    frmPlanilhaOcup = nullptr;
    boIdCriado = false;
    boPrimVez = false;
    const struct {
        const char* name;
        bool refuse;              // nothing listens at the port
        bool failTime;            // the server refuses GetHoraServidor
        std::vector<std::string> busy;
    } cases[] = {
        {"refused", true, false, {"show0", "hide"}},
        {"timeFails", false, true, {"show0", "hide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.serverPort = c.refuse ? 1 : server().port();
        if (c.failTime) server().database().failMethod("GetHoraServidor");
        clearRecords();
        open();
        EXPECT_EQ(form, nullptr);
        EXPECT_FALSE(boIdCriado);
        EXPECT_FALSE(boPrimVez);
        EXPECT_EQ(m_host.busyLog, c.busy);
        EXPECT_EQ(m_host.busyDepth, 0);
        EXPECT_EQ(m_host.reports.size(), 1);
        EXPECT_TRUE(server().calls("GetResp").empty());
        if (c.refuse) {
            EXPECT_TRUE(server().calls("GetHoraServidor").empty());
        }
        server().database().reset();
    }
}

// A responsible list that comes back empty closes the day list, which showed the earlier
// list's activities; no activity fetch follows.
TEST_F(Startup, EmptyOperatorListClosesTheDayList) {
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->cdsAtividade->Active());
    ASSERT_GT(form->dsgAtividade->model()->rowCount(), 0);
    clearRecords();
    form->cdsResp->loadPacket(
        form->server().call("GetResp", {wire::Argument::string("9999")}));
    EXPECT_TRUE(form->cdsResp->Active());
    EXPECT_TRUE(form->cdsResp->IsEmpty());
    EXPECT_FALSE(form->cdsAtividade->Active());
    EXPECT_EQ(form->dsgAtividade->model()->rowCount(), 0);
    EXPECT_TRUE(server().calls("GetAtividade").empty());
}

// The clock and printer buttons start their screens with no values and nothing else.
TEST_F(Startup, LaunchButtonsStartTheirScreens) {
    ASSERT_NE(form, nullptr);
    const struct {
        fw::TButtonFlat* button;
        const char* package;
    } cases[] = {{form->sbtHoraLivre, "Vor00223"}, {form->sbtImprimir, "Vor00224"}};
    for (const auto& c : cases) {
        clearRecords();
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(m_host.launches.size(), 1u) << c.package;
        EXPECT_EQ(m_host.launches[0].name, QString::fromLatin1(c.package));
        EXPECT_TRUE(m_host.launches[0].params.isEmpty());
        EXPECT_TRUE(server().calls().empty());
    }
}

// Every button of the bar, and Ctrl+L, holds its click on a start date that is no date, with
// the period check's message and the focus on the field: no screen starts over the bad period
// and no dialog opens.
TEST_F(Startup, EveryBarButtonHoldsItsClickOnABadPeriod) {
    ASSERT_NE(form, nullptr);
    int dialogs = 0;
    m_host.onModal = [&](fw::TForm&) { ++dialogs; };
    const struct {
        const char* gesture;
        std::function<void()> perform;
    } cases[] = {
        {"clock", [&] { QTest::mouseClick(form->sbtHoraLivre, Qt::LeftButton); }},
        {"printer", [&] { QTest::mouseClick(form->sbtImprimir, Qt::LeftButton); }},
        {"funnel", [&] { QTest::mouseClick(form->sbtFiltro, Qt::LeftButton); }},
        {"Ctrl+L", [&] { QTest::keySequence(QApplication::focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_L)); }},
    };
    const QString start = form->depInicio->Text();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gesture);
        form->depInicio->setText(start);
        focus(form->depInicio->lineEdit());
        form->depInicio->lineEdit()->selectAll();
        QTest::keyClicks(form->depInicio->lineEdit(), QStringLiteral("31/02/2026"));
        clearRecords();
        c.perform();
        QApplication::processEvents();
        EXPECT_EQ(m_host.reports, QStringList{QStringLiteral("'31/02/2026' não é uma data válida")});
        EXPECT_TRUE(m_host.launches.empty());
        EXPECT_EQ(dialogs, 0);
        EXPECT_TRUE(hasFocusIn(form->depInicio));
        EXPECT_TRUE(server().calls().empty());
    }
    form->depInicio->setText(start);
}

// The funnel button and Ctrl+L both open the filter dialog.
TEST_F(Startup, FunnelButtonAndCtrlLOpenTheFilter) {
    ASSERT_NE(form, nullptr);
    QStringList shown;
    m_host.onModal = [&](fw::TForm& dialog) { shown << dialog.ScreenCode(); };
    focus(form->dsgPadrao);
    QTest::keySequence(form->dsgPadrao, QKeySequence(Qt::CTRL | Qt::Key_L));
    QTest::mouseClick(form->sbtFiltro, Qt::LeftButton);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("VOR00221"), QStringLiteral("VOR00221")}));
}

// Once a cell of the responsible grid is clicked, or a column entered or left, the grid's
// options lose dgEditing (the others stay) and no cell editor opens on it.
TEST_F(Startup, ResponsibleGridStaysOutOfEditMode) {
    ASSERT_NE(form, nullptr);
    fw::TDBSortGrid* grid = form->dsgPadrao;
    const auto withEditing = grid->Options() | dgEditing;
    const auto others = grid->Options() & ~fw::TDBGridOptions(dgEditing);
    enum Action { CellClick, ColumnRight, ColumnLeft };
    for (Action action : {CellClick, ColumnRight, ColumnLeft}) {
        SCOPED_TRACE(action);
        grid->setOptions(withEditing);
        focus(grid);
        switch (action) {
            case CellClick:
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 1).center());
                EXPECT_EQ(grid->currentIndex().column(), 1);
                break;
            case ColumnRight:
                grid->setSelectedIndex(0);
                grid->setOptions(withEditing);
                QTest::keyClick(grid, Qt::Key_Right);
                break;
            case ColumnLeft:
                grid->setSelectedIndex(1);
                grid->setOptions(withEditing);
                QTest::keyClick(grid, Qt::Key_Left);
                break;
        }
        EXPECT_EQ(grid->Options(), others);
        QTest::keyClick(grid, Qt::Key_X);
        QTest::keyClick(grid, Qt::Key_F2);
        EXPECT_FALSE(grid->isEditing());
    }
}

// ---- the component tree -----------------------------------------------------------------

// The message table holds its thirteen lines in order, the first five read by no code.
TEST_F(Startup, MessageTableHoldsItsThirteenLines) {
    ASSERT_NE(form, nullptr);
    const QStringList& lines = form->msgPadrao->Messages();
    ASSERT_EQ(lines.size(), 13);
    const QStringList keys = {"Excl",           "PEND",           "AND",          "PARA",        "CONC",
                              "DataFinal_Menor", "DTINI_VAZIA",    "DTFIN_VAZIA",  "HR_INI_INVALIDA",
                              "HR_FIN_INVALIDA", "HR_INI_VAZIA",   "HR_FIN_VAZIA", "HR_FIN_MENOR"};
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(lines[i].startsWith(keys[i] + QLatin1Char('|'))) << lines[i].toStdString();
    EXPECT_EQ(form->msgPadrao->Msg(QStringLiteral("HR_FIN_MENOR")),
              QStringLiteral("Em um mesmo dia,a hora final não deve ser menor que a hora inicial."));
}

// The toggles, pages, menu and bindings as the screen starts.
TEST_F(Startup, ComponentsStartWithTheirSettings) {
    ASSERT_NE(form, nullptr);
    const struct {
        fw::TToolButton* button;
        const char* hint;
        int image;
        bool down;
    } toggles[] = {{form->tbtPendente, "Pendente", 0, true},
                   {form->tbtAndamento, "Em Andamento", 3, true},
                   {form->tbtParalisada, "Paralisada", 1, true},
                   {form->tbtConcluida, "Concluída", 2, false}};
    for (const auto& t : toggles) {
        EXPECT_EQ(t.button->Hint(), QString::fromUtf8(t.hint));
        EXPECT_EQ(t.button->ImageIndex(), t.image);
        EXPECT_EQ(t.button->Down(), t.down);
        expectShownWhole(t.button);
    }
    // Side by side in the order of the situations, none under another.
    for (std::size_t i = 1; i < std::size(toggles); ++i) expectLeftOf(toggles[i - 1].button, toggles[i].button);
    EXPECT_EQ(form->pgcAtividade->tabPosition(), QTabWidget::South);
    ASSERT_EQ(form->pgcAtividade->PageCount(), 4);
    const char* captions[] = {"Dia", "Semana", "Mês", "Ano"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form->pgcAtividade->Pages(i)->Caption(), QString::fromUtf8(captions[i]));
    EXPECT_EQ(form->pgcAtividade->ActivePage(), form->tshDia);

    for (QAction* a : {form->mnuIncluir, form->mnuAlterar, form->mnuExcluir, form->mnuProcurar, form->mnuVerificar,
                       form->mnuCancelar, form->mnuConfirmar})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(form->N1->isSeparator());
    EXPECT_EQ(form->mnuFiltro->text(), QStringLiteral("&Filtrar"));
    EXPECT_EQ(form->mnuFiltro->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(form->mnuFiltro->shortcut()[0].toCombined() & 0xFFFF, 0x4C);

    EXPECT_EQ(form->dsgPadrao->DataSource(), form->dtsResp);
    EXPECT_TRUE(form->dsgPadrao->ReadOnly());
    EXPECT_EQ(form->dsgAtividade->DataSource(), form->dtsAtividades);
    EXPECT_EQ(form->dsgAtividade->ColumnCount(), 9);
    EXPECT_EQ(form->lblCodTela->text(), QStringLiteral("VOR00220"));
    EXPECT_EQ(form->Caption(), QStringLiteral("Planilha de Ocupação"));
}

// The period panel across the top: both labels and the four fields shown whole inside it, none
// under another, start before end.
TEST_F(Startup, PeriodPanelShowsItsFieldsWhole) {
    ASSERT_NE(form, nullptr);
    const std::vector<QWidget*> period = {form->lblde, form->depInicio, form->medHoraIni,
                                          form->lblAte, form->depFinal, form->medHoraFin};
    expectShownWholeIn(form->panTopo, period);
    for (std::size_t i = 1; i < period.size(); ++i) expectLeftOf(period[i - 1], period[i]);
}

// The six hidden images are 16 by 16 pictures in the standard sixteen colours on olive, each
// with the colours its description names.
TEST_F(Startup, HiddenImagesAreDrawnAfterTheirDescriptions) {
    ASSERT_NE(form, nullptr);
    const QSet<QRgb> palette16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                  0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    const struct {
        QLabel* image;
        std::vector<QRgb> colours;  // besides olive
    } cases[] = {
        {form->imgCheck, {0xFFFFFF, 0x000000}},        {form->imgUnCheck, {0xFFFFFF, 0x000000}},
        {form->imgAndamento, {0x000000, 0x00FF00}},    {form->imgPendente, {0x000000, 0xFFFF00}},
        {form->imgParalisada, {0x000000, 0xFF0000}},   {form->imgConcluida, {0xFFFFFF, 0x000080, 0x008000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image->objectName().toStdString());
        // Never shown: the day list draws them, so they need only hold their picture.
        EXPECT_TRUE(c.image->isHidden());
        EXPECT_GE(c.image->width(), 16);
        EXPECT_GE(c.image->height(), 16);
        const QImage picture = c.image->pixmap().toImage();
        ASSERT_EQ(picture.size(), QSize(16, 16));
        QSet<QRgb> used;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) used.insert(picture.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, glyphs::kOlive & 0xFFFFFF);
        for (QRgb colour : used) EXPECT_TRUE(palette16.contains(colour)) << std::hex << colour;
        for (QRgb colour : c.colours) EXPECT_TRUE(used.contains(colour)) << std::hex << colour;
    }
    // The unticked box is the ticked one without its tick: fewer black pixels.
    const auto black = [](const QLabel* l) {
        const QImage img = l->pixmap().toImage();
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) n += (img.pixel(x, y) & 0xFFFFFF) == 0;
        return n;
    };
    EXPECT_GT(black(form->imgCheck), black(form->imgUnCheck));
}

// The screen resizes as the base form does, and the splitter moves the border between the
// responsible grid and the pages.
TEST_F(Startup, SplitterMovesTheBorderAndTheLayoutFollowsTheWindow) {
    ASSERT_NE(form, nullptr);
    const int panel3 = form->Panel3->width();
    const int pagesLeft = form->Panel2->x();
    const QPoint grip = form->Splitter1->rect().center();
    QTest::mousePress(form->Splitter1, Qt::LeftButton, {}, grip);
    QTest::mouseMove(form->Splitter1, grip + QPoint(40, 0));
    // The splitter has moved with the border: the pointer is over its grip again.
    QTest::mouseRelease(form->Splitter1, Qt::LeftButton, {}, grip);
    EXPECT_EQ(form->Panel3->width(), panel3 + 40);
    EXPECT_EQ(form->Splitter1->x(), form->Panel3->geometry().right() + 1);
    EXPECT_EQ(form->Panel2->x(), pagesLeft + 40);

    const int pagesWidth = form->Panel2->width();
    form->resize(form->width() + 100, form->height() + 50);
    QApplication::processEvents();
    EXPECT_EQ(form->Panel2->width(), pagesWidth + 100);
    EXPECT_EQ(form->Panel3->width(), panel3 + 40);
    EXPECT_EQ(form->tbtFiltro->geometry().right(), form->panNavigator->contentsRect().right());
}

}  // namespace
}  // namespace vor::test
