#include "ScreenFixture.h"
#include "occupancy/Glyphs.h"
#include "occupancy/RecordLayouts.h"

#include <QHeaderView>
#include <QImage>

namespace vor::test {
namespace {

using fw::dgEditing;

class DayView : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NE(form, nullptr);
        ASSERT_GT(form->cdsResp->RecordCount(), 1);
        clearRecords();
    }

    // The start and end that the period fields stand for.
    [[nodiscard]] double periodStart() const {
        return fw::StrToDateTime(form->depInicio->Text() + QLatin1Char(' ') + form->medHoraIni->Text());
    }
    [[nodiscard]] double periodEnd() const {
        return fw::StrToDateTime(form->depFinal->Text() + QLatin1Char(' ') + form->medHoraFin->Text());
    }
    [[nodiscard]] std::string currentOperator() const {
        return form->cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString().toStdString();
    }
    [[nodiscard]] QStringList column(const char* field) const {
        QStringList out;
        const int c = form->cdsAtividade->FieldIndex(QLatin1String(field));
        for (int r = 0; r < form->cdsAtividade->RecordCount(); ++r) out << form->cdsAtividade->cellText(r, c);
        return out;
    }
};

// The day list is fetched with the branch, the operator code brought to 12, one argument per
// situation in the fixed order P, A, I, C (the letter when its toggle is down, empty when up)
// and the period's start and end, each with its kind and passing; the busy indicator frames it.
TEST_F(DayView, ToggleClicksFetchWithTheSituationsInTheirPlaces) {
    const struct {
        bool p, a, i, c;
        std::vector<std::string> letters;
    } cases[] = {
        {true, true, true, false, {"P", "A", "I", ""}},  {false, false, false, false, {"", "", "", ""}},
        {false, false, false, true, {"", "", "", "C"}},  {true, true, true, true, {"P", "A", "I", "C"}},
        {false, true, false, true, {"", "A", "", "C"}},  {true, false, true, false, {"P", "", "I", ""}},
    };
    fw::TToolButton* toggles[] = {form->tbtPendente, form->tbtAndamento, form->tbtParalisada, form->tbtConcluida};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters[0] + c.letters[1] + c.letters[2] + c.letters[3]);
        const bool wanted[] = {c.p, c.a, c.i, c.c};
        // Bring the toggles to the state by clicks; click one twice when none needs to change,
        // so that the last click fetches with the wanted state.
        int clicks = 0;
        for (int t = 0; t < 4; ++t)
            if (toggles[t]->Down() != wanted[t]) {
                clearRecords();
                QTest::mouseClick(toggles[t], Qt::LeftButton);
                ++clicks;
            }
        if (clicks == 0) {
            QTest::mouseClick(toggles[0], Qt::LeftButton);
            clearRecords();
            QTest::mouseClick(toggles[0], Qt::LeftButton);
        }
        const auto calls = server().calls();
        ASSERT_EQ(calls.size(), 1u);
        const wire::Request& r = calls[0];
        EXPECT_EQ(r.method, "GetAtividade");
        ASSERT_EQ(r.params.size(), 8u);
        EXPECT_EQ(arg(r, 0).type, wire::ArgType::String);
        EXPECT_FALSE(arg(r, 0).byRef);
        EXPECT_EQ(arg(r, 0).text, "0001");
        EXPECT_EQ(arg(r, 1).type, wire::ArgType::String);
        EXPECT_TRUE(arg(r, 1).byRef);
        EXPECT_EQ(arg(r, 1).text, fw::Ajusta(QString::fromStdString(currentOperator()), 12).toStdString());
        EXPECT_EQ(arg(r, 1).text.size(), 12u);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(arg(r, 2 + s).type, wire::ArgType::String);
            EXPECT_TRUE(arg(r, 2 + s).byRef);
            EXPECT_EQ(arg(r, 2 + s).text, c.letters[s]) << "situation argument " << s;
        }
        EXPECT_EQ(arg(r, 6).type, wire::ArgType::DateTime);
        EXPECT_TRUE(arg(r, 6).byRef);
        EXPECT_DOUBLE_EQ(arg(r, 6).number, periodStart());
        EXPECT_EQ(arg(r, 7).type, wire::ArgType::DateTime);
        EXPECT_TRUE(arg(r, 7).byRef);
        EXPECT_DOUBLE_EQ(arg(r, 7).number, periodEnd());
        EXPECT_EQ(m_host.busyLog, (std::vector<std::string>{"show1", "hide"}));
    }
}

