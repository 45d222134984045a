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
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <cmath>

extern "C" {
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
    const double start = calendars || depInicio->Date() == 0 ? -1e9 : depInicio->Date();
    const double end = calendars || depFinal->Date() == 0 ? 1e9 : depFinal->Date() + 1;
    if (fw::ActivityChanges::concerns(change, FiliProc(), operatorCode, start, end)) m_changeRefresh->request();
}

void TfrmPlanilhaOcup::refreshShown() {
    if (!cdsResp->Active() || cdsResp->IsEmpty()) return;
    try {
        // The current activity by its key: a row moved by the change is found where it went.
        QString task, activity;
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
            int found = std::min(row, cdsAtividade->RecordCount() - 1);
            for (int r = 0; r < cdsAtividade->RecordCount(); ++r)
                if (cdsAtividade->cellText(r, taskColumn) == task && cdsAtividade->cellText(r, activityColumn) == activity) {
                    found = r;
                    break;
                }
            cdsAtividade->MoveTo(found);
        }
        dsgAtividade->verticalScrollBar()->setValue(dayTop);
        dsgAtividade->horizontalScrollBar()->setValue(dayLeft);
        const TTabSheet* page = pgcAtividade->ActivePage();
        if (page == tshSemana) {
            const int top = stgSemana->verticalScrollBar()->value();
            const int left = stgSemana->horizontalScrollBar()->value();
            ControlaSemana();
            stgSemana->verticalScrollBar()->setValue(top);
            stgSemana->horizontalScrollBar()->setValue(left);
        } else if (page == tshMes || page == tshAno) {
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
    if (cdsResp->IsEmpty()) cdsAtividade->Close();
}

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
    if (watched == dsgAtividade->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = dayListHint(help->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, dsgAtividade->viewport());
        return true;
    }
    if (watched == dsgPadrao->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_pressedOnCurrent = cdsResp->Active() && dsgPadrao->indexAt(at).row() == cdsResp->RecNo();
    }
    return ServerScreen::eventFilter(watched, event);
}

// Every button of the bar holds its click on a period that does not pass, with the check's
// message: the screens it opens start from this period, and the filter fetches with it.
void TfrmPlanilhaOcup::sbtHoraLivreClick(QObject*) {
    VerificaPeriodo();
    LoadBPL(QStringLiteral("Vor00223"));
}

void TfrmPlanilhaOcup::sbtImprimirClick(QObject*) {
    VerificaPeriodo();
    LoadBPL(QStringLiteral("Vor00224"));
}

void TfrmPlanilhaOcup::sbtFiltroClick(QObject*) {
    VerificaPeriodo();
    CriaFiltroPlanilhaOcup();
}

void TfrmPlanilhaOcup::mnuFiltroClick() {
    VerificaPeriodo();
    CriaFiltroPlanilhaOcup();
}

// ---- period entry -----------------------------------------------------------------------------

// The checks and their messages are the framework's, shared with the sibling screens.
void TfrmPlanilhaOcup::depInicioExit(QObject*) { periodPanel().checks().startDateExit(); }
void TfrmPlanilhaOcup::depFinalExit(QObject*) { periodPanel().checks().endDateExit(); }
void TfrmPlanilhaOcup::medHoraIniExit(QObject*) { periodPanel().checks().startHourExit(); }
void TfrmPlanilhaOcup::medHoraFinExit(QObject*) { periodPanel().checks().endHourExit(); }
void TfrmPlanilhaOcup::VerificaPeriodo() { periodPanel().checks().check(); }

void TfrmPlanilhaOcup::panTopoEnter(QObject*) { pgcAtividade->setActivePage(tshDia); }

void TfrmPlanilhaOcup::panTopoExit(QObject*) {
    VerificaPeriodo();
    BuscaAtividade();
}

// ---- day view ---------------------------------------------------------------------------------

std::array<TToolButton*, 4> TfrmPlanilhaOcup::situationToggles() const {
    return {tbtPendente, tbtAndamento, tbtParalisada, tbtConcluida};
}

std::array<QLabel*, 4> TfrmPlanilhaOcup::situationImages() const {
    return {imgPendente, imgAndamento, imgParalisada, imgConcluida};
}

std::array<QString, 4> TfrmPlanilhaOcup::situationArguments() const {
    std::array<bool, 4> down{};
    const std::array<TToolButton*, 4> toggles = situationToggles();
    for (std::size_t i = 0; i < toggles.size(); ++i) down[i] = toggles[i]->Down();
    return screens::situationArguments(down);
}

QString TfrmPlanilhaOcup::currentOperator() const {
    if (!cdsResp->Active() || cdsResp->IsEmpty()) return {};
    return cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString();
}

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

