// Form description of the printing screen: components, positions, captions, lookups, messages
// and bindings.
#include "Cli_Vor00224.h"
#include "PreviewPane.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>

namespace vor::printing {

using namespace fw;

namespace {

FieldDef str(const char* name, int size, const QString& label = {}) {
    FieldDef def;
    def.name = QLatin1String(name);
    def.size = size;
    def.displayLabel = label;
    return def;
}
FieldDef dt(const char* name) {
    FieldDef def;
    def.name = QLatin1String(name);
    def.type = FieldType::DateTime;
    return def;
}

TClientDataSet* recordSet(QObject* owner, const char* name, const std::vector<FieldDef>& fields) {
    auto* cds = new TClientDataSet(owner, QLatin1String(name));
    for (const FieldDef& f : fields) cds->addField(f);
    return cds;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->adjustSize();
    return l;
}

TGroupBox* box(QWidget* parent, const char* name, const QString& caption, int left, int top, int width, int height) {
    auto* b = new TGroupBox(parent, QLatin1String(name));
    b->setCaption(caption);
    b->setGeometry(left, top, width, height);
    b->setBold(true, clWindowText);
    return b;
}

TRadioButton* radio(TGroupBox* parent, const char* name, const QString& caption, int left, int top, int width = 60) {
    auto* r = new TRadioButton(parent, QLatin1String(name));
    r->setCaption(caption);
    r->setGeometry(left, top, width, 17);
    return r;
}

TBtnPesquisa* searchButton(TGroupBox* parent, const char* name, TRadioButton* associate, TDataSource* source, int left) {
    auto* b = new TBtnPesquisa(parent, QLatin1String(name));
    b->setGeometry(left, 35, 21, 21);
    b->setAssociate(associate);
    b->setDataSource(source);
    b->setEnabled(false);
    return b;
}

TADOIBQuery* lookup(QObject* owner, const char* name, const QString& sql, std::vector<FieldDef> fields) {
    auto* q = new TADOIBQuery(owner, QLatin1String(name));
    q->SQL = QStringList{sql};
    q->SQL_ORACLE = q->SQL;
    q->SQL_IB = q->SQL;
    q->Fields = std::move(fields);
    return q;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption, int left, int top, bool checked) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(left, top, 120, 17);
    c->setChecked(checked);
    return c;
}

}  // namespace