// A fetch that fails (a failed result, a server that went away, a period that does not make a
// date-time) hides the indicator, leaves the list as it was and reaches the host's reporter.
TEST_F(DayView, FailedFetchKeepsThePreviousRows) {
    const QStringList tasks = column("NRTAREFA");
    ASSERT_FALSE(tasks.isEmpty());
    enum Failure { FailedResult, ServerDown, BadPeriod };
    for (Failure failure : {FailedResult, ServerDown, BadPeriod}) {
        SCOPED_TRACE(failure);
        const QString startHour = form->medHoraIni->Text();
        switch (failure) {
            case FailedResult: server().database().failMethod("GetAtividade"); break;
            case ServerDown: server().stop(); break;
            // What an hour field holds while its own check keeps the focus in it; the toggles
            // take no focus, so a click on one fetches with it.
            case BadPeriod: form->medHoraIni->setText(QStringLiteral("25:00")); break;
        }
        clearRecords();
        QTest::mouseClick(form->tbtConcluida, Qt::LeftButton);
        EXPECT_EQ(m_host.busyLog, (std::vector<std::string>{"show1", "hide"}));
        EXPECT_EQ(m_host.busyDepth, 0);
        EXPECT_EQ(m_host.reports.size(), 1);
        EXPECT_EQ(column("NRTAREFA"), tasks);
        EXPECT_EQ(form->dsgAtividade->model()->rowCount(), tasks.size());
        if (failure == BadPeriod) {
            EXPECT_TRUE(server().calls().empty());
        }
        server().database().reset();
        server().start();
        form->medHoraIni->setText(startHour);
        QTest::mouseClick(form->tbtConcluida, Qt::LeftButton);  // back to the first state
    }
}

// The events that fetch the day list again: toggles (whatever page shows, and nothing else),
// a title click (after ordering the operators by that column), a move to another operator;
// entering the period panel only brings the day page to the front.
TEST_F(DayView, RefetchTable) {
    // A toggle with the week page in front fetches only the day list.
    form->pgcAtividade->setCurrentWidget(form->tshSemana);
    const QString cell = form->stgSemana->Cells(1, 0);
    clearRecords();
    QTest::mouseClick(form->tbtPendente, Qt::LeftButton);
    EXPECT_EQ(server().methods(), std::vector<std::string>{"GetAtividade"});
    EXPECT_EQ(form->stgSemana->Cells(1, 0), cell);
    EXPECT_EQ(form->pgcAtividade->ActivePage(), form->tshSemana);

    // Entering the period panel shows the day page and fetches nothing.
    focus(form->dsgPadrao);
    clearRecords();
    focus(form->medHoraFin);
    EXPECT_EQ(form->pgcAtividade->ActivePage(), form->tshDia);
    EXPECT_TRUE(server().calls().empty());

    // A title click orders the operators by that column and fetches for the current one.
    for (int c : {1, 0}) {
        focus(form->dsgPadrao);
        clearRecords();
        const QString field = form->dsgPadrao->Columns(c).FieldName();
        QTest::mouseClick(form->dsgPadrao->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(form->dsgPadrao->horizontalHeader()->sectionViewportPosition(c) + 5, 5));
        EXPECT_EQ(form->cdsResp->IndexFieldNames(), field);
        const int f = form->cdsResp->FieldIndex(field);
        for (int r = 1; r < form->cdsResp->RecordCount(); ++r)
            EXPECT_LE(form->cdsResp->cellText(r - 1, f), form->cdsResp->cellText(r, f));
        ASSERT_EQ(server().methods(), std::vector<std::string>{"GetAtividade"});
        EXPECT_EQ(arg(server().calls()[0], 1).text,
                  fw::Ajusta(QString::fromStdString(currentOperator()), 12).toStdString());
    }

    // Another operator: the list is fetched for that operator.
    clearRecords();
    QTest::mouseClick(form->dbnPadrao->button(fw::TNavigateBtn::nbNext), Qt::LeftButton);
    ASSERT_EQ(server().methods(), std::vector<std::string>{"GetAtividade"});
    EXPECT_EQ(arg(server().calls()[0], 1).text, fw::Ajusta(QString::fromStdString(currentOperator()), 12).toStdString());
}

