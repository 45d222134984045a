#include "Cli_Vor00221.h"

#include "framework/Exceptions.h"
#include "framework/Host.h"
#include "framework/Services.h"
#include "server/RemoteCall.h"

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
// What the server takes for "all" in place of a code list.
const QString kAll = QStringLiteral("T");

// What the dialog filters. Guarded: the screen that owns them may be destroyed while the dialog
// lives on.
QPointer<TNetConnection> g_targetConnection;
QPointer<TClientDataSet> g_targetList;
}  // namespace

void setFilterTarget(TNetConnection* connection, TClientDataSet* responsible) {
    g_targetConnection = connection;
    g_targetList = responsible;
}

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

// ---- Radios ----------------------------------------------------------------------------

void TfrmFiltroPlanilhaOcup::radioClicked(QString& codes, const TRadioButton& lista, TBtnPesquisa& search) {
    codes.clear();
    search.setEnabled(lista.Checked());
}

void TfrmFiltroPlanilhaOcup::rbtTodosDepClick(QObject*) { radioClicked(stDept, *rbtListaDep, *btpDep); }
void TfrmFiltroPlanilhaOcup::rbtListaDepClick(QObject*) { radioClicked(stDept, *rbtListaDep, *btpDep); }
void TfrmFiltroPlanilhaOcup::rbtTodosEqClick(QObject*) { radioClicked(stEquipe, *rbtListaEq, *btpEquipe); }
void TfrmFiltroPlanilhaOcup::rbtListaEqClick(QObject*) { radioClicked(stEquipe, *rbtListaEq, *btpEquipe); }
void TfrmFiltroPlanilhaOcup::rbtTodosCargoClick(QObject*) { radioClicked(stCargo, *rbtListaCargo, *btpCargo); }
void TfrmFiltroPlanilhaOcup::rbtListaCargoClick(QObject*) { radioClicked(stCargo, *rbtListaCargo, *btpCargo); }

// ---- Search ----------------------------------------------------------------------------

void TfrmFiltroPlanilhaOcup::search(TADOIBQuery& query, TDataSource& source, const QString& keyField,
                                    const QString& titleKey, const QString& emptyKey, QString& codes) {
    // Read afresh at every search: the tables may have changed since the last pick.
    query.Close();
    query.Open();
    PesquisaLista(source, keyField, msgPadrao->Msg(titleKey) + QLatin1Char('|') + msgPadrao->Msg(emptyKey), false, codes);
}

void TfrmFiltroPlanilhaOcup::btpDepClick(QObject*) {
    search(*qryDept, *dtsDept, QStringLiteral("CDDEPTO"), QStringLiteral("Departamento"), QStringLiteral("N_Departamento"),
           stDept);
}

void TfrmFiltroPlanilhaOcup::btpEquipeClick(QObject*) {
    search(*qryEquipTrab, *dtsEquipTrab, QStringLiteral("CDEQUIPETRAB"), QStringLiteral("Equipe"),
           QStringLiteral("N_Equipe"), stEquipe);
}

void TfrmFiltroPlanilhaOcup::btpCargoClick(QObject*) {
    search(*qryCargo, *dtsCargo, QStringLiteral("CDCARGO"), QStringLiteral("Cargo"), QStringLiteral("N_Cargo"), stCargo);
}

// ---- Validation and confirmation ---------------------------------------------------------

void TfrmFiltroPlanilhaOcup::validate(const TRadioButton& todos, const QString& codes, const QString& key,
                                      TRadioButton& lista) {
    try {
        if (!todos.Checked() && EmptyString(codes)) MensErro(msgPadrao->Msg(key), true);
    } catch (...) {
        lista.setFocus(Qt::OtherFocusReason);
        throw;
    }
}

void TfrmFiltroPlanilhaOcup::Vd_Departamento() {
    validate(*rbtTodosDep, stDept, QStringLiteral("Depart_Inf"), *rbtListaDep);
}

void TfrmFiltroPlanilhaOcup::Vd_Equipe() { validate(*rbtTodosEq, stEquipe, QStringLiteral("Equipe_Inf"), *rbtListaEq); }

void TfrmFiltroPlanilhaOcup::Vd_Cargo() {
    validate(*rbtTodosCargo, stCargo, QStringLiteral("Cargo_Inf"), *rbtListaCargo);
}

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
    closeForm();
}

void TfrmFiltroPlanilhaOcup::Aplica_Filtro() {
    if (rbtTodosDep->Checked()) stDept = kAll;
    if (rbtTodosEq->Checked()) stEquipe = kAll;
    if (rbtTodosCargo->Checked()) stCargo = kAll;

    const std::uint8_t module = ModuloAtiv();
    const char* method = module == modVor ? "GetRespFiltroVor" : module == modKal ? "GetRespFiltroKal" : nullptr;
    if (!method) return;
    if (!g_targetConnection || !g_targetList)
        throw Exception("A Planilha de Ocupação não está aberta: não há lista de responsáveis a filtrar.");
    TNetConnection& connection = *g_targetConnection;
    TClientDataSet& responsible = *g_targetList;

    server::underBusyIndicator(server::kFetching, [&] {
        const QString branch = FiliProc();
        // Job title first, department last: the reverse of the order of the checks.
        wire::Packet packet = server::callMethod(connection, method,
                                                 {branch.toStdString(), stCargo.toStdString(),
                                                  stEquipe.toStdString(), stDept.toStdString()});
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
    TfrmFiltroPadrao::btfLoadOpcClick(sender);
    stDept = optionValue(QStringLiteral("stDept"));
    stEquipe = optionValue(QStringLiteral("stEquipe"));
    stCargo = optionValue(QStringLiteral("stCargo"));
}

}  // namespace vor
