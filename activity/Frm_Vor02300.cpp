// Form description of the activity screen: components, positions, captions and bindings.
#include "Cli_Vor02300.h"

#include "framework/Components.h"
#include "framework/Guard.h"
#include "screens/common/RecordLayouts.h"
#include "screens/common/Situations.h"
#include "wire/ActivityMethods.h"

#include <QKeySequence>
#include <QLabel>

namespace vor {

using namespace fw;

namespace {

// Names are plain Latin-1, but titles carry accents and are read as UTF-8. The size is the field's
// length in characters; the date and number helpers below pass 0.
FieldDef str(const char* name, int size, const char* title = "") {
    return {QLatin1String(name), FieldType::String, size, false, false, QString::fromUtf8(title)};
}
FieldDef when(const char* name, const char* title = "") {
    return {QLatin1String(name), FieldType::DateTime, 0, false, false, QString::fromUtf8(title)};
}
FieldDef num(const char* name, const char* title = "") {
    return {QLatin1String(name), FieldType::Float, 0, false, false, QString::fromUtf8(title)};
}

// The fields of cdsAtividade, filled both by GetAtividadeTarefa and by the reply of
// SalvaAtividade. mostra and Salva look them up by name, so a name changed here must change there
// too. They have no titles because no grid shows this set.
std::vector<FieldDef> activityLayout() {
    return {str("CDFILIAL", 4),      str("NRTAREFA", 10),     str("NRPLATIVTARE", 5),  str("CDPROCESSO", 10),
            str("NMPROCESSO", 100),  str("CDOPERRESP", 12),   str("NMOPERADOR", 40),   str("IDSITATIVTAR", 1),
            when("DTINPATIVTAR"),    when("DTFIPATIVTAR"),    when("DTCONATIVTAR"),    str("NRREPETATIV", 10),
            num("NRVERSAO"),         str("DSREFETAREFA", 100), str("NMFANTCLIE", 50),  str("NMFANTPROS", 50),
            str("NMMUNICIPIO", 30),  str("NMITEMTRAB", 100),  str("NMPROJETO", 100),   str("CDFORNECED", 21)};
}

// Used twice, for the record set and for the grid's columns, so the two cannot drift apart.
// NRPLATIVTARE must stay: carregaTarefa finds the current row by it and a double-click opens the
// activity it names.
std::vector<FieldDef> taskActivitiesLayout() {
    return {str("NRPLATIVTARE", 5, "Atividade"), str("NMPROCESSO", 100, "Processo"),
            str("NMOPERADOR", 40, "Responsável"), str("IDSITATIVTAR", 1, "Sit."),
            when("DTINPATIVTAR", "Início Prév."), when("DTFIPATIVTAR", "Término Prév."),
            when("DTCONATIVTAR", "Concluída em")};
}

// One row for each changed field, with the value before and after; like the list above, it serves
// both the record set and the grid.
std::vector<FieldDef> historyLayout() {
    return {when("DTALTERACAO", "Quando"), str("DSLOGIN", 64, "Quem"), str("NMCAMPO", 20, "Campo"),
            str("DSVALORANT", 100, "Valor anterior"), str("DSVALORNOVO", 100, "Valor novo")};
}

// adjustSize fits the label to its caption and sets the height. A label created empty needs a
// width, because outside a layout it does not grow when its text is set later.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top, int width = 0) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->adjustSize();
    if (width > 0) l->resize(width, l->height());
    return l;
}

// A caption on the left and the value it names on its right.
QLabel* shown(QWidget* parent, const char* name, const char* caption, int top) {
    // The caption takes the value's name plus "Rot", as in "lblFilialRot", which keeps the two
    // object names apart.
    label(parent, (std::string(name) + "Rot").c_str(), QString::fromUtf8(caption), 10, top);
    QLabel* value = label(parent, name, QString(), 110, top, 260);
    value->setStyleSheet(QStringLiteral("QLabel { color: #000080; }"));
    return value;
}

// Leaves the list empty: the situations are added in buildForm, processes and operators in
// carregaListas.
QComboBox* combo(QWidget* parent, const char* name, int left, int top, int width) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(left, top, width, 21);
    return c;
}

TMaskEdit* hourEdit(QWidget* parent, const char* name, int left, int top) {
    auto* edit = new TMaskEdit(parent, QLatin1String(name));
    edit->setGeometry(left, top, 40, 19);
    edit->setColor(clInfoBk);
    return edit;
}

