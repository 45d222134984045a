/*
 * Runs the modal dialog that narrows the occupancy screen's responsible list. The screen names its
 * connection and list through setFilterTarget, then CriaFiltroPlanilhaOcup shows the one kept
 * dialog. A criterion's state is held twice, as current radios and codes and as a confirmed copy.
 * Confirming validates, reloads the list through the server and then takes the copy, which the
 * next activation puts back.
 */
#include "Cli_Vor00221.h"

#include "framework/Exceptions.h"
#include "framework/Host.h"
#include "framework/Services.h"
#include "screens/common/ServerObject.h"
#include "screens/common/Text.h"
#include "wire/MethodTable.h"

#include <QPointer>

extern "C" {
vor::TfrmFiltroPlanilhaOcup* frmFiltroPlanilhaOcup = nullptr;

void CriaFiltroPlanilhaOcup() {
    if (!frmFiltroPlanilhaOcup) vor::fw::Application::CreateForm(frmFiltroPlanilhaOcup);
    vor::fw::host().showModal(*frmFiltroPlanilhaOcup);
}
}

namespace vor {

using namespace fw;

namespace {
// What the dialog filters. Guarded: the screen that owns them may be destroyed while the dialog
// lives on.
QPointer<TNetConnection> g_targetConnection;
QPointer<TClientDataSet> g_targetList;
}  // namespace

// Each call replaces both targets. A QPointer turns null when its object is destroyed, which is
// what Aplica_Filtro tests before it uses either one.
void setFilterTarget(TNetConnection* connection, TClientDataSet* responsible) {
    g_targetConnection = connection;
    g_targetList = responsible;
}

// buildForm needs the base constructor to have run: it places its boxes inside grbFiltroPadrao and
// writes to lblCodTela, both created there.
TfrmFiltroPlanilhaOcup::TfrmFiltroPlanilhaOcup(QWidget* parent) : TfrmFiltroPadrao(parent) { buildForm(); }

void TfrmFiltroPlanilhaOcup::FormActivate(QObject*) {
    Repaint();
    Atualiza_Filtro(false);
}

void TfrmFiltroPlanilhaOcup::FormClose(QObject*, TCloseAction& action) { action = TCloseAction::caHide; }

void TfrmFiltroPlanilhaOcup::Atualiza_Filtro(bool /*flag*/) {
    // Selecting a radio runs its click, which empties the codes: the confirmed codes go back
    // in last.
    rbtListaDep->setChecked(boDeptConf);
    rbtTodosDep->setChecked(!rbtListaDep->Checked());
    stDept = stDeptConf;

    rbtListaEq->setChecked(boEquipeConf);
    rbtTodosEq->setChecked(!rbtListaEq->Checked());
    stEquipe = stEquipeConf;

    rbtListaCargo->setChecked(boCargoConf);
    rbtTodosCargo->setChecked(!rbtListaCargo->Checked());
    stCargo = stCargoConf;
}

// ---- Radios and search ------------------------------------------------------------------

void TfrmFiltroPlanilhaOcup::rbtTodosDepClick(QObject*) { m_department->radioClicked(); }
void TfrmFiltroPlanilhaOcup::rbtListaDepClick(QObject*) { m_department->radioClicked(); }
void TfrmFiltroPlanilhaOcup::rbtTodosEqClick(QObject*) { m_team->radioClicked(); }
void TfrmFiltroPlanilhaOcup::rbtListaEqClick(QObject*) { m_team->radioClicked(); }
void TfrmFiltroPlanilhaOcup::rbtTodosCargoClick(QObject*) { m_jobTitle->radioClicked(); }
void TfrmFiltroPlanilhaOcup::rbtListaCargoClick(QObject*) { m_jobTitle->radioClicked(); }

void TfrmFiltroPlanilhaOcup::btpDepClick(QObject*) { m_department->search(); }
void TfrmFiltroPlanilhaOcup::btpEquipeClick(QObject*) { m_team->search(); }
void TfrmFiltroPlanilhaOcup::btpCargoClick(QObject*) { m_jobTitle->search(); }

// ---- Validation and confirmation ---------------------------------------------------------

void TfrmFiltroPlanilhaOcup::Vd_Departamento() { m_department->validate(QStringLiteral("Depart_Inf")); }
// The argument is a message key from buildForm's list: "Equipe_Inf" stands for "Equipe deve ser
// informada."
void TfrmFiltroPlanilhaOcup::Vd_Equipe() { m_team->validate(QStringLiteral("Equipe_Inf")); }
void TfrmFiltroPlanilhaOcup::Vd_Cargo() { m_jobTitle->validate(QStringLiteral("Cargo_Inf")); }

void TfrmFiltroPlanilhaOcup::sbtConfirmaClick(QObject*) {
    Vd_Departamento();
    Vd_Equipe();
    Vd_Cargo();
    Aplica_Filtro();
    // Taken after the filter was applied, so a criterion on "Todos" is confirmed with "T".
    boDeptConf = rbtListaDep->Checked();
    stDeptConf = stDept;
    boEquipeConf = rbtListaEq->Checked();
    stEquipeConf = stEquipe;
    boCargoConf = rbtListaCargo->Checked();
    stCargoConf = stCargo;
    // FormClose turns this close into a hide, so the confirmed fields just taken are still there
    // for Atualiza_Filtro at the next activation.
    closeForm();
}

void TfrmFiltroPlanilhaOcup::Aplica_Filtro() {
    // The dialog keeps "T" in the codes of a criterion on "Todos": its confirmed state holds it.
    stDept = m_department->selection();
    stEquipe = m_team->selection();
    stCargo = m_jobTitle->selection();

    const std::uint8_t module = ModuloAtiv();
    const char* method = module == modVor ? "GetRespFiltroVor" : module == modKal ? "GetRespFiltroKal" : nullptr;
    // An ordinary return, not a failure: with another module sbtConfirmaClick still stores the
    // criteria and closes, and the list stays as it was.
    if (!method) return;
    // Tested after the module, so a lost target raises just where a call would follow.
    if (!g_targetConnection || !g_targetList)
        throw Exception("A Planilha de Ocupação não está aberta: não há lista de responsáveis a filtrar.");
    const screens::ServerObject occupancy(g_targetConnection.data(), wire::methodTable());
    TClientDataSet& responsible = *g_targetList;

    // The lambda borrows locals by reference, so it has to finish before Aplica_Filtro returns.
    underBusyIndicator(aviFetching, [&] {
        const QString branch = FiliProc();
        // Job title first, department last: the reverse of the order of the checks.
        wire::Packet packet = occupancy.call(method, {screens::utf8(branch), screens::utf8(stCargo),
                                                      screens::utf8(stEquipe), screens::utf8(stDept)});
        responsible.loadPacket(std::move(packet));
    });
}

// ---- Saved options -----------------------------------------------------------------------

void TfrmFiltroPlanilhaOcup::btfSaveOpcClick(QObject* sender) {
    TfrmFiltroPadrao::btfSaveOpcClick(sender);
    setOptionValue(QStringLiteral("stDept"), stDept);
    setOptionValue(QStringLiteral("stEquipe"), stEquipe);
    setOptionValue(QStringLiteral("stCargo"), stCargo);
}

void TfrmFiltroPlanilhaOcup::btfLoadOpcClick(QObject* sender) {
    // The base goes first because it clears and refills the list that optionValue searches; if it
    // raises, the current codes stay.
    TfrmFiltroPadrao::btfLoadOpcClick(sender);
    // The confirmed copy is left alone, so loaded codes that are not confirmed are replaced at the
    // next activation.
    stDept = optionValue(QStringLiteral("stDept"));
    stEquipe = optionValue(QStringLiteral("stEquipe"));
    stCargo = optionValue(QStringLiteral("stCargo"));
}

}  // namespace vor
