/*
 * Runs a screen that shows one operator's activities as a day list, a week grid, and month and
 * year calendars. Moving to another row of cdsResp drives it: the after-scroll handler calls
 * fetchViews, which fetches the day list and whatever the open page needs. The three activity
 * fetches go through fetchFor, which records whose rows each record set holds, so that a failure
 * never leaves one operator's rows under another's name. Changes made elsewhere arrive through
 * activitiesChanged and end in refreshShown, which fetches again but keeps the user's row and
 * scroll positions.
 */
#include "Cli_Vor00220.h"

#include "WeekGrid.h"
#include "filter/Cli_Vor00221.h"
#include "framework/Guard.h"
#include "framework/Host.h"
#include "framework/Services.h"
#include "screens/common/ScreenEntry.h"
#include "screens/common/Situations.h"
#include "screens/common/Text.h"

#include <QDate>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

extern "C" {
// C linkage keeps these names and the entry functions below unmangled, so they can be looked up in
// the package by their plain text.
vor::TfrmPlanilhaOcup* frmPlanilhaOcup = nullptr;
bool boIdCriado = false;
bool boPrimVez = false;

void IniProc() { CriaPlanilhaOcupacao(); }

void CriaPlanilhaOcupacao() {
    vor::screens::createOnce(frmPlanilhaOcup, boIdCriado, [](vor::TfrmPlanilhaOcup& screen) {
        // The filter dialog narrows this screen's responsible list over its connection.
        vor::setFilterTarget(screen.netPlanilhaOcup, screen.cdsResp);
    });
}
}