// Builds a read-only grid that fills its parent and selects whole rows, with one column for each
// field in the order of the layout. The layout should be the one its record set was made from,
// since columns are tied to fields by name.
TDBSortGrid* grid(QWidget* parent, const char* name, TDataSource* source, const std::vector<FieldDef>& layout) {
    auto* g = new TDBSortGrid(parent, QLatin1String(name));
    setAlign(g, TAlign::alClient);
    g->setBorder(false);
    g->setColor(clInfoBk);
    g->setReadOnly(true);
    g->setOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgRowSelect | dgAlwaysShowSelection);
    for (const FieldDef& f : layout) g->addColumn(f.name, f.displayLabel);
    g->setDataSource(source);
    return g;
}

// Sets only look and position; the caller connects the click.
TButtonFlat* button(QWidget* parent, const char* name, const char* caption, const char* hint, int left, int top,
                    int width = 90) {
    auto* b = new TButtonFlat(parent, QLatin1String(name));
    b->setGeometry(left, top, width, 23);
    b->setText(QString::fromUtf8(caption));
    b->setHint(QString::fromUtf8(hint));
    return b;
}

}  // namespace

// Runs first in the constructor, because aplicaDireitos and the later methods use the widgets made
// here without checking for null. The widgets belong to their Qt parents, so the members are plain
// pointers that nothing here deletes.
void TfrmAtividade::buildForm() {
    setObjectName(QStringLiteral("frmAtividade"));
    setCaption(QStringLiteral("Atividade da Tarefa"));
    setDesignSize(780, 600);
    setScreenCode(QStringLiteral("VOR02300"));
    msgPadrao->setMessages(periodMessageLines());

    // ---- server connection and record sets --------------------------------------------------
    netAtividade = new TNetConnection(this, QStringLiteral("netAtividade"));
    // The name is passed with its length, so it need not end in a null character.
    netAtividade->ServerName = QString::fromLatin1(wire::activity::kObjectName.data(),
                                                   static_cast<qsizetype>(wire::activity::kObjectName.size()));
    netAtividade->Host = QStringLiteral("127.0.0.1");
    bindServer(netAtividade, wire::activity::methodTable());
    cdsHoraServidor = screens::newRecordSet(this, QStringLiteral("cdsHoraServidor"), screens::layoutHoraServidor());
    setServerClock(cdsHoraServidor);
    cdsResp = screens::newRecordSet(this, QStringLiteral("cdsResp"), screens::layoutResp());
    cdsProcessos = screens::newRecordSet(this, QStringLiteral("cdsProcessos"),
                                         {str("CDPROCESSO", 10), str("NMPROCESSO", 100)});
    // No data source is tied to this set: mostra copies it to the fields by hand, and edits stay
    // in the fields until Salva. That is what lets Desfaz return to the values read.
    cdsAtividade = screens::newRecordSet(this, QStringLiteral("cdsAtividade"), activityLayout());
    cdsAtividades = screens::newRecordSet(this, QStringLiteral("cdsAtividades"), taskActivitiesLayout());
    cdsHistorico = screens::newRecordSet(this, QStringLiteral("cdsHistorico"), historyLayout());
    // Only the two lists are bound to grids, which follow their record sets whenever carregaTarefa
    // fetches again.
    dtsAtividades = new TDataSource(this, cdsAtividades, QStringLiteral("dtsAtividades"));
    dtsHistorico = new TDataSource(this, cdsHistorico, QStringLiteral("dtsHistorico"));

    // ---- menu row and keys --------------------------------
    sbtImprimir->hide();
    sbtFechar->OnClick.connect(this, &TfrmAtividade::sbtFecharClick);
    // The base's maintenance menu carries the keys: Confirmar (Ctrl+S) saves, Cancelar (Ctrl+Z)
    // goes back to what was read, Incluir adds an activity to the task.
    connect(mnuConfirmar, &QAction::triggered, this, [this] { runGuarded([this] { Salva(); }); });
    // The menu actions are Qt signals, and an exception must not pass through Qt's signal
    // delivery; Salva, Desfaz and NovaAtividade can all raise, so each runs inside runGuarded.
    connect(mnuCancelar, &QAction::triggered, this, [this] { runGuarded([this] { Desfaz(); }); });
    connect(mnuIncluir, &QAction::triggered, this, [this] { runGuarded([this] { NovaAtividade(); }); });
    // Escape closes from any field: a pick list that has the focus would otherwise keep the key.
    addMenuItem(QStringLiteral("mnuFechar"), QStringLiteral("Fechar"), QKeySequence(Qt::Key_Escape),
                [this] { closeForm(); });

    hideStandardGrid();

    panFundo = new TPanel(scbFolhaDados, QStringLiteral("panFundo"));
    panFundo->setGeometry(0, 0, 780, 520);
    setAlign(panFundo, TAlign::alClient);

    // ---- which activity -----------------------------------------------------------------------
    panChave = new TPanel(panFundo, QStringLiteral("panChave"));
    // The bands of panFundo follow one another: 1 + 34 gives 35 for the next, 35 + 250 gives 285,
    // and 285 + 32 gives 317 for the tabs. A changed height moves the tops below it.
    panChave->setGeometry(1, 1, 778, 34);
    setAlign(panChave, TAlign::alTop);
    label(panChave, "lblTarefa", QStringLiteral("Tarefa"), 10, 9);
    edtTarefa = new QLineEdit(panChave);
    edtTarefa->setObjectName(QStringLiteral("edtTarefa"));
    edtTarefa->setGeometry(60, 6, 90, 21);
    label(panChave, "lblAtividade", QStringLiteral("Atividade"), 165, 9);
    edtAtividade = new QLineEdit(panChave);
    edtAtividade->setObjectName(QStringLiteral("edtAtividade"));
    edtAtividade->setGeometry(230, 6, 60, 21);
    sbtAbrir = button(panChave, "sbtAbrir", "Abrir", "Abrir a atividade informada", 300, 5, 60);
    sbtAbrir->OnClick.connect(this, &TfrmAtividade::sbtAbrirClick);
    // Enter in the activity field does the same as the Abrir button, including its check that both
    // keys are given.
    connect(edtAtividade, &QLineEdit::returnPressed, this, [this] { runGuarded([this] { sbtAbrirClick(sbtAbrir); }); });

    // ---- the task -----------------------------------------------------------------------------
    auto* panDados = new TPanel(panFundo, QStringLiteral("panDados"));
    panDados->setGeometry(1, 35, 778, 250);
    setAlign(panDados, TAlign::alTop);
    grbTarefa = new QGroupBox(QStringLiteral("Tarefa"), panDados);
    grbTarefa->setObjectName(QStringLiteral("grbTarefa"));
    grbTarefa->setGeometry(4, 2, 380, 244);
    // The rows stand 22 pixels apart, from 22 to 154. mostra fills these labels; the user cannot
    // edit them.
    lblFilial = shown(grbTarefa, "lblFilial", "Filial", 22);
    lblReferencia = shown(grbTarefa, "lblReferencia", "Referência", 44);
    lblCliente = shown(grbTarefa, "lblCliente", "Cliente", 66);
    lblItemTrab = shown(grbTarefa, "lblItemTrab", "Item / projeto", 88);
    lblFornecedor = shown(grbTarefa, "lblFornecedor", "Fornecedor", 110);
    // Repetition and version stand in the task's box but come from the activity's record, and
    // mostra empties both for a new activity.
    lblRepeticao = shown(grbTarefa, "lblRepeticao", "Repetição", 132);
    lblVersao = shown(grbTarefa, "lblVersao", "Versão", 154);

    // ---- the activity -------------------------------------------------------------------------
    grbAtividade = new QGroupBox(QStringLiteral("Atividade"), panDados);
    grbAtividade->setObjectName(QStringLiteral("grbAtividade"));
    // The two boxes stand side by side: the first ends at 4 + 380 = 384, and this one runs from
    // 390 to 774 within the panel's 778.
    grbAtividade->setGeometry(390, 2, 384, 244);
    label(grbAtividade, "lblNumeroRot", QStringLiteral("Número"), 10, 22);
    // Created empty, so it gets a fixed width for the number or "(nova)" that mostra sets.
    lblNumero = label(grbAtividade, "lblNumero", QString(), 110, 22, 100);
    label(grbAtividade, "lblProcesso", QStringLiteral("Processo"), 10, 46);
    cboProcesso = combo(grbAtividade, "cboProcesso", 110, 43, 260);
    label(grbAtividade, "lblResp", QStringLiteral("Responsável"), 10, 72);
    cboResp = combo(grbAtividade, "cboResp", 110, 69, 260);
    label(grbAtividade, "lblSituacao", QStringLiteral("Situação"), 10, 98);
    cboSituacao = combo(grbAtividade, "cboSituacao", 110, 95, 160);
    for (const screens::SituationCode& s : screens::kSituations) {
        // The letter is stored as a string because select and selected work with strings; "C" and
        // "P" are compared with it in this form.
        cboSituacao->addItem(QString::fromUtf8(s.name), QString(s.letter));
        cboSituacao->setItemData(cboSituacao->count() - 1, toQColor(s.colour), Qt::ForegroundRole);
    }
    // Connected only after the entries are in: the first entry added to an empty combo becomes
    // current and emits this signal, which would run cboSituacaoChange during construction.
    connect(cboSituacao, &QComboBox::currentIndexChanged, this,
            [this](int index) { runGuarded([this, index] { cboSituacaoChange(index); }); });

    label(grbAtividade, "lblPrevisto", QStringLiteral("Previsto"), 10, 124);
    panTopo = new TPanel(grbAtividade, QStringLiteral("panTopo"));
    panTopo->setGeometry(104, 118, 276, 56);
    // The period panel creates its own date and hour editors, and the four members only point to
    // them. mostra and valores work on the editors directly, while Salva takes the checked start
    // and end from the panel.
    const screens::PeriodPanel& period = buildPeriodPanel(panTopo, {screens::PeriodPanelLook::Rows::Two});
    depInicio = period.startDate();
    medHoraIni = period.startHour();
    depFinal = period.endDate();
    medHoraFin = period.endHour();

    label(grbAtividade, "lblConclusao", QStringLiteral("Concluída em"), 10, 184);
    // The conclusion lies outside the period panel and so outside its checks, which is why Salva
    // validates this date and hour itself.
    depConclusao = new TDateEditPlus(grbAtividade, QStringLiteral("depConclusao"));
    depConclusao->setGeometry(110, 181, 100, 21);
    // The hour starts 6 pixels after the date ends at 210, and one pixel lower because it is 19
    // high against 21.
    medHoraCon = hourEdit(grbAtividade, "medHoraCon", 216, 182);

    // ---- buttons ------------------------------------------------------------------------------
    auto* panBotoes = new TPanel(panFundo, QStringLiteral("panBotoes"));
    panBotoes->setGeometry(1, 285, 778, 32);
    setAlign(panBotoes, TAlign::alTop);
    // The buttons stand 6 pixels apart: this one ends at 116 and the next starts at 122, which
    // ends at 212 before the last at 218. aplicaDireitos decides which are visible and enabled.
    sbtNova = button(panBotoes, "sbtNova", "Nova atividade", "Incluir uma atividade na mesma tarefa", 6, 4, 110);
    sbtSalvar = button(panBotoes, "sbtSalvar", "Salvar", "Gravar as alterações (Ctrl+S)", 122, 4);
    sbtDesfazer = button(panBotoes, "sbtDesfazer", "Desfazer", "Voltar ao que foi lido", 218, 4);
    sbtNova->OnClick.connect(this, &TfrmAtividade::sbtNovaClick);
    sbtSalvar->OnClick.connect(this, &TfrmAtividade::sbtSalvarClick);
    sbtDesfazer->OnClick.connect(this, &TfrmAtividade::sbtDesfazerClick);

    // ---- the task's activities and the history ------------------------------------------------
    pgcTarefa = new QTabWidget(panFundo);
    pgcTarefa->setObjectName(QStringLiteral("pgcTarefa"));
    pgcTarefa->setGeometry(1, 317, 778, 200);
    setAlign(pgcTarefa, TAlign::alClient);
    // The pages are created without a parent; addTab below hands them to the tab widget, which
    // then owns them.
    tshAtividades = new QWidget;
    tshAtividades->setObjectName(QStringLiteral("tshAtividades"));
    tshHistorico = new QWidget;
    tshHistorico->setObjectName(QStringLiteral("tshHistorico"));
    pgcTarefa->addTab(tshAtividades, QStringLiteral("Atividades da tarefa"));
    pgcTarefa->addTab(tshHistorico, QStringLiteral("Histórico"));
    dsgAtividades = grid(tshAtividades, "dsgAtividades", dtsAtividades, taskActivitiesLayout());
    // Only the list of activities reacts to a double-click, by opening the row's activity; the
    // history is just for reading.
    dsgAtividades->OnDblClick.connect(this, &TfrmAtividade::dsgAtividadesDblClick);
    dsgHistorico = grid(tshHistorico, "dsgHistorico", dtsHistorico, historyLayout());
}

}  // namespace vor
