// The occupancy screen unit: the screen TfrmPlanilhaOcup, its entry procedures and the
// package's exported state.
#pragma once

#include "framework/ActivityChanges.h"
#include "framework/Calendar.h"
#include "framework/DBControls.h"
#include "framework/DBSortGrid.h"
#include "framework/DateEditPlus.h"
#include "framework/MaskEdit.h"
#include "framework/NetConnection.h"
#include "framework/PageControl.h"
#include "framework/ScreenRefresh.h"
#include "framework/Splitter.h"
#include "framework/StringGrid.h"
#include "framework/ToolBar.h"
#include "screens/common/ServerScreen.h"

#include <array>
#include <functional>
#include <memory>

class QLabel;

namespace vor {

// The creation step and the activations are the shared base's (ServerScreen): the server's
// day, the default period and boPrimVez as the first-activation flag.
class TfrmPlanilhaOcup : public screens::ServerScreen {
    Q_OBJECT
public:
    explicit TfrmPlanilhaOcup(QWidget* parent = nullptr);

    // Server link: the host's address, as every screen's (ServerScreen::serverBeforeConnect).
    void netPlanilhaOcupBeforeConnect(QObject* sender);

    // Responsible list.
    void cdsRespAfterOpen(fw::TDataSet& dataSet);
    // Every move to another operator: day list, then the week grid and the page in front.
    // Fetch failures leave by their exception; views fetched before the failure stay updated.
    void cdsRespAfterScroll(fw::TDataSet& dataSet);
    void dsgPadraoColEnter(QObject* sender);
    void dsgPadraoColExit(QObject* sender);
    void dsgPadraoCellClick(fw::TColumn& column);
    void dsgPadraoTitleClick(fw::TColumn& column);

    // Buttons and menu.
    void sbtHoraLivreClick(QObject* sender);
    void sbtImprimirClick(QObject* sender);
    void sbtFiltroClick(QObject* sender);
    void mnuFiltroClick();

    // Period entry. Each exit check focuses the field at fault and raises; the hour fields are
    // rewritten as hh:mm before they are checked and stay rewritten when a check fails.
    void depInicioExit(QObject* sender);
    void depFinalExit(QObject* sender);
    void medHoraIniExit(QObject* sender);
    void medHoraFinExit(QObject* sender);
    // Returns when the period passes every check; otherwise reports on (or clears) the field at
    // fault and raises.
    void VerificaPeriodo();
    void panTopoEnter(QObject* sender);
    void panTopoExit(QObject* sender);

    // Day view.
    // Fetches the day list for the current operator, period and toggles under the busy
    // indicator. On failure the indicator is hidden, cdsAtividade keeps its rows and the
    // exception passes on.
    void BuscaAtividade();
    void dsgAtividadeDrawColumnCell(QObject* sender, const QRect& rect, int dataCol, const fw::TColumn& column,
                                    fw::TGridDrawState state);
    void dsgAtividadeColEnter(QObject* sender);
    void dsgAtividadeDblClick(QObject* sender);
    void tbtPendenteClick(QObject* sender);
    void tbtAndamentoClick(QObject* sender);
    void tbtParalisadaClick(QObject* sender);
    void tbtConcluidaClick(QObject* sender);

    // Week view.
    // Sizes stgSemana for the period and writes day headers and hour labels; body untouched.
    void GeraGrade();
    // Empties every body cell of stgSemana.
    void LimpaGrid();
    // Fetches the week's activities (no busy indicator) and rebuilds the whole grid. A failed
    // fetch leaves grid and cdsDiasAtividade as they were and passes the exception on.
    void ControlaSemana();

    // Month and year views.
    // Fetches the activity dates under the busy indicator; on failure cdsAtiviGeral keeps its
    // records (the calendars their marks) and the exception passes on.
    void BuscaAtividadeGeral();
    void pgcAtividadeChange(QObject* sender);
    void dbcMesDblClick(QObject* sender);
    void dbcJaneiroDblClick(QObject* sender);
    void dbcFevereiroDblClick(QObject* sender);
    void dbcMarcoDblClick(QObject* sender);
    void dbcAbrilDblClick(QObject* sender);
    void dbcMaioDblClick(QObject* sender);
    void dbcJunhoDblClick(QObject* sender);
    void dbcJulhoDblClick(QObject* sender);
    void dbcAgostoDblClick(QObject* sender);
    void dbcSetembroDblClick(QObject* sender);
    void dbcOutubroDblClick(QObject* sender);
    void dbcNovembroDblClick(QObject* sender);
    void dbcDezembroDblClick(QObject* sender);