namespace vor {

using namespace fw;
using screens::utf8;

void Cli_Vor00220_Initialize() { boIdCriado = false; }
void Cli_Vor00220_Finalize() {}

TfrmPlanilhaOcup::TfrmPlanilhaOcup(QWidget* parent) : ServerScreen(parent) {
    buildForm();
    // Made before the connection below, because activitiesChanged calls request() on it.
    m_changeRefresh = new fw::ScreenRefresh(this, [this] { refreshShown(); });
    connect(&fw::ActivityChanges::instance(), &fw::ActivityChanges::changed, this, &TfrmPlanilhaOcup::activitiesChanged);
}

// ---- changes made elsewhere -------------------------------------------------------------------

void TfrmPlanilhaOcup::activitiesChanged(const fw::TActivityChange& change) {
    if (!cdsResp->Active() || cdsResp->IsEmpty()) return;  // nothing shown yet
    const QString operatorCode = cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString();
    // The calendars mark every day of the operator; the lists and the grid keep to the period
    // (a date field the user left invalid reads as 0: then anything may be shown).
    const TTabSheet* page = pgcAtividade->ActivePage();
    const bool calendars = page == tshMes || page == tshAno;
    // Dates count in days, so the +1 takes in the whole last day: for 1 to 7 March the window runs
    // from the 1st at 0:00 to the 8th at 0:00. The hours of the period play no part here. The
    // value 1e9 lies beyond any real date and so means no limit.
    const double start = calendars || depInicio->Date() == 0 ? -1e9 : depInicio->Date();
    const double end = calendars || depFinal->Date() == 0 ? 1e9 : depFinal->Date() + 1;
    if (fw::ActivityChanges::concerns(change, FiliProc(), operatorCode, start, end)) m_changeRefresh->request();
}

// The key of the current row and the scroll positions are noted first, because the fetch replaces
// the rows. They are put back in the order row, then scroll, so that the user's scroll position
// wins over any scrolling caused by the move.
void TfrmPlanilhaOcup::refreshShown() {
    if (!cdsResp->Active() || cdsResp->IsEmpty()) return;
    try {
        // The current activity by its key: a row moved by the change is found where it went.
        QString task, activity;
        // -1 stands for no current row, and the search after the fetch is then skipped.
        const int row = cdsAtividade->Active() ? cdsAtividade->RecNo() : -1;
        if (row >= 0) {
            task = cdsAtividade->FieldByName(QStringLiteral("NRTAREFA")).AsString();
            activity = cdsAtividade->FieldByName(QStringLiteral("NRPLATIVTARE")).AsString();
        }
        const int dayTop = dsgAtividade->verticalScrollBar()->value();
        const int dayLeft = dsgAtividade->horizontalScrollBar()->value();
        BuscaAtividade();
        if (row >= 0 && !cdsAtividade->IsEmpty()) {
            const int taskColumn = cdsAtividade->FieldIndex(QStringLiteral("NRTAREFA"));
            const int activityColumn = cdsAtividade->FieldIndex(QStringLiteral("NRPLATIVTARE"));
            // Used when the activity is no longer in the list: the same position, held to the last
            // row. With row 5 noted and 4 rows left, this gives 3.
            int found = std::min(row, cdsAtividade->RecordCount() - 1);
            // Both columns are compared because an activity's number counts within its task:
            // activity 1 of task 12 and activity 1 of task 13 differ only in the first.
            for (int r = 0; r < cdsAtividade->RecordCount(); ++r)
                if (cdsAtividade->cellText(r, taskColumn) == task && cdsAtividade->cellText(r, activityColumn) == activity) {
                    found = r;
                    break;
                }
            cdsAtividade->MoveTo(found);
        }
        dsgAtividade->verticalScrollBar()->setValue(dayTop);
        dsgAtividade->horizontalScrollBar()->setValue(dayLeft);
        // Only the open page is brought up to date besides the day list. The others fetch for
        // themselves in pgcAtividadeChange when they are opened.
        const TTabSheet* page = pgcAtividade->ActivePage();
        if (page == tshSemana) {
            const int top = stgSemana->verticalScrollBar()->value();
            const int left = stgSemana->horizontalScrollBar()->value();
            ControlaSemana();
            stgSemana->verticalScrollBar()->setValue(top);
            stgSemana->horizontalScrollBar()->setValue(left);
        } else if (page == tshMes || page == tshAno) {
            // Called directly and not through pgcAtividadeChange, which would also reset the
            // calendars' dates and, on the month page, take the keyboard focus.
            BuscaAtividadeGeral();
        }
    } catch (const std::exception& e) {
        // Nobody asked for this fetch: no message box for it. The screen keeps what it showed.
        qWarning("vor: VOR00220: a atualização após uma alteração falhou: %s", e.what());
    }
}

// ---- start-up ---------------------------------------------------------------------------------

void TfrmPlanilhaOcup::firstActivation() {
    server().fetchInto(*cdsResp, "GetResp", {utf8(FiliProc())});
}

void TfrmPlanilhaOcup::netPlanilhaOcupBeforeConnect(QObject* sender) { serverBeforeConnect(sender); }

void TfrmPlanilhaOcup::cdsRespAfterOpen(TDataSet&) {
    // With no operator in the list, the day list would otherwise go on showing the rows of an
    // earlier one.
    if (cdsResp->IsEmpty()) cdsAtividade->Close();
}

// Clears one flag in a copy of the options, so the grid's other options survive.
void TfrmPlanilhaOcup::keepResponsibleGridReadOnly() {
    auto options = dsgPadrao->Options();
    options.setFlag(dgEditing, false);
    dsgPadrao->setOptions(options);
}

void TfrmPlanilhaOcup::dsgPadraoColEnter(QObject*) { keepResponsibleGridReadOnly(); }
void TfrmPlanilhaOcup::dsgPadraoColExit(QObject*) { keepResponsibleGridReadOnly(); }
void TfrmPlanilhaOcup::dsgPadraoCellClick(TColumn&) {
    keepResponsibleGridReadOnly();
    // A click on the operator already current moves nothing and so fetches nothing: after a
    // failure it is how a planner asks again.
    if (m_pressedOnCurrent && fetchFailure->isVisible()) fetchViews();
}

bool TfrmPlanilhaOcup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dsgPadrao->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // An event filter sees the press before the grid does, so RecNo() is still the row that
        // was current beforehand. By the time the cell click arrives the pressed row is current in
        // either case, and a click on another operator could no longer be told from a repeated
        // one.
        m_pressedOnCurrent = cdsResp->Active() && dsgPadrao->indexAt(at).row() == cdsResp->RecNo();
    }
    return ServerScreen::eventFilter(watched, event);
}