// A double click opens the activity screen with "VOR00200" and the current activity's task
// and activity numbers, as texts; with no activities it opens nothing.
TEST_F(DayView, DoubleClickOpensTheActivityScreen) {
    form->resize(1800, 700);
    QApplication::processEvents();
    ASSERT_GT(form->cdsAtividade->RecordCount(), 1);
    const QPoint at = form->dsgAtividade->cellRect(1, 2).center();
    QTest::mouseClick(form->dsgAtividade->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form->dsgAtividade->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(m_host.launches.size(), 1u);
    EXPECT_EQ(m_host.launches[0].name, QStringLiteral("VOR02300"));
    const QVariantList& p = m_host.launches[0].params;
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0], QVariant(QStringLiteral("VOR00200")));
    EXPECT_EQ(p[1], QVariant(column("NRTAREFA")[1]));
    EXPECT_EQ(p[2], QVariant(column("NRPLATIVTARE")[1]));
    for (const QVariant& v : p) EXPECT_EQ(v.typeId(), QMetaType::QString);

    // An empty responsible list closes the list: a double click launches nothing.
    form->cdsResp->loadPacket(form->server().call("GetResp", {wire::Argument::string("9999")}));
    m_host.launches.clear();
    form->dsgAtividadeDblClick(form->dsgAtividade);
    QTest::mouseDClick(form->dsgAtividade->viewport(), Qt::LeftButton, {}, QPoint(30, 5));
    EXPECT_TRUE(m_host.launches.empty());
}

// In-place editing is allowed in the "Sit." column only: entering it adds dgEditing, any other
// column removes it, and typing starts an edit only there.
TEST_F(DayView, EditingOnlyInTheSituationColumn) {
    form->resize(2200, 700);
    QApplication::processEvents();
    fw::TDBSortGrid* grid = form->dsgAtividade;
    EXPECT_TRUE(grid->Options().testFlag(dgEditing));  // at start, on the first column
    for (int c : {3, 0, 1, 8, 0, 5}) {
        SCOPED_TRACE(c);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0, c).center());
        EXPECT_EQ(grid->SelectedIndex(), c);
        EXPECT_EQ(grid->Options().testFlag(dgEditing), c == 0);
        QTest::keyClick(grid, Qt::Key_X);
        EXPECT_EQ(grid->isEditing(), c == 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
}

// ---- cell painting ----------------------------------------------------------------------------

// Rows of a fixed list, one per situation and one unknown, for the painting rules.
const std::vector<Cells>& paintingRows() {
    static const std::vector<Cells> rows = {
        {{"IDSITATIVTAR", std::string("P")}, {"NRPLATIVTARE", std::string("1")}, {"NMPROCESSO", std::string("Visita")},
         {"CDCLIENTE", std::string("C1")}, {"NMFANTCLIE", std::string("Padaria")}, {"CDPROSPECT", std::string("X1")},
         {"NMFANTPROS", std::string("Mercado")}, {"CDITEMTRAB", std::string("I1")}, {"NMITEMTRAB", std::string("Item um")},
         {"NRTAREFA", std::string("1001")}, {"DTINPATIVTAR", at(2024, 3, 10, 9, 30)}},
        {{"IDSITATIVTAR", std::string("A")}, {"NRPLATIVTARE", std::string("2")}, {"NMPROCESSO", std::string("Reunião")},
         {"NRTAREFA", std::string("1002")}},
        {{"IDSITATIVTAR", std::string("I")}, {"NRPLATIVTARE", std::string("3")}, {"NMPROCESSO", std::string("Entrega")},
         {"NRTAREFA", std::string("1003")}},
        {{"IDSITATIVTAR", std::string("C")}, {"NRPLATIVTARE", std::string("4")}, {"NMPROCESSO", std::string("Fechamento")},
         {"NRTAREFA", std::string("1004")}},
        {{"IDSITATIVTAR", std::string("X")}, {"NRPLATIVTARE", std::string("5")}, {"NMPROCESSO", std::string("Outra")},
         {"NRTAREFA", std::string("1005")}},
    };
    return rows;
}