void TfrmPlanilhaOcup::forgetOtherOperatorsRows() {
    const QString current = currentOperator();
    if (m_dayOperator != current) {
        cdsAtividade->Close();
        m_dayOperator.clear();
    }
    if (m_weekOperator != current) {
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

void TfrmPlanilhaOcup::fetchViews() {
    BuscaAtividade();
    if (pgcAtividade->ActivePage() == tshSemana) ControlaSemana();
    pgcAtividadeChange(pgcAtividade);
    fetchFailure->hide();
}

void TfrmPlanilhaOcup::BuscaAtividade() {
    fetchFor(m_dayOperator, [this] { underBusyIndicator(aviFetching, [this] {
        const std::array<QString, 4> situations = situationArguments();
        const QString operatorCode = Ajusta(cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString(), 12);
        const TDateTime start =
            StrToDateTime(DateToStr(depInicio->Date()) + QLatin1Char(' ') + Ajusta(medHoraIni->Text(), 5));
        const TDateTime end = StrToDateTime(DateToStr(depFinal->Date()) + QLatin1Char(' ') + Ajusta(medHoraFin->Text(), 5));
        const QString branch = FiliProc();
        cdsAtividade->loadPacket(server().call("GetAtividade",
                                            {utf8(branch), utf8(operatorCode), utf8(situations[0]), utf8(situations[1]),
                                             utf8(situations[2]), utf8(situations[3]), start, end}));
    }); });
}

namespace {
// The field whose text a day-list column shows in place of its code; empty: its own.
QString nameFieldFor(const QString& field) {
    static const std::pair<const char*, const char*> namesForCodes[] = {
        {"CDOPERRESP", "NMOPERADOR"}, {"NRPLATIVTARE", "NMPROCESSO"}, {"CDPROSPECT", "NMFANTPROS"},
        {"CDCLIENTE", "NMFANTCLIE"},  {"CDITEMTRAB", "NMITEMTRAB"},
    };
    for (const auto& [code, name] : namesForCodes)
        if (field == QLatin1String(code)) return QLatin1String(name);
    return {};
}
}  // namespace

QString TfrmPlanilhaOcup::dayListText(int row, const QString& field) const {
    const QString name = nameFieldFor(field);
    if (!name.isEmpty()) return cdsAtividade->cellText(row, cdsAtividade->FieldIndex(name));
    const int column = cdsAtividade->FieldIndex(field);
    return column >= 0 ? cdsAtividade->cellDisplayText(row, column) : QString();
}

QString TfrmPlanilhaOcup::dayListHint(const QPoint& at) const {
    if (!cdsAtividade->Active() || cdsAtividade->IsEmpty()) return {};
    const QModelIndex index = dsgAtividade->indexAt(at);
    if (!index.isValid() || index.column() >= dsgAtividade->ColumnCount()) return {};
    const QString field = dsgAtividade->Columns(index.column()).FieldName();
    if (field == QLatin1String("IDSITATIVTAR")) return {};
    const QString text = dayListText(index.row(), field);
    // The cell draws its text 5 pixels in: a hint only where the column cuts it.
    const int room = dsgAtividade->visualRect(index).width() - 7;
    return dsgAtividade->fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

void TfrmPlanilhaOcup::dsgAtividadeDrawColumnCell(QObject*, const QRect& rect, int, const TColumn& column,
                                                  TGridDrawState state) {
    if (cdsAtividade->IsEmpty()) return;
    TCanvas& canvas = dsgAtividade->Canvas();
    const QString field = column.FieldName();
    QString text = cdsAtividade->FieldByName(field).DisplayText();

    // An unknown situation keeps the grid's colour and gets no picture.
    const screens::SituationCode* situation = screens::findSituation(cdsAtividade->FieldByName(QStringLiteral("IDSITATIVTAR")).AsString());
    if (situation) canvas.Font.Color = situation->colour;

    if (state.testFlag(gdSelected)) {
        canvas.Brush.Color = clHighlight;
        canvas.Font.Color = clWhite;
    }

    // The names the rows carry beside their codes, read (as the field itself) at the row painted.
    if (const QString name = nameFieldFor(field); !name.isEmpty()) text = cdsAtividade->FieldByName(name).AsString();

    canvas.FillRect(rect);
    canvas.TextRect(rect, rect.left() + 5, rect.top() + 2, text);

    if (field == QLatin1String("IDSITATIVTAR")) {
        QPixmap bitmap;  // this call's own; freed when it returns
        if (situation) bitmap = situationImages()[static_cast<std::size_t>(situation->situation)]->pixmap();
        canvas.FillRect(rect);
        canvas.Draw(QRect(rect.left() + 1, rect.top(), bitmap.width(), rect.height()), bitmap,
                    QRect(0, 0, bitmap.width(), rect.height()), clOlive);
    }
}

void TfrmPlanilhaOcup::dsgAtividadeColEnter(QObject*) {
    auto options = dsgAtividade->Options();
    options.setFlag(dgEditing, dsgAtividade->Columns(dsgAtividade->SelectedIndex()).FieldName() ==
                                   QLatin1String("IDSITATIVTAR"));
    dsgAtividade->setOptions(options);
}

void TfrmPlanilhaOcup::dsgAtividadeDblClick(QObject*) {
    if (cdsAtividade->IsEmpty()) return;
    LoadBPL(QStringLiteral("VOR02300"),
            {QStringLiteral("VOR00200"), cdsAtividade->FieldByName(QStringLiteral("NRTAREFA")).AsString(),
             cdsAtividade->FieldByName(QStringLiteral("NRPLATIVTARE")).AsString()});
}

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
    const week::WeekFrame frame(depInicio->Date(), depFinal->Date());
    stgSemana->setColCount(static_cast<int>(std::trunc(depFinal->Date() - depInicio->Date())) + 2);
    stgSemana->setRowCount(week::kHourRows + 1);
    // The day headers follow from the column, so the grid makes each when it is read or shown:
    // a period of any length costs nothing here.
    stgSemana->setFixedRowTexts([frame](int column) { return frame.header(column); });
    stgSemana->setRowHeights(0, 30);
    for (int row = 1; row <= week::kHourRows; ++row) stgSemana->setCells(0, row, week::hourLabel(row));

    // Day columns as wide as their headers need in the font the grid shows them in (never
    // narrower than the design's 90 pixels); the week's seven weekdays give the widest.
    QHeaderView* header = stgSemana->horizontalHeader();
    const QFontMetrics metrics(header->font());
    int widest = 0;
    for (int column = 1; column < std::min(stgSemana->ColCount(), 8); ++column)
        widest = std::max(widest, metrics.horizontalAdvance(frame.header(column)));
    const int margins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 6;
    const int hourColumn = stgSemana->ColWidths(0);
    stgSemana->setDefaultColWidth(std::max(90, widest + margins));
    stgSemana->setColWidths(0, hourColumn);
    // Every build starts at the first day and the first hour, wherever the last one was left.
    stgSemana->horizontalScrollBar()->setValue(0);
    stgSemana->verticalScrollBar()->setValue(0);
}

void TfrmPlanilhaOcup::LimpaGrid() { stgSemana->clearCellsFrom(1, 1); }

void TfrmPlanilhaOcup::ControlaSemana() {
    const TDateTime startDate = depInicio->Date();
    const TDateTime endDate = depFinal->Date();
    const QString operatorCode = cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString();
    fetchFor(m_weekOperator, [&] {
        cdsDiasAtividade->loadPacket(
            server().call("GetDiasAtividade", {utf8(FiliProc()), utf8(operatorCode), startDate, endDate}));
    });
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
        cdsAtiviGeral->loadPacket(server().call("GetAtiviGeral",
                                             {utf8(branch), utf8(operatorCode), utf8(situations[0]),
                                              utf8(situations[1]), utf8(situations[2]), utf8(situations[3])}));
    }); });
}