void TfrmPlanilhaOcup::sbtHoraLivreClick(QObject*) { LoadBPL(QStringLiteral("Vor00223")); }

void TfrmPlanilhaOcup::sbtImprimirClick(QObject*) { LoadBPL(QStringLiteral("Vor00224")); }

void TfrmPlanilhaOcup::sbtFiltroClick(QObject*) { CriaFiltroPlanilhaOcup(); }

void TfrmPlanilhaOcup::mnuFiltroClick() { CriaFiltroPlanilhaOcup(); }

// ---- period entry -----------------------------------------------------------------------------

// The checks and their messages are the framework's, shared with the sibling screens.
void TfrmPlanilhaOcup::depInicioExit(QObject*) { periodPanel().checks().startDateExit(); }
void TfrmPlanilhaOcup::depFinalExit(QObject*) { periodPanel().checks().endDateExit(); }
void TfrmPlanilhaOcup::medHoraIniExit(QObject*) { periodPanel().checks().startHourExit(); }
void TfrmPlanilhaOcup::medHoraFinExit(QObject*) { periodPanel().checks().endHourExit(); }
void TfrmPlanilhaOcup::VerificaPeriodo() { periodPanel().checks().check(); }

// Editing the period goes with the day page, since leaving the panel fetches only the day list.
// The other pages read the new period when they are next opened.
void TfrmPlanilhaOcup::panTopoEnter(QObject*) { pgcAtividade->setActivePage(tshDia); }

void TfrmPlanilhaOcup::panTopoExit(QObject*) {
    // Comes before the fetch, which reads the same date and hour fields.
    VerificaPeriodo();
    BuscaAtividade();
}

// ---- day view ---------------------------------------------------------------------------------

std::array<TToolButton*, 4> TfrmPlanilhaOcup::situationToggles() const {
    // Order matters here: the states are sent to the server by position, so this list has to
    // follow the same sequence as situationImages().
    return {tbtPendente, tbtAndamento, tbtParalisada, tbtConcluida};
}

std::array<QLabel*, 4> TfrmPlanilhaOcup::situationImages() const {
    // Indexed by the situation's own number when the grid is drawn, so the picture for number 2
    // must stand third.
    return {imgPendente, imgAndamento, imgParalisada, imgConcluida};
}

std::array<QString, 4> TfrmPlanilhaOcup::situationArguments() const {
    std::array<bool, 4> down{};
    const std::array<TToolButton*, 4> toggles = situationToggles();
    for (std::size_t i = 0; i < toggles.size(); ++i) down[i] = toggles[i]->Down();
    return screens::situationArguments(down);
}

QString TfrmPlanilhaOcup::currentOperator() const {
    // An empty text stands for no operator. The owner fields use the same value for no rows held,
    // so the two compare equal and nothing is cleared.
    if (!cdsResp->Active() || cdsResp->IsEmpty()) return {};
    return cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString();
}

// The owner changes only after the fetch succeeds; on failure it still names the operator whose
// rows are loaded, which is what forgetOtherOperatorsRows compares. The exception is passed on so
// that the steps after the fetch, such as filling the week grid or hiding the notice, do not run
// on missing data.
void TfrmPlanilhaOcup::fetchFor(QString& owner, const std::function<void()>& fetch) {
    const QString asked = currentOperator();
    try {
        fetch();
    } catch (...) {
        forgetOtherOperatorsRows();
        showFetchFailure();
        throw;
    }
    owner = asked;
}