// Where the screen's painting puts its marks in a cell's rectangle, as the screen's description
// gives them: the text 5 pixels right of the left edge and 2 below the top, the situation icon
// 1 pixel right of the left edge, at the top.
constexpr int kTextLeft = 5;
constexpr int kTextTop = 2;
constexpr int kIconLeft = 1;

class Painting : public DayView {
protected:
    void SetUp() override {
        DayView::SetUp();
        form->resize(2200, 700);
        form->cdsAtividade->loadPacket(layoutPacket(layoutAtividade(), paintingRows()));
        form->dsgAtividade->setCanvasLog(&m_log);
        QApplication::processEvents();
    }
    void TearDown() override {
        form->dsgAtividade->setCanvasLog(nullptr);
        DayView::TearDown();
    }

    // Paints the grid and returns its picture; the log holds that paint's calls.
    QImage paint() {
        m_log.clear();
        return form->dsgAtividade->viewport()->grab().toImage();
    }
    // The painted rectangle of a cell (the grid lines left out).
    [[nodiscard]] QRect cell(int row, int column) const {
        return form->dsgAtividade->cellRect(row, column).adjusted(0, 0, -1, -1);
    }
    static QString rectText(const QRect& r) {
        return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
    }
    // The drawing calls made for a cell's rectangle. The screen leaves its cells to its handler,
    // so they are all the handler's: the grid's own fill and text (written at left + 2) would
    // come first.
    [[nodiscard]] QStringList handlerCalls(int row, int column) const {
        const QRect r = cell(row, column);
        const QString rect = rectText(r);
        const QString icon = QStringLiteral("Draw dest=%1,%2,").arg(r.left() + kIconLeft).arg(r.top());
        QStringList calls;
        for (const QString& line : m_log)
            if (line.startsWith(QStringLiteral("FillRect ") + rect + QLatin1Char(' ')) ||
                line.startsWith(QStringLiteral("TextRect ") + rect + QLatin1Char(' ')) || line.startsWith(icon))
                calls << line;
        return calls;
    }
    static QString fill(fw::TColor brush, const QRect& r) {
        return QStringLiteral("FillRect %1 brush=%2").arg(rectText(r), fw::colorName(brush));
    }
    static QString text(const QRect& r, fw::TColor font, const QString& t) {
        return QStringLiteral("TextRect %1 at=%2,%3 font=%4 text=%5")
            .arg(rectText(r)).arg(r.left() + kTextLeft).arg(r.top() + kTextTop).arg(fw::colorName(font), t);
    }
    static QString icon(const QRect& r, int width, fw::TColor brush) {
        return QStringLiteral("Draw dest=%1,%2,%3,%4 src=0,0,%3,%4 bitmap=%5 transparent=0x00008080 brush=%6")
            .arg(r.left() + kIconLeft).arg(r.top()).arg(width).arg(r.height())
            .arg(width ? QStringLiteral("16x16") : QStringLiteral("0x0"), fw::colorName(brush));
    }

    QStringList m_log;
};