    // The four views for screenshots, each brought to the front as a user would pick its tab,
    // then the filter dialog over the day page (ScreenShots.cpp).
    [[nodiscard]] QList<std::pair<QString, std::function<void()>>> screenViews() override;
    // What the help window shows (HelpText.cpp).
    [[nodiscard]] QString helpText() const override;

    // After a failed or cancelled fetch, the line over the pages that says whose activities
    // could not be fetched; a click on it (or F5, or a click on the same operator) fetches the
    // current operator's views again. Hidden while every view holds what was asked.
    fw::TButtonFlat* fetchFailure = nullptr;
    // Fetches the day list, then the week grid and the page in front, for the current
    // operator; what cdsRespAfterScroll runs. Failures leave by their exception.
    void fetchViews();

    // Components, by the names of the form description.
    fw::TButtonFlat* sbtHoraLivre = nullptr;
    fw::TButtonFlat* sbtFiltro = nullptr;
    QLabel* imgCheck = nullptr;
    QLabel* imgUnCheck = nullptr;
    QLabel* imgAndamento = nullptr;
    QLabel* imgPendente = nullptr;
    QLabel* imgParalisada = nullptr;
    QLabel* imgConcluida = nullptr;

    fw::TPanel* panFundo = nullptr;
    fw::TPanel* panTopo = nullptr;
    QLabel* lblde = nullptr;
    QLabel* lblAte = nullptr;
    fw::TDateEditPlus* depInicio = nullptr;
    fw::TMaskEdit* medHoraIni = nullptr;
    fw::TDateEditPlus* depFinal = nullptr;
    fw::TMaskEdit* medHoraFin = nullptr;
    fw::TPanel* Panel3 = nullptr;
    fw::TDBSortGrid* dsgPadrao = nullptr;
    fw::TSplitter* Splitter1 = nullptr;
    fw::TPanel* Panel2 = nullptr;
    fw::TPageControl* pgcAtividade = nullptr;
    fw::TTabSheet* tshDia = nullptr;
    fw::TPanel* Panel1 = nullptr;
    QFrame* ScrollBox1 = nullptr;
    fw::TDBSortGrid* dsgAtividade = nullptr;
    fw::TTabSheet* tshSemana = nullptr;
    fw::TStringGrid* stgSemana = nullptr;
    fw::TTabSheet* tshMes = nullptr;
    fw::TPanel* panMes = nullptr;
    fw::TDBCalendar* dbcMes = nullptr;
    fw::TTabSheet* tshAno = nullptr;
    fw::TPanel* panAno = nullptr;
    fw::TDBCalendar* dbcJaneiro = nullptr;
    fw::TDBCalendar* dbcFevereiro = nullptr;
    fw::TDBCalendar* dbcMarco = nullptr;
    fw::TDBCalendar* dbcAbril = nullptr;
    fw::TDBCalendar* dbcMaio = nullptr;
    fw::TDBCalendar* dbcJunho = nullptr;
    fw::TDBCalendar* dbcJulho = nullptr;
    fw::TDBCalendar* dbcAgosto = nullptr;
    fw::TDBCalendar* dbcSetembro = nullptr;
    fw::TDBCalendar* dbcOutubro = nullptr;
    fw::TDBCalendar* dbcNovembro = nullptr;
    fw::TDBCalendar* dbcDezembro = nullptr;
    fw::TPanel* panJaneiro = nullptr;
    fw::TPanel* panFevereiro = nullptr;
    fw::TPanel* panMarco = nullptr;
    fw::TPanel* panAbril = nullptr;
    fw::TPanel* panMaio = nullptr;
    fw::TPanel* panJunho = nullptr;
    fw::TPanel* panJulho = nullptr;
    fw::TPanel* panAgosto = nullptr;
    fw::TPanel* panSetembro = nullptr;
    fw::TPanel* panOutubro = nullptr;
    fw::TPanel* panNovembro = nullptr;
    fw::TPanel* panDezembro = nullptr;

    fw::TDBText* dbtNome = nullptr;
    fw::TDBNavigator* dbnPadrao = nullptr;
    fw::TToolBar* tbtFiltro = nullptr;
    fw::TToolButton* tbtPendente = nullptr;
    fw::TToolButton* tbtAndamento = nullptr;
    fw::TToolButton* tbtParalisada = nullptr;
    fw::TToolButton* tbtConcluida = nullptr;
    fw::TImageList* imlListaImagens = nullptr;
    QAction* N1 = nullptr;
    QAction* mnuFiltro = nullptr;