// Drops only rows that belong to someone else. If all three sets hold operator A and the day fetch
// for B fails, all three are closed. If B's day list arrived and then the week fetch fails, the
// day list stays. A failed repeat for the same operator clears nothing.
void TfrmPlanilhaOcup::forgetOtherOperatorsRows() {
    const QString current = currentOperator();
    if (m_dayOperator != current) {
        cdsAtividade->Close();
        m_dayOperator.clear();
    }
    if (m_weekOperator != current) {
        // The week's texts are copied into the grid's cells, so closing the record set alone would
        // leave them on screen.
        LimpaGrid();
        cdsDiasAtividade->Close();
        m_weekOperator.clear();
    }
    if (m_calendarOperator != current) {
        cdsAtiviGeral->Close();
        m_calendarOperator.clear();
    }
}

void TfrmPlanilhaOcup::showFetchFailure() {
    const QString name = cdsResp->Active() && !cdsResp->IsEmpty()
                             ? cdsResp->FieldByName(QStringLiteral("NMOPERADOR")).AsString().trimmed()
                             : QString();
    fetchFailure->setText(QStringLiteral("Não foi possível buscar as atividades de %1. "
                                         "Clique aqui ou tecle F5 para tentar de novo.")
                              .arg(name));
    fetchFailure->show();
}

// The day list is fetched whichever page is open. Hiding the notice has to come last: a failed
// fetch throws past it, and the notice stays up for another try.
void TfrmPlanilhaOcup::fetchViews() {
    BuscaAtividade();
    if (pgcAtividade->ActivePage() == tshSemana) ControlaSemana();
    pgcAtividadeChange(pgcAtividade);
    fetchFailure->hide();
}

void TfrmPlanilhaOcup::BuscaAtividade() {
    // The arguments are built inside the callback, so an exception from reading or converting a
    // field is handled like a failed call: other operators' rows go and the notice appears.
    fetchFor(m_dayOperator, [this] { underBusyIndicator(aviFetching, [this] {
        const std::array<QString, 4> situations = situationArguments();
        const QString operatorCode = Ajusta(cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString(), 12);
        // Date and hour are separate fields. Their texts are joined with a space, the hour cut or
        // filled by Ajusta, and read back as one moment; the end is made the same way.
        const TDateTime start =
            StrToDateTime(DateToStr(depInicio->Date()) + QLatin1Char(' ') + Ajusta(medHoraIni->Text(), 5));
        const TDateTime end = StrToDateTime(DateToStr(depFinal->Date()) + QLatin1Char(' ') + Ajusta(medHoraFin->Text(), 5));
        const QString branch = FiliProc();
        cdsAtividade->loadPacket(server().call("GetAtividade",
                                            {utf8(branch), utf8(operatorCode), utf8(situations[0]), utf8(situations[1]),
                                             utf8(situations[2]), utf8(situations[3]), start, end}));
    }); });
}

