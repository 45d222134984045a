// Form description of the free-hours screen: components, positions, captions and bindings.
#include "Cli_Vor00223.h"

#include "framework/Components.h"
#include "screens/common/RecordLayouts.h"
#include "wire/FreeHoursMethods.h"
#include "wire/LookupStatements.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace vor {

using namespace fw;

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top, int width = 0) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->adjustSize();
    if (width > 0) l->resize(width, l->height());
    return l;
}

TClientDataSet* recordSet(QObject* owner, const char* name, const std::vector<FieldDef>& fields) {
    return screens::newRecordSet(owner, QLatin1String(name), fields);
}

// Shared by cdsComuns and cdsLivres, which are loaded from the two halves of one packet. Keep one
// layout for both: fetchHorasLivres counts on a packet that one refuses being refused by the
// other. launchDayScreen and freeGrid look these fields up by name, so a renamed field must change
// there too.
std::vector<FieldDef> freeLayout() {
    return {{QStringLiteral("CDOPERADOR"), FieldType::String, 12, false, false, QStringLiteral("Código")},
            {QStringLiteral("NMOPERADOR"), FieldType::String, 40, false, false, QStringLiteral("Nome")},
            {QStringLiteral("DTINILIVRE"), FieldType::DateTime, 0, false, false, QStringLiteral("Início")},
            {QStringLiteral("DTFIMLIVRE"), FieldType::DateTime, 0, false, false, QStringLiteral("Fim")},
            {QStringLiteral("QTMINUTOS"), FieldType::Float, 0, false, false, QStringLiteral("Minutos")}};
}

TMaskEdit* hourEdit(QWidget* parent, const char* name, int left, int top, const QString& text) {
    auto* edit = new TMaskEdit(parent, QLatin1String(name));
    edit->setGeometry(left, top, 33, 19);
    edit->setColor(clInfoBk);
    edit->setText(text);
    // Five characters in 33 pixels, as on the occupancy screen.
    edit->setTextMargins(0, 0, 0, 0);
    edit->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; }"));
    QFont small = edit->font();
    // The size is set in pixels, not points, so that it keeps its proportion to the 33-pixel field
    // whatever the screen's resolution in dots per inch.
    small.setPixelSize(10);
    edit->setFont(small);
    return edit;
}

// Builds either list's grid. withOperator is false for the common stretches: their rows carry no
// operator code, so the code and name columns would say nothing.
TDBSortGrid* freeGrid(QWidget* parent, const char* name, TDataSource* source, bool withOperator) {
    auto* grid = new TDBSortGrid(parent, QLatin1String(name));
    setAlign(grid, TAlign::alClient);
    grid->setBorder(false);
    grid->setColor(clInfoBk);
    grid->setReadOnly(true);
    // Rows are selected whole, since a double click acts on the record and not on a cell.
    grid->setOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
    if (withOperator) {
        grid->addColumn(QStringLiteral("CDOPERADOR"), QStringLiteral("Código"));
        grid->addColumn(QStringLiteral("NMOPERADOR"), QStringLiteral("Nome"), 200);
    }
    grid->addColumn(QStringLiteral("DTINILIVRE"), QStringLiteral("Início"));
    grid->addColumn(QStringLiteral("DTFIMLIVRE"), QStringLiteral("Fim"));
    grid->addColumn(QStringLiteral("QTMINUTOS"), QStringLiteral("Minutos"), 60);
    grid->setDataSource(source);
    return grid;
}

// Makes a panel with a title strip along its top; the strip's name is derived from the panel's, so
// "panComuns" gets "panComunsTitulo". The grid added later aligns to the client area and takes
// what the strip leaves.
TPanel* titled(QWidget* parent, const char* name, const QString& caption) {
    auto* panel = new TPanel(parent, QLatin1String(name));
    auto* title = new TPanel(panel, QStringLiteral("%1Titulo").arg(QLatin1String(name)));
    // Only the height of 18 matters here: top alignment stretches the strip to the panel's width.
    title->resize(100, 18);
    title->setCaption(caption);
    title->setColor(clInfoBk);
    title->setBold(true, clBlack);
    title->setBevelLowered(true);
    setAlign(title, TAlign::alTop);
    return panel;
}

}  // namespace

