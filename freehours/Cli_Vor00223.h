// The free-hours screen unit: the screen TfrmHorasLivres, its entry procedures and the
// package's exported state. For a period, the operators chosen and the working hours it shows
// each operator's free stretches and those in which all of them are free at once, as the
// server object "VOR00223.rdmHorasLivres" computes them in one call per refresh.
#pragma once

#include "framework/ActivityChanges.h"
#include "framework/ScreenRefresh.h"

#include "framework/Calendar.h"
#include "framework/DBSortGrid.h"
#include "framework/Database.h"
#include "framework/DateEditPlus.h"
#include "framework/MaskEdit.h"
#include "framework/NetConnection.h"
#include "framework/RadioButton.h"
#include "framework/SearchButton.h"
#include "screens/common/CriteriaGroup.h"
#include "screens/common/ServerScreen.h"

#include <QCheckBox>
#include <QSpinBox>
#include <array>
#include <memory>

class QLabel;

namespace vor {

// The creation step (the server's day, the default period) and the period panel with its checks
// are the shared base's (ServerScreen).
class TfrmHorasLivres : public screens::ServerScreen {
    Q_OBJECT
public:
    explicit TfrmHorasLivres(QWidget* parent = nullptr);

    // Working hours: rewritten as hh:mm, an impossible hour reported on its field.
    void medTrabIniExit(QObject* sender);
    void medTrabFinExit(QObject* sender);

    // Checks every criterion (period first), reporting on the field at fault; returns when all
    // pass.
    void VerificaCriterios();
    // Checks the criteria and fetches the free hours in one call under the busy indicator. On
    // failure the indicator is hidden, both lists keep their rows and the exception passes on.
    void BuscaHorasLivres();
    void sbtAtualizarClick(QObject* sender);

    // Operator choice: all of the branch, or the list picked; narrowed by department, team and
    // job title, each "Todos" until a list is picked.
    void rbtTodosClick(QObject* sender);
    void rbtListaClick(QObject* sender);
    void btpOperadoresClick(QObject* sender);
    void btpDepartamentoClick(QObject* sender);
    void btpEquipeClick(QObject* sender);
    void btpCargoClick(QObject* sender);

    // Double click on a free stretch: "Vor00222" with the operator code (empty for a stretch
    // common to all) and the stretch's start date.
    void dsgLivresDblClick(QObject* sender);
    void dsgComunsDblClick(QObject* sender);

    [[nodiscard]] QList<std::pair<QString, std::function<void()>>> screenViews() override;

    // The selections as the server takes them: "T" for all, else a code list.
    [[nodiscard]] QString operatorSelection() const;
    [[nodiscard]] QString departmentSelection() const;
    [[nodiscard]] QString teamSelection() const;
    [[nodiscard]] QString jobTitleSelection() const;

    // Components, by the names of the form description.
    fw::TButtonFlat* sbtAtualizar = nullptr;
    fw::TPanel* panFundo = nullptr;
    fw::TPanel* panTopo = nullptr;
    QLabel* lblde = nullptr;
    QLabel* lblAte = nullptr;
    fw::TDateEditPlus* depInicio = nullptr;
    fw::TMaskEdit* medHoraIni = nullptr;
    fw::TDateEditPlus* depFinal = nullptr;
    fw::TMaskEdit* medHoraFin = nullptr;
    fw::TPanel* panCriterios = nullptr;
    fw::TGroupBox* grbOperadores = nullptr;
    fw::TRadioButton* rbtTodos = nullptr;
    fw::TRadioButton* rbtLista = nullptr;
    fw::TBtnPesquisa* btpOperadores = nullptr;
    QLabel* lblOperadores = nullptr;
    fw::TBtnPesquisa* btpDepartamento = nullptr;
    QLabel* lblDepartamento = nullptr;
    fw::TBtnPesquisa* btpEquipe = nullptr;
    QLabel* lblEquipe = nullptr;
    fw::TBtnPesquisa* btpCargo = nullptr;
    QLabel* lblCargo = nullptr;
    fw::TGroupBox* grbHorario = nullptr;
    fw::TMaskEdit* medTrabIni = nullptr;
    fw::TMaskEdit* medTrabFin = nullptr;
    std::array<QCheckBox*, 7> chkDias{};  // Sunday first
    QSpinBox* speMinimo = nullptr;
    QLabel* lblSituacoes = nullptr;
    fw::TPanel* panComuns = nullptr;
    fw::TDBSortGrid* dsgComuns = nullptr;
    fw::TPanel* panLivres = nullptr;
    fw::TDBSortGrid* dsgLivres = nullptr;

    fw::TNetConnection* netHorasLivres = nullptr;
    fw::TClientDataSet* cdsHoraServidor = nullptr;
    fw::TClientDataSet* cdsResp = nullptr;
    fw::TClientDataSet* cdsComuns = nullptr;
    fw::TClientDataSet* cdsLivres = nullptr;
    fw::TDataSource* dtsResp = nullptr;
    fw::TDataSource* dtsComuns = nullptr;
    fw::TDataSource* dtsLivres = nullptr;
    fw::TADOIBQuery* qryDepartamento = nullptr;
    fw::TADOIBQuery* qryEquipe = nullptr;
    fw::TADOIBQuery* qryCargo = nullptr;
    fw::TDataSource* dtsDepartamento = nullptr;
    fw::TDataSource* dtsEquipe = nullptr;
    fw::TDataSource* dtsCargo = nullptr;

    // A change of activities, here or elsewhere, of the branch over the period shown: the free
    // hours are fetched again, for the criteria they were fetched for, once the user is idle on
    // the screen. A failure keeps the last good lists and goes to the log.
    void activitiesChanged(const fw::TActivityChange& change);
    void refreshShown();
    [[nodiscard]] fw::ScreenRefresh& changeRefresh() const { return *m_changeRefresh; }

protected:
    // The first successful activation loads the operator list and the free hours for the
    // default criteria. A failure leaves by its exception and the next activation tries again.
    void firstActivation() override;

private:
    void buildForm();  // the form description, Frm_Vor00223.cpp
    void fetchHorasLivres();  // BuscaHorasLivres without the checks
    fw::ScreenRefresh* m_changeRefresh = nullptr;  // a child of the form
    bool m_shown = false;  // a fetch succeeded: there are lists to keep up to date
    // Lets the user pick codes from lookup into codes (empty: all); an empty pick goes back to
    // all. Shows the choice in label.
    void pickCodes(const screens::CodeLookup& lookup, QString& codes, QLabel* label);
    void launchDayScreen(const fw::TClientDataSet& records, bool common);
    [[nodiscard]] QString daysArgument() const;

    QString m_operators;    // the code list picked; used while rbtLista is selected
    QString m_departments;  // the codes picked, each empty for all
    QString m_teams;
    QString m_jobTitles;
    screens::CodeLookup m_operatorLookup;
    screens::CodeLookup m_departmentLookup;
    screens::CodeLookup m_teamLookup;
    screens::CodeLookup m_jobTitleLookup;
};

}  // namespace vor

extern "C" {
// The package's exported state: the screen once created, and whether it was created in this
// load of the package (the create-once rule tests the flag, never the reference).
extern vor::TfrmHorasLivres* frmHorasLivres;
extern bool boHorasLivresCriado;

// Creates the free-hours screen once per load and shows it, with the hourglass meanwhile.
// Exceptions pass to the caller; one from the creation leaves the flag false.
void CriaHorasLivres();
}

namespace vor {
void Cli_Vor00223_Initialize();
void Cli_Vor00223_Finalize();
}  // namespace vor
