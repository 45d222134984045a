// Form description of the filter dialog: components, positions, captions, lookups, messages
// and bindings.
#include "Cli_Vor00221.h"

namespace vor {

using namespace fw;

namespace {

// The criteria boxes share a bold font with their radios.
TGroupBox* makeBox(QWidget* parent, const QString& name, const QString& caption, int left, int top) {
    auto* box = new TGroupBox(parent, name);
    box->setCaption(caption);
    // The fixed size sets the callers' offsets. The department box at top 7 ends at 7 + 67 = 74,
    // where the job title box begins; at left 5 it ends at 129, three units before the team box at
    // 132.
    box->setGeometry(left, top, 124, 67);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    box->setFont(font);
    // Bold comes after setFont, which replaces the font as a whole.
    box->setBold(true, clWindowText);
    return box;
}

TRadioButton* makeRadio(TGroupBox* box, const QString& name, const QString& caption, int top, int width) {
    auto* radio = new TRadioButton(box, name);
    radio->setCaption(caption);
    // Callers use rows 16 and 40; with a height of 17 the first radio ends at 33, seven units
    // above the second.
    radio->setGeometry(8, top, width, 17);
    return radio;
}

TBtnPesquisa* makeSearch(TGroupBox* box, const QString& name, TRadioButton* associate, TDataSource* source) {
    auto* button = new TBtnPesquisa(box, name);
    button->setGeometry(96, 35, 21, 21);
    button->setHint(QStringLiteral("Pesquisar"));
    button->setGlyph(TBtnPesquisa::defaultGlyph(), 2);
    button->setAssociate(associate);
    button->setDataSource(source);
    button->setEnabled(false);
    return button;
}

TADOIBQuery* makeQuery(QObject* owner, const QString& name, QStringList sql, QStringList sqlOracle, QStringList sqlIb,
                       std::vector<FieldDef> fields) {
    auto* query = new TADOIBQuery(owner, name);
    query->SQL = std::move(sql);
    query->SQL_ORACLE = std::move(sqlOracle);
    query->SQL_IB = std::move(sqlIb);
    query->Fields = std::move(fields);
    return query;
}

// Codes are declared as text, so one such as 007 keeps its zeros. The size is the caller's to
// match to the column.
FieldDef stringField(const QString& name, int size, const QString& label) {
    FieldDef def;
    def.name = name;
    def.type = FieldType::String;
    def.size = size;
    def.displayLabel = label;
    return def;
}

}  // namespace

// The order of the steps matters. Queries come before the data sources built on them, data sources
// before the search buttons that take them, and all of these before the criteria groups. The click
// handlers are bound last, as they reach through those groups.
void TfrmFiltroPlanilhaOcup::buildForm() {
    setObjectName(QStringLiteral("frmFiltroPlanilhaOcup"));
    setCaption(QStringLiteral("Filtro Planilha de Ocupação"));
    // The two parts below fill this width: 263 for the criteria and 55 for the buttons make 318.
    setDesignSize(318, 146);
    lblCodTela->setText(QStringLiteral("VOR00221"));
    grbFiltroPadrao->setGeometry(0, 0, 263, 146);
    panMenu->setGeometry(263, 0, 55, 146);

    // The lookups: closed until a search button reopens them; departments by code, teams and
    // job titles by name. The variants for the other database kinds are kept as stored.
    const QStringList deptHead = {QStringLiteral("SELECT"), QStringLiteral("  CDDEPTO, NMDEPTO"), QStringLiteral("FROM"),
                                  QStringLiteral("  DEPARTAMENTO"), QStringLiteral("ORDER BY")};
    // deptHead stops at ORDER BY, so each variant has to add the sort column itself or the
    // statement is incomplete. The blank entries after it are mere white space to SQL.
    qryDept = makeQuery(this, QStringLiteral("qryDept"),
                        deptHead + QStringList{QStringLiteral("   CDDEPTO"), QStringLiteral(" "), QStringLiteral(" ")},
                        deptHead + QStringList{QStringLiteral("   CDDEPTO"), QStringLiteral(" ")},
                        deptHead + QStringList{QStringLiteral("  CDDEPTO"), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")},
                        {stringField(QStringLiteral("CDDEPTO"), 3, QStringLiteral("Código")),
                         stringField(QStringLiteral("NMDEPTO"), 30, QStringLiteral("Departamento"))});
    const QStringList equipe = {QStringLiteral("SELECT"), QStringLiteral("  CDEQUIPETRAB, NMEQUIPETRAB"), QStringLiteral("FROM"),
                                QStringLiteral("  EQUIPETRAB"), QStringLiteral("ORDER BY"), QStringLiteral("  NMEQUIPETRAB")};
    // The fields follow the order of the SELECT list, code and then name. The key field given to
    // the criteria group further down must be one of these names.
    qryEquipTrab = makeQuery(this, QStringLiteral("qryEquipTrab"), equipe + QStringList{QStringLiteral(" ")}, equipe, equipe,
                             {stringField(QStringLiteral("CDEQUIPETRAB"), 10, QStringLiteral("Código")),
                              stringField(QStringLiteral("NMEQUIPETRAB"), 50, QStringLiteral("Equipe"))});
    const QStringList cargo = {QStringLiteral("SELECT"), QStringLiteral("  CDCARGO, NMCARGO"), QStringLiteral("FROM"),
                               QStringLiteral("  CARGO"), QStringLiteral("ORDER BY"), QStringLiteral("  NMCARGO")};
    // Unlike deptHead, this list already ends with its sort column, so it can be passed unchanged
    // for two of the variants.
    qryCargo = makeQuery(this, QStringLiteral("qryCargo"), cargo + QStringList{QStringLiteral(" "), QStringLiteral(" ")}, cargo,
                         cargo,
                         {stringField(QStringLiteral("CDCARGO"), 4, QStringLiteral("Código")),
                          stringField(QStringLiteral("NMCARGO"), 30, QStringLiteral("Cargo"))});
    // The data sources sit on the inner Query() object, not on the wrapper. They must exist before
    // makeSearch runs: the members start as nullptr, and the button would be handed that null.
    dtsDept = new TDataSource(this, qryDept->Query(), QStringLiteral("dtsDept"));
    dtsEquipTrab = new TDataSource(this, qryEquipTrab->Query(), QStringLiteral("dtsEquipTrab"));
    dtsCargo = new TDataSource(this, qryCargo->Query(), QStringLiteral("dtsCargo"));

    // Created in tab order: department, job title, team.
    GroupBox1 = makeBox(grbFiltroPadrao, QStringLiteral("GroupBox1"), QStringLiteral("Departamento"), 5, 7);
    rbtTodosDep = makeRadio(GroupBox1, QStringLiteral("rbtTodosDep"), QStringLiteral("Todos"), 16, 81);
    rbtListaDep = makeRadio(GroupBox1, QStringLiteral("rbtListaDep"), QStringLiteral("Lista"), 40, 81);
    btpDep = makeSearch(GroupBox1, QStringLiteral("btpDep"), rbtListaDep, dtsDept);

    grbCargo = makeBox(grbFiltroPadrao, QStringLiteral("grbCargo"), QStringLiteral("Cargo"), 5, 74);
    rbtTodosCargo = makeRadio(grbCargo, QStringLiteral("rbtTodosCargo"), QStringLiteral("Todos"), 16, 113);
    rbtListaCargo = makeRadio(grbCargo, QStringLiteral("rbtListaCargo"), QStringLiteral("Lista"), 40, 113);
    // Created after its "Lista" radio for a reason: that radio spans 8 to 121 and runs beneath the
    // button, which starts at 96. Qt stacks the later sibling on top, so the button stays visible
    // and gets the clicks there. The team box has the same overlap; the department's narrower
    // radio ends at 89.
    btpCargo = makeSearch(grbCargo, QStringLiteral("btpCargo"), rbtListaCargo, dtsCargo);

    grbEquipe = makeBox(grbFiltroPadrao, QStringLiteral("grbEquipe"), QStringLiteral("Equipe"), 132, 7);
    rbtTodosEq = makeRadio(grbEquipe, QStringLiteral("rbtTodosEq"), QStringLiteral("Todos"), 16, 113);
    rbtListaEq = makeRadio(grbEquipe, QStringLiteral("rbtListaEq"), QStringLiteral("Lista"), 40, 113);
    btpEquipe = makeSearch(grbEquipe, QStringLiteral("btpEquipe"), rbtListaEq, dtsEquipTrab);

    const QList<QWidget*> tabOrder = {rbtTodosDep, rbtListaDep, btpDep, rbtTodosCargo, rbtListaCargo,
                                      btpCargo, rbtTodosEq, rbtListaEq, btpEquipe};
    // Starts at 1 because each call links a widget to the one before it: nine widgets give eight
    // links, the last from rbtListaEq to btpEquipe.
    for (qsizetype i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Selected in the description itself, before any handler is bound: the codes start empty
    // and the search buttons disabled without a click having run.
    rbtTodosDep->setChecked(true);
    rbtTodosCargo->setChecked(true);
    rbtTodosEq->setChecked(true);

    // The text before the bar is the key that code asks for: the "_Inf" keys in the Vd_ methods,
    // the "N_" keys in the lookups below. A key renamed here has to be renamed there too.
    msgPadrao->setMessages({
        QStringLiteral("Departamento|Departamento"),
        QStringLiteral("N_Departamento|Não há departamento cadastrado."),
        QStringLiteral("Equipe|Equipe"),
        QStringLiteral("N_Equipe|Não há equipe cadastrada."),
        QStringLiteral("Cargo|Cargo"),
        QStringLiteral("N_Cargo|Não há cargo cadastrado."),
        QStringLiteral("Depart_Inf|Departamento deve ser informado."),
        QStringLiteral("Equipe_Inf|Equipe deve ser informada."),
        QStringLiteral("Cargo_Inf|Cargo deve ser informado."),
    });

    // The texts pass through QLatin1String, so they must be plain ASCII; accented UTF-8 literals
    // would come out garbled. Accented wording goes through the message list, by key.
    const auto lookup = [this](TADOIBQuery* query, TDataSource* source, const char* keyField, const char* title,
                               const char* empty) {
        return screens::CodeLookup{query, source, QLatin1String(keyField), QLatin1String(title), QLatin1String(empty),
                                   msgPadrao};
    };
    m_department = std::make_unique<screens::CriteriaGroup>(
        rbtTodosDep, rbtListaDep, btpDep, stDept, lookup(qryDept, dtsDept, "CDDEPTO", "Departamento", "N_Departamento"));
    m_team = std::make_unique<screens::CriteriaGroup>(
        rbtTodosEq, rbtListaEq, btpEquipe, stEquipe,
        lookup(qryEquipTrab, dtsEquipTrab, "CDEQUIPETRAB", "Equipe", "N_Equipe"));
    m_jobTitle = std::make_unique<screens::CriteriaGroup>(rbtTodosCargo, rbtListaCargo, btpCargo, stCargo,
                                                          lookup(qryCargo, dtsCargo, "CDCARGO", "Cargo", "N_Cargo"));

    // Each criterion handler dereferences its group, so a click bound before the groups exist
    // would go through a null pointer.
    rbtTodosDep->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::rbtTodosDepClick);
    rbtListaDep->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::rbtListaDepClick);
    rbtTodosEq->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::rbtTodosEqClick);
    rbtListaEq->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::rbtListaEqClick);
    rbtTodosCargo->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::rbtTodosCargoClick);
    rbtListaCargo->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::rbtListaCargoClick);
    btpDep->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::btpDepClick);
    btpEquipe->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::btpEquipeClick);
    btpCargo->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::btpCargoClick);
    // Save and load need no binding here. The base constructor ties them to saveOptions and
    // loadOptions, which call this class's overrides.
    sbtConfirma->OnClick.connect(this, &TfrmFiltroPlanilhaOcup::sbtConfirmaClick);
}

}  // namespace vor