void TfrmPlanilhaOcup::pgcAtividadeChange(QObject*) {
    int year = 0, month = 0, day = 0;
    DecodeDate(depFinal->Date(), year, month, day);
    TTabSheet* page = pgcAtividade->ActivePage();
    if (page == tshSemana) {
        ControlaSemana();
    } else if (page == tshMes) {
        dbcMes->setDateElement(1, year);
        dbcMes->setDateElement(2, month);
        dbcMes->setDateElement(3, day);
        dbcMes->setFocus(Qt::OtherFocusReason);
        panMes->setCaption(NomeMes(depFinal->Date()));
        lblAnoMes->setText(QString::number(year));
        BuscaAtividadeGeral();
    } else if (page == tshAno) {
        for (TDBCalendar* calendar : yearCalendars()) calendar->setDateElement(1, year);
        panTituloAno->setCaption(QString::number(year));
        BuscaAtividadeGeral();
    }
}

void TfrmPlanilhaOcup::launchDayScreen(const TDBCalendar& calendar) {
    const QString operatorCode = cdsResp->FieldByName(QStringLiteral("CDOPERADOR")).AsString();
    const QDate date(calendar.DateElement(1), calendar.DateElement(2), calendar.DateElement(3));
    LoadBPL(QStringLiteral("Vor00222"), {operatorCode, date});
}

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
