// Form description of the printing screen: components, positions, captions, lookups, messages
// and bindings.
#include "Cli_Vor00224.h"
#include "PreviewPane.h"
#include "screens/common/RecordLayouts.h"
#include "wire/LookupStatements.h"
#include "wire/PrintingMethods.h"

#include <QCheckBox>
#include <QLabel>
#include <QStyle>

namespace vor::printing {

using namespace fw;

namespace {

// The type is left at FieldDef's default, unlike in dt, which sets it. The display label stays
// empty for fields that are given no caption.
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

// Takes plain C names so that the calls below stay short; owner is passed on to newRecordSet.
TClientDataSet* recordSet(QObject* owner, const char* name, const std::vector<FieldDef>& fields) {
    return screens::newRecordSet(owner, QLatin1String(name), fields);
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    // Sizes the label to its first caption only. A label whose text changes later needs its width
    // set by the caller, as lblOperadores does.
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

// The width must end before a search button on the same row: the default 60 from left 8 ends at
// 68, before the button at 70, while the narrow boxes pass 52 to end at 60, before the button at
// 64.
TRadioButton* radio(TGroupBox* parent, const char* name, const QString& caption, int left, int top, int width = 60) {
    auto* r = new TRadioButton(parent, QLatin1String(name));
    r->setCaption(caption);
    r->setGeometry(left, top, width, 17);
    return r;
}

TBtnPesquisa* searchButton(TGroupBox* parent, const char* name, TRadioButton* associate, TDataSource* source, int left) {
    auto* b = new TBtnPesquisa(parent, QLatin1String(name));
    // The fixed top lines the button up with the "Lista" radio: it spans 35 to 56, and the radio
    // at top 38 with height 17 spans 38 to 55.
    b->setGeometry(left, 35, 21, 21);
    b->setAssociate(associate);
    b->setDataSource(source);
    b->setEnabled(false);
    return b;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption, int left, int top, bool checked) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    // The width of 120 lets two boxes share a row: one at left 8 ends at 128, before the next at
    // 140.
    c->setGeometry(left, top, 120, 17);
    c->setChecked(checked);
    return c;
}

}  // namespace

// The order of the steps matters. Record sets and queries come before the data sources over them,
// the data sources before the search buttons, and the radios, buttons and msgPadrao before the
// criteria groups that receive them. The starting selection is made next, and only then are the
// criteria handlers connected.
void TfrmImpOcupacao::buildForm() {
    setObjectName(QStringLiteral("frmImpOcupacao"));
    setCaption(QStringLiteral("Impressão da Planilha de Ocupação"));
    setDesignSize(900, 600);
    setScreenCode(QStringLiteral("VOR00224"));

    // ---- server connection and record sets --------------------------------------------------
    netImpOcupacao = new TNetConnection(this, QStringLiteral("netImpOcupacao"));
    netImpOcupacao->ServerName = QStringLiteral("VOR00224.rdmImpOcupacao");
    netImpOcupacao->ThrowException = false;
    bindServer(netImpOcupacao, wire::printing::methodTable());

    cdsHoraServidor = recordSet(this, "cdsHoraServidor", screens::layoutHoraServidor());
    cdsResp = recordSet(this, "cdsResp", screens::layoutResp());
    // Has the same layout as cdsResp but is a set of its own, so reading the operators to print
    // leaves the rows of the pick list alone.
    cdsOperadores = recordSet(this, "cdsOperadores", screens::layoutResp());
    setServerClock(cdsHoraServidor);
    // The names must match those that fetchActivities looks up, while the order is free:
    // IDSITATIVTAR is sixth here and the first to be looked up there. A field added for printing
    // has to be added in both places.
    cdsAtividade = recordSet(this, "cdsAtividade",
                             {str("NRTAREFA", 10), str("NRPLATIVTARE", 5), str("NMPROCESSO", 100), dt("DTINPATIVTAR"),
                              dt("DTFIPATIVTAR"), str("IDSITATIVTAR", 1), str("NMITEMTRAB", 100),
                              str("NMFANTPROS", 50), str("NMMUNICIPIO", 30), str("NMFANTCLIE", 50),
                              str("DSREFETAREFA", 100)});
    dtsResp = new TDataSource(this, cdsResp, QStringLiteral("dtsResp"));

    // In the three lookup queries the code field comes first and both fields carry a caption. The
    // code's name is repeated as the key field of the matching criteria group below, so a renamed
    // field must be changed in both.
    qryDept = screens::newLookupQuery(
        this, QStringLiteral("qryDept"),
        {str("CDDEPTO", 3, QStringLiteral("Código")), str("NMDEPTO", 30, QStringLiteral("Departamento"))},
        wire::lookups::kDepartments);
    qryEquipTrab = screens::newLookupQuery(
        this, QStringLiteral("qryEquipTrab"),
        {str("CDEQUIPETRAB", 10, QStringLiteral("Código")), str("NMEQUIPETRAB", 50, QStringLiteral("Equipe"))},
        wire::lookups::kTeams);
    qryCargo = screens::newLookupQuery(
        this, QStringLiteral("qryCargo"),
        {str("CDCARGO", 4, QStringLiteral("Código")), str("NMCARGO", 30, QStringLiteral("Cargo"))},
        wire::lookups::kJobTitles);
    // The data sources sit on the data set inside each query, so the queries must exist by now.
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
    // The button comes from the base class, so only its handler is connected here.
    sbtImprimir->OnClick.connect(this, &TfrmImpOcupacao::sbtImprimirClick);

    // Also inherited; this screen fills its sheet with the options on the left and the preview
    // beside them.
    dbgPadrao->hide();

    // ---- options ----------------------------------------------------------------------------
    panOpcoes = new TPanel(scbFolhaDados, QStringLiteral("panOpcoes"));
    panOpcoes->setGeometry(0, 0, 292, 420);
    // Docked to the left, so the preview panel, aligned to the client area further down, gets the
    // remaining width.
    setAlign(panOpcoes, TAlign::alLeft);

    panTopo = new TPanel(panOpcoes, QStringLiteral("panTopo"));
    // The 284 wide children with a margin of 4 on each side make up the panel's width of 292.
    panTopo->setGeometry(4, 4, 284, 58);
    const screens::PeriodPanel& period = buildPeriodPanel(panTopo, {screens::PeriodPanelLook::Rows::Two});
    // The base builds the period fields; these members are further pointers to the same
    // components, not a second set.
    lblde = period.startLabel();
    depInicio = period.startDate();
    medHoraIni = period.startHour();
    lblAte = period.endLabel();
    depFinal = period.endDate();
    medHoraFin = period.endHour();

    grbOperador = box(panOpcoes, "grbOperador", QStringLiteral("Operadores"), 4, 66, 284, 64);
    rbtTodosOper = radio(grbOperador, "rbtTodosOper", QStringLiteral("Todos"), 8, 16);
    rbtListaOper = radio(grbOperador, "rbtListaOper", QStringLiteral("Lista"), 8, 38);
    btpOperador = searchButton(grbOperador, "btpOperador", rbtListaOper, dtsResp, 70);
    lblOperadores = label(grbOperador, "lblOperadores", QStringLiteral("todos da filial"), 100, 40);
    lblOperadores->setFixedWidth(176);

    // The three narrow boxes share one row: lefts 4, 100 and 196 with width 92 leave gaps of 4,
    // and the last ends at 288, level with the wide boxes above and below.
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
    // At least one situation is ticked from the start, so a job can run without touching these
    // boxes; MontaDocumento rejects a choice with none. It also reads them in this order.
    chkPendente = check(grbSituacao, "chkPendente", QStringLiteral("Pendente"), 8, 18, true);
    chkAndamento = check(grbSituacao, "chkAndamento", QStringLiteral("Em Andamento"), 140, 18, true);
    chkParalisada = check(grbSituacao, "chkParalisada", QStringLiteral("Paralisada"), 8, 38, true);
    chkConcluida = check(grbSituacao, "chkConcluida", QStringLiteral("Concluída"), 140, 38, false);

    grbModelo = box(panOpcoes, "grbModelo", QStringLiteral("Modelo"), 4, 268, 284, 44);
    rbtLista = radio(grbModelo, "rbtLista", QStringLiteral("Lista"), 8, 18, 130);
    // MontaDocumento asks only whether this radio is selected; otherwise it uses the list layout.
    rbtSemana = radio(grbModelo, "rbtSemana", QStringLiteral("Semana"), 140, 18, 136);

    // Bundles what a criterion needs for its pick list. title and empty are keys of the message
    // lines set at the end of this method, not texts to show: "N_Cargo" stands for "Não há cargo
    // cadastrado."
    const auto lookup = [this](TADOIBQuery* query, TDataSource* source, const char* keyField, const char* title,
                               const char* empty) {
        return screens::CodeLookup{query, source, QLatin1String(keyField), QLatin1String(title), QLatin1String(empty),
                                   msgPadrao};
    };
    // The operators have no query of their own: their rows come from the server into cdsResp,
    // which loadResponsible fills, so the query is null and only the data source is given. The
    // group works on stOperador, the string that showOperatorCount reads.
    m_operators = std::make_unique<screens::CriteriaGroup>(
        rbtTodosOper, rbtListaOper, btpOperador, stOperador, lookup(nullptr, dtsResp, "CDOPERADOR", "Operador", "N_Operador"));
    m_department = std::make_unique<screens::CriteriaGroup>(
        rbtTodosDep, rbtListaDep, btpDep, stDept, lookup(qryDept, dtsDept, "CDDEPTO", "Departamento", "N_Departamento"));
    m_team = std::make_unique<screens::CriteriaGroup>(
        rbtTodosEq, rbtListaEq, btpEquipe, stEquipe,
        lookup(qryEquipTrab, dtsEquipTrab, "CDEQUIPETRAB", "Equipe", "N_Equipe"));
    m_jobTitle = std::make_unique<screens::CriteriaGroup>(rbtTodosCargo, rbtListaCargo, btpCargo, stCargo,
                                                          lookup(qryCargo, dtsCargo, "CDCARGO", "Cargo", "N_Cargo"));

    // Selected before any handler is bound: codes empty and search buttons disabled.
    for (TRadioButton* r : {rbtTodosOper, rbtTodosDep, rbtTodosEq, rbtTodosCargo, rbtLista}) r->setChecked(true);
    // The criteria handlers call into the criteria groups without checking them, so the groups are
    // created before these connections are made.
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
    // The member is inherited, but the label is created here so that it lies in the preview panel.
    // It starts hidden, and its top alignment places it above the pages.
    lblFalhaBusca = new QLabel(panVisualizacao);
    lblFalhaBusca->setObjectName(QStringLiteral("lblFalhaBusca"));
    lblFalhaBusca->setStyleSheet(QStringLiteral("QLabel { color: #a00000; background: #fff3d6; padding: 2px 6px; }"));
    lblFalhaBusca->resize(400, 22);
    lblFalhaBusca->hide();
    setAlign(lblFalhaBusca, TAlign::alTop);
    pvwPagina = new PreviewPane(panVisualizacao, QStringLiteral("pvwPagina"));
    // Takes the room in the panel that the label above does not use.
    setAlign(pvwPagina, TAlign::alClient);

    // Starts from the base's lines for the period checks and adds this screen's own. Each line is
    // a key, a bar and the text. The keys are repeated as plain strings in MontaDocumento and in
    // the lookups above, so a changed key must be changed there too; the compiler does not notice
    // a mismatch.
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
    // The lookups were given the msgPadrao pointer, not its texts, so the lines can be set after
    // the groups are created, but before anything asks for a message.
    msgPadrao->setMessages(messages);
}

}  // namespace vor::printing
