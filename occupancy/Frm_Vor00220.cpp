// Form description of the occupancy screen: components, positions, captions and bindings.
#include "Cli_Vor00220.h"
#include "Glyphs.h"
#include "framework/Guard.h"
#include "RecordLayouts.h"
#include "wire/MethodTable.h"

#include <QLabel>
#include <QScrollArea>

namespace vor {

using namespace fw;

namespace {

// The screen's fonts: MS Sans Serif of height -11, that is 11-pixel characters. The family is
// left to the platform's sans serif, which stands in for it on this system.
QFont screenFont(const QWidget* like, bool bold = false) {
    // Copying the widget's font keeps its family and other traits; only the size and weight
    // change. A pixel size replaces any point size, so the text keeps its height whatever the
    // display's resolution.
    QFont f = like->font();
    f.setPixelSize(11);
    f.setBold(bold);
    return f;
}

// Makes a label that serves as a holder for a picture and is not shown itself. Only the left edge
// varies; the parent owns the label, so the form's pointer to it must not be deleted.
QLabel* hiddenImage(QWidget* parent, const char* name, int left, const QPixmap& picture) {
    auto* image = new QLabel(parent);
    image->setObjectName(QLatin1String(name));
    image->setGeometry(left, 6, 17, 19);
    image->setPixmap(picture);
    image->hide();
    return image;
}

// Lets the call sites pass plain literals. The name is read as Latin-1, which suits the ASCII
// component names used here; accented captions need a UTF-8 conversion instead.
TClientDataSet* recordSet(QObject* owner, const char* name, const std::vector<FieldDef>& layout) {
    return screens::newRecordSet(owner, QLatin1String(name), layout);
}

// Gives the month calendar and the twelve year calendars the same settings. All of them read
// DTINPATIVTAR through the source passed in, so one fetch into cdsAtiviGeral serves all thirteen.
void setupCalendar(TDBCalendar* calendar, TDataSource* source, int month, int day, bool showCurrentDay) {
    calendar->setStartOfWeek(0);
    calendar->setUseCurrentDate(false);
    calendar->setDataSource(source);
    calendar->setDataField(QStringLiteral("DTINPATIVTAR"));
    calendar->setHollidayColor(0x25E02F);
    calendar->setDisplayFormat(TDisplayFormat::dfDDD);
    calendar->setShowCurrentDay(showCurrentDay);
    // The year is fixed, so month and day must form a real date in 2003: setupCalendar(..., 7, 17,
    // false) starts at 17 July 2003. It is only a starting value for the form.
    calendar->setDate(EncodeDate(2003, month, day));
}

}  // namespace

// The order is a dependency chain. The data sources must exist before the grids, calendars and
// navigator bind to them, and buildInheritedPage must have made panFundo before the period entry,
// the responsible grid and the pages take it as parent. Moving a step up would hand a null pointer
// to a later constructor or binding.
void TfrmPlanilhaOcup::buildForm() {
    setObjectName(QStringLiteral("frmPlanilhaOcup"));
    setCaption(QStringLiteral("Planilha de Ocupação"));
    setDesignSize(680, 565);
    move(194, 187);
    setScreenCode(QStringLiteral("VOR00220"));

    buildRecordSets();
    buildMenuRow();
    buildInheritedPage();
    buildPeriodEntry();
    buildResponsibleGrid();
    buildPages();
    buildBottomBar();
    buildMenu();
    buildMessages();
}

// ---- server connection and record sets ----------------------------------------------------------
void TfrmPlanilhaOcup::buildRecordSets() {
    netPlanilhaOcup = new TNetConnection(this, QStringLiteral("netPlanilhaOcup"));
    netPlanilhaOcup->ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
    // A local starting value; netPlanilhaOcupBeforeConnect, hooked up below, deals with the host's
    // address when the link is about to open.
    netPlanilhaOcup->Host = QStringLiteral("127.0.0.1");
    netPlanilhaOcup->ThrowException = false;
    bindServer(netPlanilhaOcup, wire::methodTable());
    netPlanilhaOcup->BeforeConnect.connect(this, &TfrmPlanilhaOcup::netPlanilhaOcupBeforeConnect);

    // The first two layouts are common to several screens and come from the screens namespace; the
    // other three belong to this unit's RecordLayouts.h. A field name used in a column or a
    // calendar has to exist in the matching layout.
    cdsHoraServidor = recordSet(this, "cdsHoraServidor", screens::layoutHoraServidor());
    cdsResp = recordSet(this, "cdsResp", screens::layoutResp());
    cdsAtividade = recordSet(this, "cdsAtividade", layoutAtividade());
    cdsDiasAtividade = recordSet(this, "cdsDiasAtividade", layoutDiasAtividade());
    cdsAtiviGeral = recordSet(this, "cdsAtiviGeral", layoutAtiviGeral());
    // The shared base does the creation and activation steps, so it is handed this screen's clock
    // record set and first-activation flag. The flag is the package's exported boPrimVez and not a
    // member of the form; while it stays true, the next activation tries the load again.
    setServerClock(cdsHoraServidor);
    setFirstActivationFlag(boPrimVez);
    // Controls bind to these sources and not to the record sets directly. Mind the plural in
    // dtsAtividades, which serves cdsAtividade.
    dtsHoraServidor = new TDataSource(this, cdsHoraServidor, QStringLiteral("dtsHoraServidor"));
    dtsResp = new TDataSource(this, cdsResp, QStringLiteral("dtsResp"));
    dtsAtividades = new TDataSource(this, cdsAtividade, QStringLiteral("dtsAtividades"));
    dtsDiasAtividade = new TDataSource(this, cdsDiasAtividade, QStringLiteral("dtsDiasAtividade"));
    dtsAtiviGeral = new TDataSource(this, cdsAtiviGeral, QStringLiteral("dtsAtiviGeral"));
    // Only the responsible list has handlers here, because it drives the rest: opening it or
    // moving in it leads to the fetches that fill the day, week and calendar views. Both are
    // connected while the form is being built, ahead of the load at the first activation.
    cdsResp->AfterOpen.connect(this, &TfrmPlanilhaOcup::cdsRespAfterOpen);
    cdsResp->AfterScroll.connect(this, &TfrmPlanilhaOcup::cdsRespAfterScroll);
}

// ---- menu row -----------------------------------------------------------------------------------
void TfrmPlanilhaOcup::buildMenuRow() {
    // The pictures placed below reach x = 658 (641 + 17), so the inherited menu panel is set to
    // 672 pixels to contain them.
    panMenu->resize(672, panMenu->height());
    sbtHoraLivre = new TButtonFlat(panMenu, QStringLiteral("sbtHoraLivre"));
    sbtHoraLivre->setGeometry(181, 4, 21, 21);
    sbtHoraLivre->setHint(QStringLiteral("Horários livres"));
    sbtHoraLivre->setGlyph(glyphs::clockFace());
    sbtHoraLivre->OnClick.connect(this, &TfrmPlanilhaOcup::sbtHoraLivreClick);
    sbtFiltro = new TButtonFlat(panMenu, QStringLiteral("sbtFiltro"));
    sbtFiltro->setGeometry(219, 4, 21, 21);
    sbtFiltro->setHint(QStringLiteral("Filtrar"));
    sbtFiltro->setGlyph(glyphs::funnelStrip(), 2);
    sbtFiltro->OnClick.connect(this, &TfrmPlanilhaOcup::sbtFiltroClick);
    // The print, help and close buttons are inherited and are only moved to make room for the two
    // new ones. Of the three, only print gets a handler from this screen.
    sbtImprimir->move(261, 4);
    sbtImprimir->OnClick.connect(this, &TfrmPlanilhaOcup::sbtImprimirClick);
    sbtAjuda->move(297, 4);
    sbtFechar->move(333, 4);

    imgCheck = hiddenImage(panMenu, "imgCheck", 529, glyphs::checkBox(true));
    imgUnCheck = hiddenImage(panMenu, "imgUnCheck", 548, glyphs::checkBox(false));
    // The picture for each situation is chosen here and again in buildBottomBar's image list:
    // green for in progress, yellow for pending, red for paralysed, the sheet for concluded.
    // Change both places together, or the toggles will no longer match these pictures.
    imgAndamento = hiddenImage(panMenu, "imgAndamento", 569, glyphs::signalLamp(glyphs::greenLight()));
    imgPendente = hiddenImage(panMenu, "imgPendente", 593, glyphs::signalLamp(glyphs::yellowLight()));
    imgParalisada = hiddenImage(panMenu, "imgParalisada", 617, glyphs::signalLamp(glyphs::redLight()));
    imgConcluida = hiddenImage(panMenu, "imgConcluida", 641, glyphs::concludedSheet());
}

// ---- the inherited page, with the base grid out of the way --------------------------------------
void TfrmPlanilhaOcup::buildInheritedPage() {
    // The base's own grid gives way to dsgPadrao, which buildResponsibleGrid makes later on a
    // panel of its own.
    hideStandardGrid();

    // Parent of everything on the page. Its one-pixel frame explains the children's offsets:
    // panTopo starts at 1 and is 656 wide, which leaves one pixel on each side of 658.
    panFundo = new TPanel(scbFolhaDados, QStringLiteral("panFundo"));
    panFundo->setGeometry(0, 0, 658, 449);
    panFundo->setFrameShape(QFrame::Box);  // flat: a plain one-pixel line, no 3-D bevel
    panFundo->setFrameShadow(QFrame::Plain);
    panFundo->setLineWidth(1);
    setAlign(panFundo, TAlign::alClient);
}

// ---- period entry -------------------------------------------------------------------------------
void TfrmPlanilhaOcup::buildPeriodEntry() {
    panTopo = new TPanel(panFundo, QStringLiteral("panTopo"));
    panTopo->setGeometry(1, 1, 656, 41);
    setAlign(panTopo, TAlign::alTop);
    panTopo->OnEnter.connect(this, &TfrmPlanilhaOcup::panTopoEnter);
    panTopo->OnExit.connect(this, &TfrmPlanilhaOcup::panTopoExit);

    // The shared panel creates the labels and entry fields. The form's members only point at them,
    // so the screen's handlers can use their own names while the panel's checks work on the same
    // fields.
    const screens::PeriodPanel& period =
        buildPeriodPanel(panTopo, {screens::PeriodPanelLook::Rows::One, glyphs::calendarLeaf()});
    lblde = period.startLabel();
    depInicio = period.startDate();
    medHoraIni = period.startHour();
    lblAte = period.endLabel();
    depFinal = period.endDate();
    medHoraFin = period.endHour();
    // The screen's own named exit handlers, which run the panel's checks.
    depInicio->OnExit.connect(this, &TfrmPlanilhaOcup::depInicioExit);
    depFinal->OnExit.connect(this, &TfrmPlanilhaOcup::depFinalExit);
    medHoraIni->OnExit.connect(this, &TfrmPlanilhaOcup::medHoraIniExit);
    medHoraFin->OnExit.connect(this, &TfrmPlanilhaOcup::medHoraFinExit);
}

// ---- responsible grid, splitter -----------------------------------------------------------------
void TfrmPlanilhaOcup::buildResponsibleGrid() {
    // The starting widths join without gaps: Panel3 covers 1 to 278, the splitter 278 to 280, and
    // Panel2 the rest from 280 to 657. Panel3 and the splitter both align left, so the splitter
    // has to keep its place to the right of the panel it resizes.
    Panel3 = new TPanel(panFundo, QStringLiteral("Panel3"));
    Panel3->setGeometry(1, 42, 277, 406);
    setAlign(Panel3, TAlign::alLeft);
    dsgPadrao = new TDBSortGrid(Panel3, QStringLiteral("dsgPadrao"));
    setAlign(dsgPadrao, TAlign::alClient);
    dsgPadrao->setBorder(false);
    dsgPadrao->setColor(clInfoBk);
    // The options below still contain dgEditing, so this setting is what makes the grid read-only;
    // keepResponsibleGridReadOnly backs it up by taking edit mode off on column enter, column exit
    // and cell click.
    dsgPadrao->setReadOnly(true);
    dsgPadrao->setOptions(dgEditing | dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                          dgCancelOnExit);
    dsgPadrao->setTitleFontColor(clWindowText);
    // An operator's code holds up to 12 characters: room for 12 of the widest letter or digit.
    int widestCharacter = 0;
    // Measures the characters in the grid's current font, since a proportional font has no single
    // width. If the widest were 9 pixels, the code column would be 12 * 9 + 10 = 118 pixels, the
    // 10 being spare room. The width is worked out once, so a font set later would not change it.
    for (const QChar c : QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789."))
        widestCharacter = std::max(widestCharacter, dsgPadrao->fontMetrics().horizontalAdvance(c));
    dsgPadrao->addColumn(QStringLiteral("CDOPERADOR"), QStringLiteral("Código"), 12 * widestCharacter + 10);
    dsgPadrao->addColumn(QStringLiteral("NMOPERADOR"), QStringLiteral("Nome"));
    dsgPadrao->setDataSource(dtsResp);
    dsgPadrao->OnCellClick.connect(this, &TfrmPlanilhaOcup::dsgPadraoCellClick);
    dsgPadrao->OnColEnter.connect(this, &TfrmPlanilhaOcup::dsgPadraoColEnter);
    dsgPadrao->OnColExit.connect(this, &TfrmPlanilhaOcup::dsgPadraoColExit);
    dsgPadrao->OnTitleClick.connect(this, &TfrmPlanilhaOcup::dsgPadraoTitleClick);
    // Mouse events in a scrolling view arrive at its viewport, so the filter goes there and not on
    // the grid. It lets the form note whether a press fell on the current operator's row before
    // the press itself can move the current row; the click handler needs that to tell a retry from
    // a move.
    dsgPadrao->viewport()->installEventFilter(this);

    Splitter1 = new TSplitter(panFundo, QStringLiteral("Splitter1"));
    Splitter1->setGeometry(278, 42, 2, 406);
    setAlign(Splitter1, TAlign::alLeft);
}

// ---- the four pages -----------------------------------------------------------------------------
void TfrmPlanilhaOcup::buildPages() {
    Panel2 = new TPanel(panFundo, QStringLiteral("Panel2"));
    Panel2->setGeometry(280, 42, 377, 406);
    setAlign(Panel2, TAlign::alClient);
    pgcAtividade = new TPageControl(Panel2, QStringLiteral("pgcAtividade"));
    pgcAtividade->setTabPosition(QTabWidget::South);
    setAlign(pgcAtividade, TAlign::alClient);
    // The pages are created in the order their tabs are to appear: day, week, month, year. They
    // must exist before the day page can be made active below.
    buildDayPage();
    buildWeekPage();
    buildMonthPage();
    buildYearPage();
    // The day page is chosen before OnChange is connected, so this first selection cannot run
    // pgcAtividadeChange while the form is half built and no operator is loaded.
    pgcAtividade->setActivePage(tshDia);
    pgcAtividade->OnChange.connect(this, &TfrmPlanilhaOcup::pgcAtividadeChange);
    setPageKeys(pgcAtividade);

    // Over every page, so the week and the calendars say it as the day list does.
    fetchFailure = new TButtonFlat(Panel2, QStringLiteral("fetchFailure"));
    fetchFailure->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fetchFailure->setCursor(Qt::PointingHandCursor);
    fetchFailure->setStyleSheet(QStringLiteral("QToolButton { color: #a00000; background: #fff3d6; border: 1px solid "
                                               "#e0b860; text-align: left; padding: 2px 6px; }"));
    fetchFailure->resize(Panel2->width(), 22);
    // Starts hidden, as nothing has failed yet. When shown, it is aligned to the top of Panel2,
    // the same parent as the page control, and so belongs to no single page.
    fetchFailure->hide();
    setAlign(fetchFailure, TAlign::alTop);
    fetchFailure->OnClick.connect([this](QObject*) { fetchViews(); });
    auto* retry = new QAction(this);
    retry->setObjectName(QStringLiteral("actBuscarDeNovo"));
    retry->setShortcut(QKeySequence(Qt::Key_F5));
    // The key works while the focus is in this form or in one of its children, and leaves F5 alone
    // in other windows.
    retry->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(retry, &QAction::triggered, this, [this] {
        // F5 does nothing unless the failure line is showing, so it is a retry and not a general
        // refresh. fetchViews reports failure by exception, and an exception must not escape from
        // a Qt slot, hence the guard.
        if (fetchFailure->isVisible()) runGuarded([this] { fetchViews(); });
    });
    // Being the action's parent is not enough: Qt matches the shortcut against the widgets the
    // action was added to, so without this call F5 would never trigger.
    addAction(retry);
}

void TfrmPlanilhaOcup::buildDayPage() {
    tshDia = new TTabSheet(pgcAtividade, QStringLiteral("tshDia"));
    tshDia->setCaption(QStringLiteral("Dia"));
    Panel1 = new TPanel(tshDia, QStringLiteral("Panel1"));
    Panel1->setBevelLowered(true);
    setAlign(Panel1, TAlign::alClient);
    ScrollBox1 = new QFrame(Panel1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    setAlign(ScrollBox1, TAlign::alClient);
    dsgAtividade = new TDBSortGrid(ScrollBox1, QStringLiteral("dsgAtividade"));
    setAlign(dsgAtividade, TAlign::alClient);
    dsgAtividade->setBorder(false);
    dsgAtividade->setColor(clInfoBk);
    dsgAtividade->setTitleFont(screenFont(this), clWindowText);
    dsgAtividade->setReadOnly(false);
    dsgAtividade->setOptions(dgEditing | dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                             dgConfirmDelete | dgCancelOnExit);
    dsgAtividade->addColumn(QStringLiteral("IDSITATIVTAR"), QStringLiteral("Sit."), 22);
    dsgAtividade->addColumn(QStringLiteral("NRPLATIVTARE"), QStringLiteral("Atividade"), 76);
    dsgAtividade->addColumn(QStringLiteral("DTINPATIVTAR"), QStringLiteral("Início Prév."));
    dsgAtividade->addColumn(QStringLiteral("DTFIPATIVTAR"), QStringLiteral("Término Prév."));
    dsgAtividade->addColumn(QStringLiteral("CDCLIENTE"), QStringLiteral("Cliente"));
    dsgAtividade->addColumn(QStringLiteral("CDPROSPECT"), QStringLiteral("Prospect"));
    dsgAtividade->addColumn(QStringLiteral("NMMUNICIPIO"), QStringLiteral("Município (Prospect)"));
    dsgAtividade->addColumn(QStringLiteral("NRTAREFA"), QStringLiteral("Tarefa"));
    dsgAtividade->addColumn(QStringLiteral("CDITEMTRAB"), QStringLiteral("Item de Trabalho"), 135);
    dsgAtividade->setDataSource(dtsAtividades);
    dsgAtividade->OnColEnter.connect(this, &TfrmPlanilhaOcup::dsgAtividadeColEnter);
    dsgAtividade->OnDrawColumnCell.connect(this, &TfrmPlanilhaOcup::dsgAtividadeDrawColumnCell);
    // The handler fills and writes every cell itself: the standard text under it would be
    // shaped and drawn for nothing.
    dsgAtividade->setDefaultDrawing(false);
    dsgAtividade->OnDblClick.connect(this, &TfrmPlanilhaOcup::dsgAtividadeDblClick);
    dsgAtividade->viewport()->installEventFilter(this);  // hints for the cells it cuts
}

// Unlike the day list, the week grid is not bound to a record set: ControlaSemana fetches
// cdsDiasAtividade and writes the cells itself, so a change in the data shows only after that
// method runs again.
void TfrmPlanilhaOcup::buildWeekPage() {
    tshSemana = new TTabSheet(pgcAtividade, QStringLiteral("tshSemana"));
    tshSemana->setCaption(QStringLiteral("Semana"));
    stgSemana = new TStringGrid(tshSemana, QStringLiteral("stgSemana"));
    setAlign(stgSemana, TAlign::alClient);
    stgSemana->setColor(clInfoBk);
    stgSemana->setCtl3D(false);
    stgSemana->setFixedCols(1);
    stgSemana->setFixedRows(1);
    // A starting shape only: one fixed column plus seven, and one fixed row plus eleven. GeraGrade
    // sizes the grid again for the period entered, so other code must not rely on 8 and 12.
    stgSemana->setColCount(8);
    stgSemana->setRowCount(12);
    stgSemana->setDefaultColWidth(90);
    stgSemana->setDefaultRowHeight(38);
    // goEditing is left out, so the user can select cells and resize columns but cannot type into
    // the grid.
    stgSemana->setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goColSizing);
}

// Puts a title bar above one calendar that fills the rest of the page. The bar gets no caption
// here, and the year label no text; both depend on the month being shown.
void TfrmPlanilhaOcup::buildMonthPage() {
    tshMes = new TTabSheet(pgcAtividade, QStringLiteral("tshMes"));
    tshMes->setCaption(QStringLiteral("Mês"));
    panMes = new TPanel(tshMes, QStringLiteral("panMes"));
    panMes->setGeometry(0, 0, 367, 20);
    panMes->setBevelLowered(false);
    panMes->setFont(screenFont(this, true));
    panMes->setBold(true, clWindowText);
    setAlign(panMes, TAlign::alTop);
    // The year beside the month's name: a month page of another year looks the same otherwise.
    lblAnoMes = new QLabel(panMes);
    lblAnoMes->setObjectName(QStringLiteral("lblAnoMes"));
    lblAnoMes->setFont(screenFont(this, true));
    lblAnoMes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Once the label is aligned right, its width of 56 is what counts; the left position only
    // places it near that edge to begin with.
    lblAnoMes->setGeometry(panMes->width() - 60, 0, 56, panMes->height());
    setAlign(lblAnoMes, TAlign::alRight);
    dbcMes = new TDBCalendar(tshMes, QStringLiteral("dbcMes"));
    setAlign(dbcMes, TAlign::alClient);
    // This calendar alone passes true for showCurrentDay; the year calendars pass false, so twelve
    // current days are not marked at once.
    setupCalendar(dbcMes, dtsAtiviGeral, 3, 14, true);
    dbcMes->OnDblClick.connect(this, &TfrmPlanilhaOcup::dbcMesDblClick);
}

// Builds a title bar and a scroller holding one panel with twelve pairs of title and calendar. A
// table drives the loop, which also fills the form's named members, so yearCalendars and the
// double-click handlers can use them afterwards.
void TfrmPlanilhaOcup::buildYearPage() {
    tshAno = new TTabSheet(pgcAtividade, QStringLiteral("tshAno"));
    tshAno->setCaption(QStringLiteral("Ano"));
    panTituloAno = new TPanel(tshAno, QStringLiteral("panTituloAno"));
    panTituloAno->setGeometry(0, 0, 367, 20);
    panTituloAno->setBevelLowered(false);
    panTituloAno->setFont(screenFont(this, true));
    panTituloAno->setBold(true, clWindowText);
    setAlign(panTituloAno, TAlign::alTop);
    // The twelve months keep their places; a page narrower than the four columns scrolls to
    // the rest instead of cutting the last column off.
    scbAno = new QScrollArea(tshAno);
    scbAno->setObjectName(QStringLiteral("scbAno"));
    scbAno->setFrameShape(QFrame::NoFrame);
    // With resizing on, the scroller would fit panAno to the page and there would be less reason
    // to scroll; off, the panel keeps the size given below.
    scbAno->setWidgetResizable(false);
    // The calendars take the focus, not their scroller (nor its viewport on its behalf).
    scbAno->setFocusPolicy(Qt::NoFocus);
    scbAno->viewport()->setFocusProxy(nullptr);
    setAlign(scbAno, TAlign::alClient);
    panAno = new TPanel(scbAno, QStringLiteral("panAno"));  // in the page's tab order from the start
    // Four columns and three rows make 557 by 385 pixels. The last title ends at x = 419 + 137 =
    // 556 and the last calendar at y = 281 + 101 = 382, so both fit. Adjust this when the spacing
    // in the loop changes.
    panAno->resize(3 * 140 + 137, 31 + 2 * 125 + 104);
    // The scroll area takes ownership of the panel, and with it the calendars and titles placed on
    // it.
    scbAno->setWidget(panAno);
    // One row of the table. The double pointers are addresses of form members, which the loop
    // fills with the new components; the handler is a member pointer, so each month keeps its own
    // named double-click method.
    struct YearMonth {
        TDBCalendar** calendar;
        TPanel** title;
        const char* calendarName;
        const char* titleName;
        const char* caption;
        int day;
        void (TfrmPlanilhaOcup::*dblClick)(QObject*);
    };
    // The position in the table decides both the month number and the place on the page, so the
    // rows must stay in calendar order. The array holds addresses inside this form and must
    // therefore not become static, or a second form would write into the first.
    const YearMonth months[12] = {
        {&dbcJaneiro, &panJaneiro, "dbcJaneiro", "panJaneiro", "Janeiro", 1, &TfrmPlanilhaOcup::dbcJaneiroDblClick},
        {&dbcFevereiro, &panFevereiro, "dbcFevereiro", "panFevereiro", "Fevereiro", 1,
         &TfrmPlanilhaOcup::dbcFevereiroDblClick},
        {&dbcMarco, &panMarco, "dbcMarco", "panMarco", "Março", 17, &TfrmPlanilhaOcup::dbcMarcoDblClick},
        {&dbcAbril, &panAbril, "dbcAbril", "panAbril", "Abril", 17, &TfrmPlanilhaOcup::dbcAbrilDblClick},
        {&dbcMaio, &panMaio, "dbcMaio", "panMaio", "Maio", 17, &TfrmPlanilhaOcup::dbcMaioDblClick},
        {&dbcJunho, &panJunho, "dbcJunho", "panJunho", "Junho", 17, &TfrmPlanilhaOcup::dbcJunhoDblClick},
        {&dbcJulho, &panJulho, "dbcJulho", "panJulho", "Julho", 17, &TfrmPlanilhaOcup::dbcJulhoDblClick},
        {&dbcAgosto, &panAgosto, "dbcAgosto", "panAgosto", "Agosto", 17, &TfrmPlanilhaOcup::dbcAgostoDblClick},
        {&dbcSetembro, &panSetembro, "dbcSetembro", "panSetembro", "Setembro", 17,
         &TfrmPlanilhaOcup::dbcSetembroDblClick},
        {&dbcOutubro, &panOutubro, "dbcOutubro", "panOutubro", "Outubro", 17, &TfrmPlanilhaOcup::dbcOutubroDblClick},
        {&dbcNovembro, &panNovembro, "dbcNovembro", "panNovembro", "Novembro", 17,
         &TfrmPlanilhaOcup::dbcNovembroDblClick},
        {&dbcDezembro, &panDezembro, "dbcDezembro", "panDezembro", "Dezembro", 17,
         &TfrmPlanilhaOcup::dbcDezembroDblClick},
    };
    for (int i = 0; i < 12; ++i) {
        const YearMonth& m = months[i];
        // Four months to a row, 140 pixels apart, with rows 125 apart. Julho has i = 6: column 2
        // gives left = 280, row 1 gives top = 156. Its title spans y = 138 to 155, one pixel clear
        // of the calendar, which ends at 257, above the next row's title at 263.
        const int left = (i % 4) * 140;
        const int top = 31 + (i / 4) * 125;
        auto* title = new TPanel(panAno, QLatin1String(m.titleName));
        title->setGeometry(left - 1, top - 18, 137, 17);
        title->setColor(clInfoBk);
        title->setFont(screenFont(this, true));
        title->setBold(true, clBlack);
        title->setBevelLowered(true);
        // The captions are UTF-8 because of Março; read as Latin-1, its cedilla would come out as
        // two wrong characters.
        title->setCaption(QString::fromUtf8(m.caption));
        *m.title = title;
        auto* calendar = new TDBCalendar(panAno, QLatin1String(m.calendarName));
        calendar->setGeometry(left, top, 135, i == 0 ? 102 : 101);
        // The table counts from 0 and months from 1, hence i + 1. With the same source as the
        // month page, these calendars need no fetch of their own.
        setupCalendar(calendar, dtsAtiviGeral, i + 1, m.day, false);
        calendar->OnDblClick.connect(this, m.dblClick);
        *m.calendar = calendar;
    }
}

// ---- bottom bar ---------------------------------------------------------------------------------
void TfrmPlanilhaOcup::buildBottomBar() {
    panNavigator->resize(672, 26);
    // The navigator moves the same record set as the responsible grid, so a step here also fires
    // cdsRespAfterScroll and brings up the other operator's views. The name beside it follows the
    // current record through the same source.
    dbnPadrao = new TDBNavigator(panNavigator, QStringLiteral("dbnPadrao"));
    dbnPadrao->setGeometry(0, 0, 100, 25);
    dbnPadrao->setDataSource(dtsResp);
    dbnPadrao->setHints({});
    dbtNome = new TDBText(panNavigator, QStringLiteral("dbtNome"));
    dbtNome->setGeometry(108, 7, 400, 13);
    dbtNome->setDataSource(dtsResp);
    dbtNome->setDataField(QStringLiteral("NMOPERADOR"));

    imlListaImagens = new TImageList(this, QStringLiteral("imlListaImagens"), 16, 16);
    // The order of these calls sets the image numbers: 0 yellow, 1 red, 2 sheet, 3 green. It
    // differs from the order of the buttons, so inserting a picture in the middle would shift the
    // numbers passed to toggle below.
    imlListaImagens->Add(glyphs::oliveMasked(glyphs::signalLamp(glyphs::yellowLight())));
    imlListaImagens->Add(glyphs::oliveMasked(glyphs::signalLamp(glyphs::redLight())));
    imlListaImagens->Add(glyphs::oliveMasked(glyphs::concludedSheet()));
    imlListaImagens->Add(glyphs::oliveMasked(glyphs::signalLamp(glyphs::greenLight())));

    tbtFiltro = new TToolBar(panNavigator, QStringLiteral("tbtFiltro"));
    tbtFiltro->setFrameShape(QFrame::Box);  // edge borders on all four sides, flat
    tbtFiltro->setFrameShadow(QFrame::Plain);
    tbtFiltro->setLineWidth(1);
    tbtFiltro->setAutoFillBackground(false);  // transparent
    tbtFiltro->setImages(imlListaImagens);
    // With the bar at 672 pixels, 552 + 120 puts the tool bar flush against the right end.
    tbtFiltro->setGeometry(552, 0, 120, 26);
    setAlign(tbtFiltro, TAlign::alRight);
    // Makes one situation button. Its state is set before the click handler is connected, so
    // pressing it down here cannot start a fetch. Calls to this and to addSeparator must alternate
    // as below, because buttons and gaps are laid out in order of creation.
    const auto toggle = [this](const char* name, const char* hint, int image, bool down,
                               void (TfrmPlanilhaOcup::*click)(QObject*)) {
        auto* button = new TToolButton(tbtFiltro, QLatin1String(name));
        button->setHint(QString::fromUtf8(hint));
        button->setImageIndex(image);
        button->setDown(down);
        button->OnClick.connect(this, click);
        return button;
    };
    tbtPendente = toggle("tbtPendente", "Pendente", 0, true, &TfrmPlanilhaOcup::tbtPendenteClick);
    tbtFiltro->addSeparator(8, QStringLiteral("ToolButton14"));
    tbtAndamento = toggle("tbtAndamento", "Em Andamento", 3, true, &TfrmPlanilhaOcup::tbtAndamentoClick);
    tbtFiltro->addSeparator(8, QStringLiteral("ToolButton4"));
    tbtParalisada = toggle("tbtParalisada", "Paralisada", 1, true, &TfrmPlanilhaOcup::tbtParalisadaClick);
    tbtFiltro->addSeparator(8, QStringLiteral("ToolButton1"));
    tbtConcluida = toggle("tbtConcluida", "Concluída", 2, false, &TfrmPlanilhaOcup::tbtConcluidaClick);
}

// ---- menu ---------------------------------------------------------------------------------------
void TfrmPlanilhaOcup::buildMenu() {
    // These inherited commands are disabled and not removed, so the menu keeps its shape.
    for (QAction* inherited : {mnuIncluir, mnuAlterar, mnuExcluir, mnuProcurar, mnuVerificar, mnuCancelar, mnuConfirmar})
        inherited->setEnabled(false);
    // A caption of a single dash stands for a separator line; it needs neither key nor action. It
    // is added first so that it lies above the filter item.
    N1 = addMenuItem(QStringLiteral("N1"), QStringLiteral("-"), {}, {});
    // Stored as 16460: the Ctrl flag 0x4000 plus the key code 0x4C.
    mnuFiltro = addMenuItem(QStringLiteral("mnuFiltro"), QStringLiteral("&Filtrar"), QKeySequence(Qt::CTRL | Qt::Key_L),
                            [this] { mnuFiltroClick(); });
}

// ---- message table ------------------------------------------------------------------------------
void TfrmPlanilhaOcup::buildMessages() {
    // Each line is a key, a bar and the text: Excl leads to "Confirma exclusão?". The keys are
    // what calling code looks up, so they have to stay as they are even if a text changes.
    QStringList messages = {
        QStringLiteral("Excl|Confirma exclusão?"), QStringLiteral("PEND|pe"), QStringLiteral("AND|an"),
        QStringLiteral("PARA|pa"),                 QStringLiteral("CONC|Co"),
    };
    messages += periodMessageLines();  // the period checks' texts, as every screen has them
    // The list is handed over in one call after the period texts have been appended, so the checks
    // find their messages in the same table as the screen's own.
    msgPadrao->setMessages(messages);
}

// Index i is month i + 1, the same rule as the table in buildYearPage. The array is a fresh copy
// of the pointers, which are null until that method has run.
std::array<TDBCalendar*, 12> TfrmPlanilhaOcup::yearCalendars() const {
    return {dbcJaneiro, dbcFevereiro, dbcMarco, dbcAbril,   dbcMaio,     dbcJunho,
            dbcJulho,   dbcAgosto,    dbcSetembro, dbcOutubro, dbcNovembro, dbcDezembro};
}

}  // namespace vor
