// The filter dialog unit: TfrmFiltroPlanilhaOcup narrows the occupancy screen's responsible
// list by department, team and job title. It has no start or end work of its own.
#pragma once

#include "framework/BaseForms.h"
#include "framework/DataSet.h"
#include "framework/Database.h"
#include "framework/NetConnection.h"
#include "framework/RadioButton.h"
#include "framework/SearchButton.h"
#include "screens/common/CriteriaGroup.h"

#include <memory>

namespace vor {

class TfrmFiltroPlanilhaOcup : public fw::TfrmFiltroPadrao {
    Q_OBJECT
public:
    // Builds the dialog from its form description: "Todos" everywhere, search buttons
    // disabled, lookups closed, all codes and the confirmed state empty.
    explicit TfrmFiltroPlanilhaOcup(QWidget* parent = nullptr);

    // Every show: repaints and restores the last confirmed criteria (Atualiza_Filtro(false)).
    void FormActivate(QObject* sender) override;
    // Only hides: the dialog and its state live on for the next show.
    void FormClose(QObject* sender, fw::TCloseAction& action) override;
    // The base saves first; the three codes then go into the option list, an empty code
    // removing its line. The base form writes the list to the options file afterwards.
    void btfSaveOpcClick(QObject* sender) override;
    // The base reads the options file into the list; the three codes are then taken from it
    // (absent names give empty codes). Radios and search buttons stay as they are.
    void btfLoadOpcClick(QObject* sender) override;

    // Radio clicks: empty the criterion's codes and enable its search button exactly when its
    // "Lista" radio is selected.
    void rbtTodosDepClick(QObject* sender);
    void rbtListaDepClick(QObject* sender);
    void rbtTodosEqClick(QObject* sender);
    void rbtListaEqClick(QObject* sender);
    void rbtTodosCargoClick(QObject* sender);
    void rbtListaCargoClick(QObject* sender);

    // Search: reopens the criterion's lookup and lets the user pick codes through
    // PesquisaLista. A lookup that fails to open raises before the pick list shows, with the
    // codes unchanged.
    void btpDepClick(QObject* sender);
    void btpEquipeClick(QObject* sender);
    void btpCargoClick(QObject* sender);

    // Validates department, team and job title in this order, applies the filter, takes the
    // confirmed state and hides the dialog. A failure raises with the dialog still open and
    // the confirmed state as it was.
    void sbtConfirmaClick(QObject* sender);

    // Restores the confirmed state: radios (their click handlers run), then the codes. The
    // dialog calls it only with false; the flag changes nothing.
    void Atualiza_Filtro(bool flag);
    // A criterion on "Lista" without codes: shows its message through MensErro, puts the focus
    // on its "Lista" radio and raises (EAbort). Anything raised in the check gets the same focus.
    void Vd_Departamento();
    void Vd_Equipe();
    void Vd_Cargo();
    // Puts "T" into the codes of criteria on "Todos", then, by the active module (modVor or modKal),
    // reloads the target's responsible list (setFilterTarget) from GetRespFiltroVor or
    // GetRespFiltroKal under the busy indicator; any other module makes no call. A failed call
    // hides the indicator and raises; the list then keeps its rows.
    void Aplica_Filtro();

    // Components of the form description.
    fw::TGroupBox* GroupBox1 = nullptr;
    fw::TRadioButton* rbtTodosDep = nullptr;
    fw::TRadioButton* rbtListaDep = nullptr;
    fw::TBtnPesquisa* btpDep = nullptr;
    fw::TGroupBox* grbCargo = nullptr;
    fw::TRadioButton* rbtTodosCargo = nullptr;
    fw::TRadioButton* rbtListaCargo = nullptr;
    fw::TBtnPesquisa* btpCargo = nullptr;
    fw::TGroupBox* grbEquipe = nullptr;
    fw::TRadioButton* rbtTodosEq = nullptr;
    fw::TRadioButton* rbtListaEq = nullptr;
    fw::TBtnPesquisa* btpEquipe = nullptr;
    fw::TADOIBQuery* qryDept = nullptr;
    fw::TADOIBQuery* qryEquipTrab = nullptr;
    fw::TADOIBQuery* qryCargo = nullptr;
    fw::TDataSource* dtsDept = nullptr;
    fw::TDataSource* dtsEquipTrab = nullptr;
    fw::TDataSource* dtsCargo = nullptr;

    // Current codes: picked codes, "T" once applied with "Todos", or empty.
    QString stDept;
    QString stEquipe;
    QString stCargo;
    // The last confirmed criteria: whether "Lista" was selected, and the codes.
    bool boDeptConf = false;
    QString stDeptConf;
    bool boEquipeConf = false;
    QString stEquipeConf;
    bool boCargoConf = false;
    QString stCargoConf;

private:
    void buildForm();  // the form description, Frm_Vor00221.cpp

    // The three criteria over their radios, search buttons, lookups and codes (stDept, ...).
    std::unique_ptr<screens::CriteriaGroup> m_department;
    std::unique_ptr<screens::CriteriaGroup> m_team;
    std::unique_ptr<screens::CriteriaGroup> m_jobTitle;
};

// Names what the dialog filters: the server connection Aplica_Filtro calls and the responsible
// list it reloads, both owned by the screen that opens the dialog. Either one destroyed, or never
// named, makes Aplica_Filtro raise before any call.
void setFilterTarget(fw::TNetConnection* connection, fw::TClientDataSet* responsible);

}  // namespace vor

extern "C" {
// The filter dialog, created on first use and kept for the life of the package.
extern vor::TfrmFiltroPlanilhaOcup* frmFiltroPlanilhaOcup;
}

extern "C" {
// Creates the filter dialog once, through the application object, and shows it modally;
// returns when it is hidden. A failed creation raises and leaves frmFiltroPlanilhaOcup empty.
void CriaFiltroPlanilhaOcup();
}