void TfrmPlanilhaOcup::dsgAtividadeDrawColumnCell(QObject*, const QRect& rect, int, const TColumn& column,
                                                  TGridDrawState state) {
    // The painting below reads fields of the current record, and an empty set has none.
    if (cdsAtividade->IsEmpty()) return;
    TCanvas& canvas = dsgAtividade->Canvas();
    const QString field = column.FieldName();
    QString text = cdsAtividade->FieldByName(field).DisplayText();

    // An unknown situation keeps the grid's colour and gets no picture.
    const screens::SituationCode* situation = screens::findSituation(cdsAtividade->FieldByName(QStringLiteral("IDSITATIVTAR")).AsString());
    if (situation) canvas.Font.Color = situation->colour;

    // Comes after the situation's colour so that a selected row is white on the highlight,
    // whatever its situation.
    if (state.testFlag(gdSelected)) {
        canvas.Brush.Color = clHighlight;
        canvas.Font.Color = clWhite;
    }

    // Columns bound to a code show the matching name instead: a CDCLIENTE cell prints the text of
    // NMFANTCLIE. A new pair needs both fields in the fetched rows.
    static const std::pair<const char*, const char*> namesForCodes[] = {
        {"CDOPERRESP", "NMOPERADOR"}, {"NRPLATIVTARE", "NMPROCESSO"}, {"CDPROSPECT", "NMFANTPROS"},
        {"CDCLIENTE", "NMFANTCLIE"},  {"CDITEMTRAB", "NMITEMTRAB"},
    };
    for (const auto& [code, name] : namesForCodes)
        if (field == QLatin1String(code)) text = cdsAtividade->FieldByName(QLatin1String(name)).AsString();

    // The fill covers the whole cell, so it must come before the text.
    canvas.FillRect(rect);
    canvas.TextRect(rect, rect.left() + 5, rect.top() + 2, text);

    // The situation's code has just been drawn as text; the second fill wipes it before the
    // picture goes in. For an unknown situation the pixmap stays null, with width 0, so the cell
    // is left blank.
    if (field == QLatin1String("IDSITATIVTAR")) {
        QPixmap bitmap;  // this call's own; freed when it returns
        if (situation) bitmap = situationImages()[static_cast<std::size_t>(situation->situation)]->pixmap();
        canvas.FillRect(rect);
        // Source and target have the same size, so the picture is not stretched. A picture 16 wide
        // in a row 20 high uses 16 by 20 for both.
        canvas.Draw(QRect(rect.left() + 1, rect.top(), bitmap.width(), rect.height()), bitmap,
                    QRect(0, 0, bitmap.width(), rect.height()), clOlive);
    }
}

void TfrmPlanilhaOcup::dsgAtividadeColEnter(QObject*) {
    auto options = dsgAtividade->Options();
    // Worked out again on each column entered, so editing is on in the situation column and off in
    // the others.
    options.setFlag(dgEditing, dsgAtividade->Columns(dsgAtividade->SelectedIndex()).FieldName() ==
                                   QLatin1String("IDSITATIVTAR"));
    dsgAtividade->setOptions(options);
}

void TfrmPlanilhaOcup::dsgAtividadeDblClick(QObject*) {
    if (cdsAtividade->IsEmpty()) return;
    // The values are read by position: the launching screen's code, then the task, then the
    // activity, as in the --open example VOR02300:VOR00200,12,1.
    LoadBPL(QStringLiteral("VOR02300"),
            {QStringLiteral("VOR00200"), cdsAtividade->FieldByName(QStringLiteral("NRTAREFA")).AsString(),
             cdsAtividade->FieldByName(QStringLiteral("NRPLATIVTARE")).AsString()});
}

// These four handlers need not know which button was pressed, because BuscaAtividade reads all
// four toggles again. Only the day list is fetched; the calendars pick up the new states at their
// next fetch.
void TfrmPlanilhaOcup::tbtPendenteClick(QObject*) { BuscaAtividade(); }
void TfrmPlanilhaOcup::tbtAndamentoClick(QObject*) { BuscaAtividade(); }
void TfrmPlanilhaOcup::tbtParalisadaClick(QObject*) { BuscaAtividade(); }
void TfrmPlanilhaOcup::tbtConcluidaClick(QObject*) { BuscaAtividade(); }

void TfrmPlanilhaOcup::dsgPadraoTitleClick(TColumn& column) {
    cdsResp->setIndexFieldNames(column.FieldName());
    BuscaAtividade();
}

void TfrmPlanilhaOcup::cdsRespAfterScroll(TDataSet&) { fetchViews(); }

// ---- week view --------------------------------------------------------------------------------