    fw::TNetConnection* netPlanilhaOcup = nullptr;

    fw::TClientDataSet* cdsHoraServidor = nullptr;
    fw::TClientDataSet* cdsResp = nullptr;
    fw::TClientDataSet* cdsAtividade = nullptr;
    fw::TClientDataSet* cdsDiasAtividade = nullptr;
    fw::TClientDataSet* cdsAtiviGeral = nullptr;
    fw::TDataSource* dtsHoraServidor = nullptr;
    fw::TDataSource* dtsResp = nullptr;
    fw::TDataSource* dtsAtividades = nullptr;
    fw::TDataSource* dtsDiasAtividade = nullptr;
    fw::TDataSource* dtsAtiviGeral = nullptr;

    // The twelve year calendars, January first.
    [[nodiscard]] std::array<fw::TDBCalendar*, 12> yearCalendars() const;

    // A change of activities, here or elsewhere: when it touches the current operator over what
    // the screen shows (the period, or any day for the calendars), what is shown is fetched again
    // once the user is idle on the screen (fw::ScreenRefresh).
    void activitiesChanged(const fw::TActivityChange& change);
    // Fetches again what the current page shows of the current operator, keeping the day list's
    // current activity and the scroll positions; a failure keeps the last good data and goes to
    // the log.
    void refreshShown();
    [[nodiscard]] fw::ScreenRefresh& changeRefresh() const { return *m_changeRefresh; }

protected:
    // The first successful activation loads the responsible list. A failed load leaves by its
    // exception with boPrimVez still true, so the next activation tries again.
    void firstActivation() override;

private:
    fw::ScreenRefresh* m_changeRefresh = nullptr;  // a child of the form
    void buildForm();  // the form description, Frm_Vor00220.cpp
    // Its parts, in the order buildForm runs them: later parts bind to what earlier ones made.
    void buildRecordSets();
    void buildMenuRow();
    void buildInheritedPage();
    void buildPeriodEntry();
    void buildResponsibleGrid();
    void buildPages();
    void buildDayPage();
    void buildWeekPage();
    void buildMonthPage();
    void buildYearPage();
    void buildBottomBar();
    void buildMenu();
    void buildMessages();

    // Takes edit mode off the responsible grid: every column enter, exit and cell click does, so
    // the grid never edits whatever the base grid's options say.
    void keepResponsibleGridReadOnly();
    // The situations' toggles and pictures, in the order of screens::kSituations.
    [[nodiscard]] std::array<fw::TToolButton*, 4> situationToggles() const;
    [[nodiscard]] std::array<QLabel*, 4> situationImages() const;
    // The four situation arguments P, A, I, C: the letter when its toggle is down, else empty.
    [[nodiscard]] std::array<QString, 4> situationArguments() const;
    // Launches the day screen for the operator and the date that calendar holds.
    void launchDayScreen(const fw::TDBCalendar& calendar);

    // The current operator's code as the record set holds it; empty without one.
    [[nodiscard]] QString currentOperator() const;
    // Runs fetch for the current operator; on success the view belongs to that operator, on
    // failure every view that holds another operator's rows is emptied (they must never show
    // under this operator's name), the failure line shows and the failure passes on.
    void fetchFor(QString& owner, const std::function<void()>& fetch);
    void forgetOtherOperatorsRows();
    void showFetchFailure();

    // Whose rows each view holds (the codes as cdsResp gives them); empty: nobody's.
    QString m_dayOperator;
    QString m_weekOperator;
    QString m_calendarOperator;
    // Whether the last press on the responsible grid was on the current operator's row: its
    // click asks again after a failure, while a click on another row fetches by moving.
    bool m_pressedOnCurrent = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vor

extern "C" {
// The package's exported state. boIdCriado is true exactly when the screen was created in this
// load of the package; the create-once rule tests it and never the form reference.
extern vor::TfrmPlanilhaOcup* frmPlanilhaOcup;
extern bool boIdCriado;
extern bool boPrimVez;

// Starts the screen: creates it once per load and shows it. Exceptions pass to the caller.
void IniProc();
// Creates the occupancy screen once (while boIdCriado is false) and shows it, with the
// hourglass cursor meanwhile. An exception from the creation leaves boIdCriado false and the
// cursor as the hourglass; one from showing leaves boIdCriado true.
void CriaPlanilhaOcupacao();
}

namespace vor {
// Start and end sections of the unit.
void Cli_Vor00220_Initialize();
void Cli_Vor00220_Finalize();
}  // namespace vor