// Called once, from the constructor. The order matters: record sets and queries come before the
// data sources that point at them, those before the lookups and search buttons that use them, and
// the controls before the signals connected to them at the end.
void TfrmHorasLivres::buildForm() {
    setObjectName(QStringLiteral("frmHorasLivres"));
    setCaption(QStringLiteral("Horários Livres"));
    setDesignSize(820, 600);
    setScreenCode(QStringLiteral("VOR00223"));

    // Each line is a key, a bar and a text. The keys are what reportOn in Cli_Vor00223.cpp and the
    // lookups below pass, so renaming one means changing both sides. The period's own lines open
    // the list because its checks report through the same messages.
    QStringList messages = periodMessageLines();
    messages << QStringLiteral("HR_TRAB_INVALIDA|Horário de trabalho inválido.")
             << QStringLiteral("DIAS_VAZIO|Escolha ao menos um dia da semana.")
             << QStringLiteral("OPER_VAZIO|Escolha ao menos um operador.")
             // The pick lists' titles and their texts when there is nothing to pick.
             << QStringLiteral("Operadores|Operadores")
             << QStringLiteral("N_Operadores|Nenhum operador responsável neste estabelecimento")
             << QStringLiteral("Departamentos|Departamentos")
             << QStringLiteral("N_Departamentos|Nenhum departamento cadastrado")
             << QStringLiteral("Equipes|Equipes") << QStringLiteral("N_Equipes|Nenhuma equipe cadastrada")
             << QStringLiteral("Cargos|Cargos") << QStringLiteral("N_Cargos|Nenhum cargo cadastrado");
    msgPadrao->setMessages(messages);

    // ---- server connection and record sets --------------------------------------------------
    netHorasLivres = new TNetConnection(this, QStringLiteral("netHorasLivres"));
    netHorasLivres->ServerName = QStringLiteral("VOR00223.rdmHorasLivres");
    netHorasLivres->Host = QStringLiteral("127.0.0.1");
    bindServer(netHorasLivres, wire::freehours::methodTable());
    // A year of a thousand operators is a long answer to compute.
    netHorasLivres->Timeouts.read = std::chrono::seconds(120);

    cdsHoraServidor = recordSet(this, "cdsHoraServidor", screens::layoutHoraServidor());
    // Stays without operators until firstActivation fills it from the server's GetResp.
    cdsResp = recordSet(this, "cdsResp", screens::layoutResp());
    // The set must already exist, so this follows its creation; the pointer handed over is null
    // before that.
    setServerClock(cdsHoraServidor);
    // One server reply fills both sets: rows without an operator code go here, the others to
    // cdsLivres.
    cdsComuns = recordSet(this, "cdsComuns", freeLayout());
    cdsLivres = recordSet(this, "cdsLivres", freeLayout());
    dtsResp = new TDataSource(this, cdsResp, QStringLiteral("dtsResp"));
    dtsComuns = new TDataSource(this, cdsComuns, QStringLiteral("dtsComuns"));
    dtsLivres = new TDataSource(this, cdsLivres, QStringLiteral("dtsLivres"));

    // Departments, teams and job titles come from lookup statements through queries of their own,
    // unlike the operators, which the server object delivers into cdsResp.
    qryDepartamento = screens::newLookupQuery(
        this, QStringLiteral("qryDepartamento"),
        {{QStringLiteral("CDDEPTO"), FieldType::String, 3, false, false, QStringLiteral("Código")},
         {QStringLiteral("NMDEPTO"), FieldType::String, 30, false, false, QStringLiteral("Departamento")}},
        wire::lookups::kDepartments);
    qryEquipe = screens::newLookupQuery(
        this, QStringLiteral("qryEquipe"),
        {{QStringLiteral("CDEQUIPETRAB"), FieldType::String, 10, false, false, QStringLiteral("Código")},
         {QStringLiteral("NMEQUIPETRAB"), FieldType::String, 50, false, false, QStringLiteral("Equipe")}},
        wire::lookups::kTeams);
    qryCargo = screens::newLookupQuery(
        this, QStringLiteral("qryCargo"),
        {{QStringLiteral("CDCARGO"), FieldType::String, 4, false, false, QStringLiteral("Código")},
         {QStringLiteral("NMCARGO"), FieldType::String, 30, false, false, QStringLiteral("Cargo")}},
        wire::lookups::kJobTitles);
    dtsDepartamento = new TDataSource(this, qryDepartamento->Query(), QStringLiteral("dtsDepartamento"));
    dtsEquipe = new TDataSource(this, qryEquipe->Query(), QStringLiteral("dtsEquipe"));
    dtsCargo = new TDataSource(this, qryCargo->Query(), QStringLiteral("dtsCargo"));
    // The first member is null because the operators have no query: their rows are already in
    // cdsResp. The three lookups below name their query as well as its data source. The field
    // given is the one whose codes are picked, and the two texts after it are message keys from
    // the list above.
    m_operatorLookup = {nullptr, dtsResp, QStringLiteral("CDOPERADOR"), QStringLiteral("Operadores"),
                        QStringLiteral("N_Operadores"), msgPadrao};
    m_departmentLookup = {qryDepartamento, dtsDepartamento, QStringLiteral("CDDEPTO"), QStringLiteral("Departamentos"),
                          QStringLiteral("N_Departamentos"), msgPadrao};
    m_teamLookup = {qryEquipe, dtsEquipe, QStringLiteral("CDEQUIPETRAB"), QStringLiteral("Equipes"),
                    QStringLiteral("N_Equipes"), msgPadrao};
    m_jobTitleLookup = {qryCargo, dtsCargo, QStringLiteral("CDCARGO"), QStringLiteral("Cargos"),
                        QStringLiteral("N_Cargos"), msgPadrao};

    // ---- menu row ---------------------------------------------------------------------------
    sbtAtualizar = new TButtonFlat(panMenu, QStringLiteral("sbtAtualizar"));
    sbtAtualizar->setGeometry(181, 4, 70, 21);
    sbtAtualizar->setText(QStringLiteral("Atualizar"));
    sbtAtualizar->setHint(QStringLiteral("Calcular os horários livres"));
    sbtAtualizar->OnClick.connect(this, &TfrmHorasLivres::sbtAtualizarClick);
    // Nothing of this screen prints: the base form's print button would lead nowhere.
    sbtImprimir->hide();
    // The base form's buttons are moved clear of Atualizar, which ends at 181 + 70 = 251.
    sbtAjuda->move(261, 4);
    sbtFechar->move(297, 4);

    // This screen shows its rows in dsgComuns and dsgLivres instead.
    hideStandardGrid();

    panFundo = new TPanel(scbFolhaDados, QStringLiteral("panFundo"));
    // These are the design measures; client alignment then fits the panel to the space its parent
    // has.
    panFundo->setGeometry(0, 0, 800, 520);
    setAlign(panFundo, TAlign::alClient);

    // ---- period -----------------------------------------------------------------------------
    panTopo = new TPanel(panFundo, QStringLiteral("panTopo"));
    panTopo->setGeometry(1, 1, 798, 41);
    setAlign(panTopo, TAlign::alTop);
    // The period controls are made by the shared base, and the members below only point at them
    // under this form's names. The panel has to be built before VerificaCriterios,
    // fetchHorasLivres or activitiesChanged asks periodPanel() for its checks.
    const screens::PeriodPanel& period = buildPeriodPanel(panTopo);
    lblde = period.startLabel();
    depInicio = period.startDate();
    medHoraIni = period.startHour();
    lblAte = period.endLabel();
    depFinal = period.endDate();
    medHoraFin = period.endHour();

    // ---- who and when -----------------------------------------------------------------------
    panCriterios = new TPanel(panFundo, QStringLiteral("panCriterios"));
    // The panels stack by their design positions: this one starts where panTopo ends, 1 + 41 = 42,
    // and ends at 42 + 138 = 180, where panComuns begins.
    panCriterios->setGeometry(1, 42, 798, 138);
    setAlign(panCriterios, TAlign::alTop);

    grbOperadores = new TGroupBox(panCriterios, QStringLiteral("grbOperadores"));
    grbOperadores->setCaption(QStringLiteral("Operadores"));
    grbOperadores->setGeometry(4, 2, 392, 132);
    rbtTodos = new TRadioButton(grbOperadores, QStringLiteral("rbtTodos"));
    rbtTodos->setCaption(QStringLiteral("Todos do estabelecimento"));
    rbtTodos->setGeometry(10, 18, 200, 19);
    rbtTodos->setChecked(true);
    rbtLista = new TRadioButton(grbOperadores, QStringLiteral("rbtLista"));
    rbtLista->setCaption(QStringLiteral("Escolhidos"));
    rbtLista->setGeometry(10, 40, 88, 19);
    rbtTodos->OnClick.connect(this, &TfrmHorasLivres::rbtTodosClick);
    rbtLista->OnClick.connect(this, &TfrmHorasLivres::rbtListaClick);
    // Makes one search button with the label that shows its choice, storing the label in the
    // member passed by reference. For top 62 the button sits at 60 and the label at 63. The label
    // spans 126 to 386, inside the group box's width of 392.
    const auto searchRow = [&](const char* buttonName, const char* labelName, int top, TDataSource* source,
                               QLabel*& shown) {
        auto* button = new TBtnPesquisa(grbOperadores, QLatin1String(buttonName));
        button->move(100, top - 2);
        button->setDataSource(source);
        shown = label(grbOperadores, labelName, QStringLiteral("Todos"), 126, top + 1, 260);
        return button;
    };
    // This row has no caption label of its own: rbtLista stands at the same height and ends at 98,
    // just left of the button at 100.
    btpOperadores = searchRow("btpOperadores", "lblOperadores", 40, dtsResp, lblOperadores);
    btpOperadores->setAssociate(rbtLista);
    label(grbOperadores, "lblRotDepartamento", QStringLiteral("Departamento"), 10, 65);
    btpDepartamento = searchRow("btpDepartamento", "lblDepartamento", 62, dtsDepartamento, lblDepartamento);
    label(grbOperadores, "lblRotEquipe", QStringLiteral("Equipe"), 10, 87);
    btpEquipe = searchRow("btpEquipe", "lblEquipe", 84, dtsEquipe, lblEquipe);
    label(grbOperadores, "lblRotCargo", QStringLiteral("Cargo"), 10, 109);
    btpCargo = searchRow("btpCargo", "lblCargo", 106, dtsCargo, lblCargo);
    btpOperadores->OnClick.connect(this, &TfrmHorasLivres::btpOperadoresClick);
    btpDepartamento->OnClick.connect(this, &TfrmHorasLivres::btpDepartamentoClick);
    btpEquipe->OnClick.connect(this, &TfrmHorasLivres::btpEquipeClick);
    btpCargo->OnClick.connect(this, &TfrmHorasLivres::btpCargoClick);

    grbHorario = new TGroupBox(panCriterios, QStringLiteral("grbHorario"));
    grbHorario->setCaption(QStringLiteral("Horário de trabalho"));
    grbHorario->setGeometry(402, 2, 392, 132);
    label(grbHorario, "lblDas", QStringLiteral("Das"), 10, 22);
    // The two starting hours must be readable by readHour, as the first activation checks and
    // sends them before the user has touched anything.
    medTrabIni = hourEdit(grbHorario, "medTrabIni", 40, 19, QStringLiteral("08:00"));
    label(grbHorario, "lblAs", QStringLiteral("às"), 80, 22);
    medTrabFin = hourEdit(grbHorario, "medTrabFin", 98, 19, QStringLiteral("18:00"));
    medTrabIni->OnExit.connect(this, &TfrmHorasLivres::medTrabIniExit);
    medTrabFin->OnExit.connect(this, &TfrmHorasLivres::medTrabFinExit);
    // Sunday comes first in both tables, and the order is a contract: daysArgument turns a box's
    // position into its digit. The captions are decoded as UTF-8 because of the accent in the last
    // one; the object names are plain ASCII.
    static const char* const kDays[] = {"Dom", "Seg", "Ter", "Qua", "Qui", "Sex", "Sáb"};
    static const char* const kDayNames[] = {"chkDomingo", "chkSegunda", "chkTerca", "chkQuarta",
                                            "chkQuinta",  "chkSexta",   "chkSabado"};
    for (std::size_t i = 0; i < chkDias.size(); ++i) {
        chkDias[i] = new QCheckBox(QString::fromUtf8(kDays[i]), grbHorario);
        chkDias[i]->setObjectName(QLatin1String(kDayNames[i]));
        // Boxes stand 54 pixels apart and are 52 wide: Saturday, index 6, starts at 10 + 6 * 54 =
        // 334 and ends at 386, inside the group box.
        chkDias[i]->setGeometry(10 + static_cast<int>(i) * 54, 46, 52, 19);
        chkDias[i]->setChecked(i >= 1 && i <= 5);  // Monday to Friday
    }
    label(grbHorario, "lblMinimo", QStringLiteral("Duração mínima"), 10, 77);
    speMinimo = new QSpinBox(grbHorario);
    speMinimo->setObjectName(QStringLiteral("speMinimo"));
    speMinimo->setGeometry(110, 74, 80, 21);
    // In minutes, up to a whole day of 1440; fetchHorasLivres sends the number as it stands,
    // without turning it into a fraction of a day as it does the working hours.
    speMinimo->setRange(0, 24 * 60);
    speMinimo->setSuffix(QStringLiteral(" min"));
    speMinimo->setValue(60);
    // A notice for the user only: the screen does no filtering by activity state, it shows the
    // stretches as the server returns them.
    lblSituacoes = label(grbHorario, "lblSituacoes",
                         QStringLiteral("Ocupam o horário as atividades Pendentes, Em Andamento e Paralisadas; "
                                        "as Concluídas não contam."),
                         10, 100, 376);
    lblSituacoes->setWordWrap(true);
    // label() gave the height of a single line, so the wrapped sentence needs this second resize
    // to show two.
    lblSituacoes->resize(376, 30);

    // Over the lists while they answer other criteria than the ones now shown.
    lblDesatualizado = new QLabel(QStringLiteral("Os horários abaixo são de outros critérios: clique em Atualizar "
                                                 "para calculá-los de novo."),
                                  panFundo);
    lblDesatualizado->setObjectName(QStringLiteral("lblDesatualizado"));
    lblDesatualizado->setStyleSheet(QStringLiteral("QLabel { color: #a00000; background: #fff3d6; padding: 2px 6px; }"));
    lblDesatualizado->resize(798, 20);
    lblDesatualizado->hide();
    setAlign(lblDesatualizado, TAlign::alTop);

    // ---- the two lists ----------------------------------------------------------------------
    panComuns = titled(panFundo, "panComuns", QStringLiteral("Livres para todos os operadores escolhidos"));
    panComuns->setGeometry(1, 180, 798, 150);
    setAlign(panComuns, TAlign::alTop);
    // No operator columns here; the double click likewise passes the day screen an empty code.
    dsgComuns = freeGrid(panComuns, "dsgComuns", dtsComuns, false);
    dsgComuns->OnDblClick.connect(this, &TfrmHorasLivres::dsgComunsDblClick);

    panLivres = titled(panFundo, "panLivres", QStringLiteral("Livres por operador"));
    // Takes whatever height the panels aligned to the top leave, so this list is the one that
    // grows with the window.
    setAlign(panLivres, TAlign::alClient);
    dsgLivres = freeGrid(panLivres, "dsgLivres", dtsLivres, true);
    dsgLivres->OnDblClick.connect(this, &TfrmHorasLivres::dsgLivresDblClick);

    // Connected after the starting values above are set, so filling in the form does not count as
    // a change of criteria.
    const auto changed = [this] { markResultsOutOfDate(); };
    // The date fields give access to an inner line edit, while the hour fields are line edits
    // themselves. The casts bring the list to one element type, without which the loop would not
    // compile. textChanged also reacts to texts set by code, so an hour that rewriteHour alters
    // counts as a change, and one it leaves the same does not.
    for (QLineEdit* edit : {depInicio->lineEdit(), static_cast<QLineEdit*>(medHoraIni), depFinal->lineEdit(),
                            static_cast<QLineEdit*>(medHoraFin), static_cast<QLineEdit*>(medTrabIni),
                            static_cast<QLineEdit*>(medTrabFin)})
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (QCheckBox* day : chkDias) connect(day, &QCheckBox::toggled, this, changed);
    connect(speMinimo, &QSpinBox::valueChanged, this, changed);
}

}  // namespace vor