void TfrmPlanilhaOcup::GeraGrade() {
    // The header function below captures this frame by value, because the grid calls it after this
    // method has returned.
    const week::WeekFrame frame(depInicio->Date(), depFinal->Date());
    // Counts both end days and the column of hour labels: 1 to 7 March is a difference of 6, and 6
    // + 2 gives 8 columns.
    stgSemana->setColCount(static_cast<int>(std::trunc(depFinal->Date() - depInicio->Date())) + 2);
    stgSemana->setRowCount(week::kHourRows + 1);
    // The day headers follow from the column, so the grid makes each when it is read or shown:
    // a period of any length costs nothing here.
    stgSemana->setFixedRowTexts([frame](int column) { return frame.header(column); });
    stgSemana->setRowHeights(0, 30);
    for (int row = 1; row <= week::kHourRows; ++row) stgSemana->setCells(0, row, week::hourLabel(row));
}

// Starts at column 1, row 1, so the day headers and the hour labels stay.
void TfrmPlanilhaOcup::LimpaGrid() { stgSemana->clearCellsFrom(1, 1); }

void TfrmPlanilhaOcup::ControlaSemana() {
    const TDateTime startDate = depInicio->Date();
    const TDateTime endDate = depFinal->Date();
    const QString operatorCode = cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString();
    fetchFor(m_weekOperator, [&] {
        cdsDiasAtividade->loadPacket(
            server().call("GetDiasAtividade", {utf8(FiliProc()), utf8(operatorCode), startDate, endDate}));
    });
    // The grid is sized first and then emptied, because the loop at the end writes only cells that
    // have content. Without the clearing, texts of the previous period or operator would remain in
    // the others.
    GeraGrade();
    LimpaGrid();

    // The rows in record-set order, read by position: nothing watches this record set's
    // current record.
    const int start = cdsDiasAtividade->FieldIndex(QStringLiteral("DTINPATIVTAR"));
    const int client = cdsDiasAtividade->FieldIndex(QStringLiteral("NMFANTCLIE"));
    const int prospect = cdsDiasAtividade->FieldIndex(QStringLiteral("NMFANTPROS"));
    const int reference = cdsDiasAtividade->FieldIndex(QStringLiteral("DSREFETAREFA"));
    const int process = cdsDiasAtividade->FieldIndex(QStringLiteral("NMPROCESSO"));
    const int prospectCode = cdsDiasAtividade->FieldIndex(QStringLiteral("CDPROSPECT"));
    std::vector<week::WeekActivity> activities;
    activities.reserve(static_cast<std::size_t>(cdsDiasAtividade->RecordCount()));
    for (int row = 0; row < cdsDiasAtividade->RecordCount(); ++row) {
        // The values follow the order of WeekActivity's members. The second one says whether the
        // start is present, which the number alone could not tell for a null field.
        activities.push_back({cdsDiasAtividade->cellNumber(row, start), !cdsDiasAtividade->cellIsNull(row, start),
                              cdsDiasAtividade->cellText(row, client), cdsDiasAtividade->cellText(row, prospect),
                              cdsDiasAtividade->cellText(row, reference), cdsDiasAtividade->cellText(row, process),
                              cdsDiasAtividade->cellText(row, prospectCode)});
    }
    // The same frame the grid shows: its headers and labels are what the placement reads.
    const week::WeekBody body = week::fillWeekBody(week::WeekFrame(startDate, endDate), activities);
    for (const auto& [c, r] : body.filled()) stgSemana->setCells(c, r, body.cell(c, r));
}

// ---- month and year views ---------------------------------------------------------------------