// Each row's text takes its situation's colour (the grid's own for an unknown one) on the
// grid's background; code columns show the names; the situation column shows its icon alone,
// its olive taking the background, and nothing for an unknown situation.
TEST_F(Painting, ColoursNamesAndIconsBySituation) {
    form->dsgAtividade->clearFocus();
    form->dsgAtividade->selectionModel()->clear();
    const QImage picture = paint();
    const struct {
        int row;
        fw::TColor font;
        const char* process;
        bool icon;
        QRgb light;  // a colour the icon shows
    } rows[] = {
        {0, fw::clNavy, "Visita", true, 0xFFFF00},  {1, fw::clGreen, "Reunião", true, 0x00FF00},
        {2, fw::clRed, "Entrega", true, 0xFF0000},  {3, fw::clGrayText, "Fechamento", true, 0x008000},
        {4, fw::clWindowText, "Outra", false, 0},
    };
    const fw::TColor background = fw::clInfoBk;
    const QRgb backgroundRgb = fw::toQColor(background).rgb() & 0xFFFFFF;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        // Names in place of codes, in the row's colour.
        EXPECT_EQ(handlerCalls(r.row, 1),
                  (QStringList{fill(background, cell(r.row, 1)),
                               text(cell(r.row, 1), r.font, QString::fromUtf8(r.process))}));
        const QString date = r.row == 0 ? fw::DateTimeToStr(at(2024, 3, 10, 9, 30)) : QString();
        EXPECT_EQ(handlerCalls(r.row, 2),
                  (QStringList{fill(background, cell(r.row, 2)), text(cell(r.row, 2), r.font, date)}));
        // The situation column: its letter written, wiped, then the icon (or an empty bitmap).
        const QRect sit = cell(r.row, 0);
        const QString letter = QString::fromStdString(std::get<std::string>(paintingRows()[r.row].at("IDSITATIVTAR")));
        EXPECT_EQ(handlerCalls(r.row, 0), (QStringList{fill(background, sit), text(sit, r.font, letter),
                                                       fill(background, sit), icon(sit, r.icon ? 16 : 0, background)}));
        // On screen: the icon's olive corner shows the background; the lamp or tick shows.
        QSet<QRgb> colours;
        for (int y = sit.top(); y <= sit.bottom(); ++y)
            for (int x = sit.left(); x <= sit.right(); ++x) colours.insert(picture.pixel(x, y) & 0xFFFFFF);
        EXPECT_FALSE(colours.contains(glyphs::kOlive & 0xFFFFFF));
        if (r.icon) {
            EXPECT_EQ(picture.pixel(sit.left() + kIconLeft, sit.top()) & 0xFFFFFF, backgroundRgb);
            EXPECT_TRUE(colours.contains(r.light));
        } else {
            EXPECT_EQ(colours, QSet<QRgb>{backgroundRgb});
        }
    }
    // The first row's client, prospect and work item by name.
    EXPECT_TRUE(handlerCalls(0, 4).last().endsWith(QStringLiteral("text=Padaria")));
    EXPECT_TRUE(handlerCalls(0, 5).last().endsWith(QStringLiteral("text=Mercado")));
    EXPECT_TRUE(handlerCalls(0, 8).last().endsWith(QStringLiteral("text=Item um")));
    EXPECT_TRUE(handlerCalls(0, 7).last().endsWith(QStringLiteral("text=1001")));
}

// A selected cell is white on the highlight colour for every situation, and in the situation
// column the icon's olive takes the highlight colour too.
TEST_F(Painting, SelectedCellIsWhiteOnHighlight) {
    fw::TDBSortGrid* grid = form->dsgAtividade;
    focus(grid);
    const QRgb highlight = fw::toQColor(fw::clHighlight).rgb() & 0xFFFFFF;
    for (int row = 0; row < 5; ++row) {
        for (int column : {1, 0}) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
            grid->setCurrentIndex(grid->model()->index(row, column));
            const QImage picture = paint();
            const QRect r = cell(row, column);
            const QStringList calls = handlerCalls(row, column);
            ASSERT_GE(calls.size(), 2);
            EXPECT_EQ(calls[0], fill(fw::clHighlight, r));
            EXPECT_TRUE(calls[1].contains(QStringLiteral(" font=0x00FFFFFF "))) << calls[1].toStdString();
            if (column == 0) {
                ASSERT_EQ(calls.size(), 4);
                EXPECT_TRUE(calls[3].endsWith(QStringLiteral("brush=0x8000000D")));
                if (row < 4) {
                    EXPECT_EQ(picture.pixel(r.left() + kIconLeft, r.top()) & 0xFFFFFF, highlight);
                }
                EXPECT_EQ(picture.pixel(r.right(), r.bottom()) & 0xFFFFFF, highlight);
            }
            // Another row's cell of the same column keeps the background.
            const int other = (row + 1) % 5;
            EXPECT_EQ(handlerCalls(other, column).value(0), fill(fw::clInfoBk, cell(other, column)));
        }
    }
}