void TfrmImpOcupacao::buildForm() {
    setObjectName(QStringLiteral("frmImpOcupacao"));
    setCaption(QStringLiteral("Impressão da Planilha de Ocupação"));
    setDesignSize(900, 600);
    lblCodTela->setText(QStringLiteral("VOR00224"));
    lblCodTela->setFixedWidth(std::max(52, lblCodTela->fontMetrics().horizontalAdvance(lblCodTela->text()) + 2));

    // ---- server connection and record sets --------------------------------------------------
    netImpOcupacao = new TNetConnection(this, QStringLiteral("netImpOcupacao"));
    netImpOcupacao->ServerName = QStringLiteral("VOR00224.rdmImpOcupacao");
    netImpOcupacao->ThrowException = false;
    netImpOcupacao->BeforeConnect.connect(this, &TfrmImpOcupacao::netImpOcupacaoBeforeConnect);

    const std::vector<FieldDef> resp = {str("IDRESP", 1), str("CDOPERADOR", 12, QStringLiteral("Código")),
                                        str("NMOPERADOR", 40, QStringLiteral("Nome"))};
    cdsHoraServidor = recordSet(this, "cdsHoraServidor", {dt("SYSDATE")});
    cdsResp = recordSet(this, "cdsResp", resp);
    cdsOperadores = recordSet(this, "cdsOperadores", resp);
    cdsAtividade = recordSet(this, "cdsAtividade",
                             {str("NRTAREFA", 10), str("NRPLATIVTARE", 5), str("NMPROCESSO", 100), dt("DTINPATIVTAR"),
                              dt("DTFIPATIVTAR"), str("IDSITATIVTAR", 1), str("NMITEMTRAB", 100),
                              str("NMFANTPROS", 50), str("NMMUNICIPIO", 30), str("NMFANTCLIE", 50),
                              str("DSREFETAREFA", 100)});
    dtsResp = new TDataSource(this, cdsResp, QStringLiteral("dtsResp"));

    qryDept = lookup(this, "qryDept", QStringLiteral("SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO"),
                     {str("CDDEPTO", 3, QStringLiteral("Código")), str("NMDEPTO", 30, QStringLiteral("Departamento"))});
    qryEquipTrab =
        lookup(this, "qryEquipTrab", QStringLiteral("SELECT CDEQUIPETRAB, NMEQUIPETRAB FROM EQUIPETRAB ORDER BY NMEQUIPETRAB"),
               {str("CDEQUIPETRAB", 10, QStringLiteral("Código")), str("NMEQUIPETRAB", 50, QStringLiteral("Equipe"))});
    qryCargo = lookup(this, "qryCargo", QStringLiteral("SELECT CDCARGO, NMCARGO FROM CARGO ORDER BY NMCARGO"),
                      {str("CDCARGO", 4, QStringLiteral("Código")), str("NMCARGO", 30, QStringLiteral("Cargo"))});
    dtsDept = new TDataSource(this, qryDept->Query(), QStringLiteral("dtsDept"));
    dtsEquipTrab = new TDataSource(this, qryEquipTrab->Query(), QStringLiteral("dtsEquipTrab"));
    dtsCargo = new TDataSource(this, qryCargo->Query(), QStringLiteral("dtsCargo"));

    // ---- menu row: preview, PDF, and the inherited print button -----------------------------
    const auto menuButton = [this](const char* name, int left, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new TButtonFlat(panMenu, QLatin1String(name));
        b->setGeometry(left, 4, 21, 21);
        b->setIcon(style()->standardIcon(icon));
        b->setHint(hint);
        return b;
    };
    sbtVisualizar = menuButton("sbtVisualizar", 181, QStyle::SP_FileDialogContentsView, QStringLiteral("Visualizar impressão"));
    sbtVisualizar->OnClick.connect(this, &TfrmImpOcupacao::sbtVisualizarClick);
    sbtPdf = menuButton("sbtPdf", 219, QStyle::SP_DialogSaveButton, QStringLiteral("Salvar como PDF"));
    sbtPdf->OnClick.connect(this, &TfrmImpOcupacao::sbtPdfClick);
    sbtImprimir->OnClick.connect(this, &TfrmImpOcupacao::sbtImprimirClick);

    dbgPadrao->hide();

    // ---- options ----------------------------------------------------------------------------
    panOpcoes = new TPanel(scbFolhaDados, QStringLiteral("panOpcoes"));
    panOpcoes->setGeometry(0, 0, 292, 420);
    setAlign(panOpcoes, TAlign::alLeft);

    panTopo = new TPanel(panOpcoes, QStringLiteral("panTopo"));
    panTopo->setGeometry(4, 4, 284, 58);
    const auto dateEdit = [this](const char* name, int top) {
        auto* edit = new TDateEditPlus(panTopo, QLatin1String(name));
        edit->setGeometry(73, top, 100, 19);
        edit->setColor(clInfoBk);
        edit->setValidDateColor(clBlue);
        edit->setSaveTime(false);
        edit->setNomeSemana({QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                             QStringLiteral("Quarta"), QStringLiteral("Quinta"), QStringLiteral("Sexta"),
                             QStringLiteral("Sábado")});
        return edit;
    };
    const auto hourEdit = [this](const char* name, int top) {
        auto* edit = new TMaskEdit(panTopo, QLatin1String(name));
        edit->setGeometry(178, top, 40, 19);
        edit->setColor(clInfoBk);
        edit->setText(QStringLiteral("  :  "));
        return edit;
    };
    lblde = label(panTopo, "lblde", QStringLiteral("Data Inicial"), 6, 9);
    depInicio = dateEdit("depInicio", 6);
    medHoraIni = hourEdit("medHoraIni", 6);
    lblAte = label(panTopo, "lblAte", QStringLiteral("Data Final"), 6, 34);
    depFinal = dateEdit("depFinal", 31);
    medHoraFin = hourEdit("medHoraFin", 31);
    QWidget::setTabOrder(depInicio, medHoraIni);
    QWidget::setTabOrder(medHoraIni, depFinal);
    QWidget::setTabOrder(depFinal, medHoraFin);
    depInicio->OnExit.connect(this, &TfrmImpOcupacao::depInicioExit);
    depFinal->OnExit.connect(this, &TfrmImpOcupacao::depFinalExit);
    medHoraIni->OnExit.connect(this, &TfrmImpOcupacao::medHoraIniExit);
    medHoraFin->OnExit.connect(this, &TfrmImpOcupacao::medHoraFinExit);

    grbOperador = box(panOpcoes, "grbOperador", QStringLiteral("Operadores"), 4, 66, 284, 64);
    rbtTodosOper = radio(grbOperador, "rbtTodosOper", QStringLiteral("Todos"), 8, 16);
    rbtListaOper = radio(grbOperador, "rbtListaOper", QStringLiteral("Lista"), 8, 38);
    btpOperador = searchButton(grbOperador, "btpOperador", rbtListaOper, dtsResp, 70);
    lblOperadores = label(grbOperador, "lblOperadores", QStringLiteral("todos da filial"), 100, 40);
    lblOperadores->setFixedWidth(176);

    grbDepto = box(panOpcoes, "grbDepto", QStringLiteral("Departamento"), 4, 134, 92, 64);
    rbtTodosDep = radio(grbDepto, "rbtTodosDep", QStringLiteral("Todos"), 8, 16);
    rbtListaDep = radio(grbDepto, "rbtListaDep", QStringLiteral("Lista"), 8, 38, 52);
    btpDep = searchButton(grbDepto, "btpDep", rbtListaDep, dtsDept, 64);
    grbEquipe = box(panOpcoes, "grbEquipe", QStringLiteral("Equipe"), 100, 134, 92, 64);
    rbtTodosEq = radio(grbEquipe, "rbtTodosEq", QStringLiteral("Todos"), 8, 16);
    rbtListaEq = radio(grbEquipe, "rbtListaEq", QStringLiteral("Lista"), 8, 38, 52);
    btpEquipe = searchButton(grbEquipe, "btpEquipe", rbtListaEq, dtsEquipTrab, 64);
    grbCargo = box(panOpcoes, "grbCargo", QStringLiteral("Cargo"), 196, 134, 92, 64);
    rbtTodosCargo = radio(grbCargo, "rbtTodosCargo", QStringLiteral("Todos"), 8, 16);
    rbtListaCargo = radio(grbCargo, "rbtListaCargo", QStringLiteral("Lista"), 8, 38, 52);
    btpCargo = searchButton(grbCargo, "btpCargo", rbtListaCargo, dtsCargo, 64);

    // The same situations as the occupancy screen's toggles, down and up alike at start.
    grbSituacao = box(panOpcoes, "grbSituacao", QStringLiteral("Situações"), 4, 202, 284, 62);
    chkPendente = check(grbSituacao, "chkPendente", QStringLiteral("Pendente"), 8, 18, true);
    chkAndamento = check(grbSituacao, "chkAndamento", QStringLiteral("Em Andamento"), 140, 18, true);
    chkParalisada = check(grbSituacao, "chkParalisada", QStringLiteral("Paralisada"), 8, 38, true);
    chkConcluida = check(grbSituacao, "chkConcluida", QStringLiteral("Concluída"), 140, 38, false);

    grbModelo = box(panOpcoes, "grbModelo", QStringLiteral("Modelo"), 4, 268, 284, 44);
    rbtLista = radio(grbModelo, "rbtLista", QStringLiteral("Lista"), 8, 18, 130);
    rbtSemana = radio(grbModelo, "rbtSemana", QStringLiteral("Semana"), 140, 18, 136);

    // Selected before any handler is bound: codes empty and search buttons disabled.
    for (TRadioButton* r : {rbtTodosOper, rbtTodosDep, rbtTodosEq, rbtTodosCargo, rbtLista}) r->setChecked(true);
    rbtTodosOper->OnClick.connect(this, &TfrmImpOcupacao::rbtTodosOperClick);
    rbtListaOper->OnClick.connect(this, &TfrmImpOcupacao::rbtListaOperClick);
    rbtTodosDep->OnClick.connect(this, &TfrmImpOcupacao::rbtTodosDepClick);
    rbtListaDep->OnClick.connect(this, &TfrmImpOcupacao::rbtListaDepClick);
    rbtTodosEq->OnClick.connect(this, &TfrmImpOcupacao::rbtTodosEqClick);
    rbtListaEq->OnClick.connect(this, &TfrmImpOcupacao::rbtListaEqClick);
    rbtTodosCargo->OnClick.connect(this, &TfrmImpOcupacao::rbtTodosCargoClick);
    rbtListaCargo->OnClick.connect(this, &TfrmImpOcupacao::rbtListaCargoClick);
    btpOperador->OnClick.connect(this, &TfrmImpOcupacao::btpOperadorClick);
    btpDep->OnClick.connect(this, &TfrmImpOcupacao::btpDepClick);
    btpEquipe->OnClick.connect(this, &TfrmImpOcupacao::btpEquipeClick);
    btpCargo->OnClick.connect(this, &TfrmImpOcupacao::btpCargoClick);

    // ---- preview ----------------------------------------------------------------------------
    panVisualizacao = new TPanel(scbFolhaDados, QStringLiteral("panVisualizacao"));
    setAlign(panVisualizacao, TAlign::alClient);
    pvwPagina = new PreviewPane(panVisualizacao, QStringLiteral("pvwPagina"));
    setAlign(pvwPagina, TAlign::alClient);

    QStringList messages = periodMessageLines();
    messages << QStringLiteral("SIT_VAZIA|Escolha ao menos uma situação.")
             << QStringLiteral("Operador|Operador") << QStringLiteral("N_Operador|Não há operador responsável na filial.")
             << QStringLiteral("Oper_Inf|Operador deve ser informado.")
             << QStringLiteral("OPER_NENHUM|Nenhum operador responsável atende à escolha.")
             << QStringLiteral("Departamento|Departamento")
             << QStringLiteral("N_Departamento|Não há departamento cadastrado.") << QStringLiteral("Equipe|Equipe")
             << QStringLiteral("N_Equipe|Não há equipe cadastrada.") << QStringLiteral("Cargo|Cargo")
             << QStringLiteral("N_Cargo|Não há cargo cadastrado.")
             << QStringLiteral("Depart_Inf|Departamento deve ser informado.")
             << QStringLiteral("Equipe_Inf|Equipe deve ser informada.")
             << QStringLiteral("Cargo_Inf|Cargo deve ser informado.");
    msgPadrao->setMessages(messages);
    period = std::make_unique<TPeriodFields>(depInicio, medHoraIni, depFinal, medHoraFin, msgPadrao);
}

}  // namespace vor::printing