void TfrmPlanilhaOcup::BuscaAtividadeGeral() {
    fetchFor(m_calendarOperator, [this] { underBusyIndicator(aviFetching, [this] {
        const std::array<QString, 4> situations = situationArguments();
        const QString operatorCode = Ajusta(cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString(), 12);
        const QString branch = FiliProc();
        // No period is sent, unlike in the other two fetches, so one result serves the month page
        // and the year page alike. This is why activitiesChanged sets no date limits for those
        // pages.
        cdsAtiviGeral->loadPacket(server().call("GetAtiviGeral",
                                             {utf8(branch), utf8(operatorCode), utf8(situations[0]),
                                              utf8(situations[1]), utf8(situations[2]), utf8(situations[3])}));
    }); });
}

void TfrmPlanilhaOcup::pgcAtividadeChange(QObject*) {
    int year = 0, month = 0, day = 0;
    // The end of the period decides what the calendars open on: for 28 February to 6 March the
    // month page shows March.
    DecodeDate(depFinal->Date(), year, month, day);
    // The day page has no branch below, as its list is kept up to date by BuscaAtividade.
    TTabSheet* page = pgcAtividade->ActivePage();
    if (page == tshSemana) {
        ControlaSemana();
    } else if (page == tshMes) {
        // Elements 1, 2 and 3 are year, month and day; launchDayScreen reads them back in the same
        // order.
        dbcMes->setDateElement(1, year);
        dbcMes->setDateElement(2, month);
        dbcMes->setDateElement(3, day);
        dbcMes->setFocus(Qt::OtherFocusReason);
        panMes->setCaption(NomeMes(depFinal->Date()));
        BuscaAtividadeGeral();
    } else if (page == tshAno) {
        // Only the year is set, so each calendar keeps the month it stands for.
        for (TDBCalendar* calendar : yearCalendars()) calendar->setDateElement(1, year);
        BuscaAtividadeGeral();
    }
}

// The day comes from the calendar passed in, not from the period fields, and the operator from the
// current row of cdsResp.
void TfrmPlanilhaOcup::launchDayScreen(const TDBCalendar& calendar) {
    const QString operatorCode = cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString();
    const QDate date(calendar.DateElement(1), calendar.DateElement(2), calendar.DateElement(3));
    LoadBPL(QStringLiteral("Vor00222"), {operatorCode, date});
}

// One handler per calendar, so that the one clicked supplies the date: a double-click in dbcMarco
// opens the day selected there, whatever the other calendars have selected.
void TfrmPlanilhaOcup::dbcMesDblClick(QObject*) { launchDayScreen(*dbcMes); }
void TfrmPlanilhaOcup::dbcJaneiroDblClick(QObject*) { launchDayScreen(*dbcJaneiro); }
void TfrmPlanilhaOcup::dbcFevereiroDblClick(QObject*) { launchDayScreen(*dbcFevereiro); }
void TfrmPlanilhaOcup::dbcMarcoDblClick(QObject*) { launchDayScreen(*dbcMarco); }
void TfrmPlanilhaOcup::dbcAbrilDblClick(QObject*) { launchDayScreen(*dbcAbril); }
void TfrmPlanilhaOcup::dbcMaioDblClick(QObject*) { launchDayScreen(*dbcMaio); }
void TfrmPlanilhaOcup::dbcJunhoDblClick(QObject*) { launchDayScreen(*dbcJunho); }
void TfrmPlanilhaOcup::dbcJulhoDblClick(QObject*) { launchDayScreen(*dbcJulho); }
void TfrmPlanilhaOcup::dbcAgostoDblClick(QObject*) { launchDayScreen(*dbcAgosto); }
void TfrmPlanilhaOcup::dbcSetembroDblClick(QObject*) { launchDayScreen(*dbcSetembro); }
void TfrmPlanilhaOcup::dbcOutubroDblClick(QObject*) { launchDayScreen(*dbcOutubro); }
void TfrmPlanilhaOcup::dbcNovembroDblClick(QObject*) { launchDayScreen(*dbcNovembro); }
void TfrmPlanilhaOcup::dbcDezembroDblClick(QObject*) { launchDayScreen(*dbcDezembro); }

}  // namespace vor