// An empty list is painted by nobody: the handler draws no cell.
TEST_F(Painting, EmptyListPaintsNothing) {
    form->cdsAtividade->loadPacket(layoutPacket(layoutAtividade(), {}));
    paint();
    for (const QString& line : m_log) EXPECT_FALSE(line.contains(QStringLiteral("text="))) << line.toStdString();
    form->cdsAtividade->Close();
    paint();
    EXPECT_TRUE(m_log.isEmpty());
}

}  // namespace
}  // namespace vor::test

#include <QHelpEvent>
#include <QToolTip>

namespace vor::test {
namespace {

class DayListLook : public ScreenTest {};

// Where the mouse rests on a day-list cell too narrow for its text, the hint shows the whole
// text (names in place of codes, as the cell shows them); a cell that shows all of its text
// gets none. Read over the demo data's rows.
TEST_F(DayListLook, CutCellsShowTheirWholeTextAsAHint) {
    ASSERT_NE(form, nullptr);
    ASSERT_GT(form->cdsAtividade->RecordCount(), 0);
    fw::TDBSortGrid* grid = form->dsgAtividade;
    const QFontMetrics metrics(grid->font());
    int cut = 0;
    int whole = 0;
    for (int c = 1; c < grid->ColumnCount(); ++c) {
        const QString field = grid->Columns(c).FieldName();
        const QModelIndex index = grid->model()->index(0, c);
        const QRect cell = grid->visualRect(index);
        if (cell.isEmpty() || !grid->viewport()->rect().contains(cell.center())) continue;
        // What the row holds, by the name beside the code where the column shows one.
        static const std::map<QString, QString> names = {
            {"CDOPERRESP", "NMOPERADOR"}, {"NRPLATIVTARE", "NMPROCESSO"}, {"CDPROSPECT", "NMFANTPROS"},
            {"CDCLIENTE", "NMFANTCLIE"},  {"CDITEMTRAB", "NMITEMTRAB"}};
        const auto name = names.find(field);
        const int column = form->cdsAtividade->FieldIndex(name == names.end() ? field : name->second);
        const QString text = name == names.end() ? form->cdsAtividade->cellDisplayText(0, column)
                                                 : form->cdsAtividade->cellText(0, column);
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &help);
        const QString hint = QToolTip::isVisible() ? QToolTip::text() : QString();
        // Gone at once, not after the toolkit's fade, so the next cell's answer is its own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("qtooltip_label")) w->hide();
        const bool isCut = metrics.horizontalAdvance(text) > cell.width() - 7;
        SCOPED_TRACE(field.toStdString() + ": " + text.toStdString());
        EXPECT_EQ(hint, isCut ? text : QString());
        (isCut ? cut : whole) += 1;
    }
    EXPECT_GT(cut, 0) << "no cell of the first row is cut: nothing proved";
    EXPECT_GT(whole, 0);
}

// The responsible list's "Código" column shows every operator's code whole, the demo data's
// 12-character codes included.
TEST_F(DayListLook, CodeColumnShowsTwelveCharacterCodesWhole) {
    ASSERT_NE(form, nullptr);
    fw::TDBSortGrid* grid = form->dsgPadrao;
    const QFontMetrics metrics(grid->font());
    const int column = form->cdsResp->FieldIndex(QStringLiteral("CDOPERADOR"));
    int longest = 0;
    for (int r = 0; r < form->cdsResp->RecordCount(); ++r) {
        const QString code = form->cdsResp->cellText(r, column).trimmed();
        longest = std::max(longest, static_cast<int>(code.size()));
        EXPECT_LE(metrics.horizontalAdvance(code) + 8, grid->columnWidth(0)) << code.toStdString();
    }
    EXPECT_EQ(longest, 12);
}

}  // namespace
}  // namespace vor::test
