// Form description of the agenda screen: components, positions, captions and bindings.
#include "Cli_Vor00222.h"

#include "framework/Components.h"
#include "framework/Guard.h"
#include "occupancy/RecordLayouts.h"
#include "wire/MethodTable.h"

#include <QLabel>

namespace vor {

using namespace fw;

namespace {

// The label takes the size of its caption at once through adjustSize, so a caller that passes an
// empty caption has to size the label itself, as buildForm does for lblAviso.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->adjustSize();
    return l;
}

// Top 9 and height 21 are fixed here, which puts the buttons on the same line as cbxOperador;
// callers choose only the left edge and the width.
TButtonFlat* button(QWidget* parent, const char* name, const QString& text, const QString& hint, int left, int width) {
    auto* b = new TButtonFlat(parent, QLatin1String(name));
    b->setGeometry(left, 9, width, 21);
    b->setText(text);
    b->setHint(hint);
    return b;
}

}  // namespace

// The order matters: a parent has to exist before its children, and cdsHoraServidor before
// setServerClock receives it. Handlers connected through a lambda run inside runGuarded, while the
// OnExit and OnClick connections name the member function directly.
void TfrmAgenda::buildForm() {
    setObjectName(QStringLiteral("frmAgenda"));
    setCaption(QStringLiteral("Agenda do Operador"));
    setDesignSize(900, 640);
    setScreenCode(QStringLiteral("Vor00222"));

    // ---- server connection and record sets --------------------------------------------------
    netAgenda = new TNetConnection(this, QStringLiteral("netAgenda"));
    netAgenda->ServerName = QStringLiteral("VOR00220.rdmPlanilhaOcup");
    netAgenda->Host = QStringLiteral("127.0.0.1");
    bindServer(netAgenda, wire::methodTable());
    cdsHoraServidor = screens::newRecordSet(this, QStringLiteral("cdsHoraServidor"), screens::layoutHoraServidor());
    setServerClock(cdsHoraServidor);
    cdsResp = screens::newRecordSet(this, QStringLiteral("cdsResp"), screens::layoutResp());
    cdsAtividade = screens::newRecordSet(this, QStringLiteral("cdsAtividade"), layoutAtividade());
    cdsDiasAtividade = screens::newRecordSet(this, QStringLiteral("cdsDiasAtividade"), layoutDiasAtividade());

    // ---- menu row ---------------------------------------------------------------------------
    sbtImprimir->hide();
    sbtAjuda->move(181, 4);
    sbtFechar->move(217, 4);
    // Ctrl+Z is the base form's cancel; on this screen what it cancels is the last change saved.
    mnuDesfazer = mnuCancelar;
    // mnuDesfazer and mnuCancelar are now the same action, so this text shows under either name,
    // and the connect below adds a slot to those the action already has instead of replacing them.
    mnuDesfazer->setText(QStringLiteral("&Desfazer"));
    connect(mnuDesfazer, &QAction::triggered, this, [this] { runGuarded([this] { mnuDesfazerClick(); }); });

    hideStandardGrid();

    auto* panFundo = new TPanel(scbFolhaDados, QStringLiteral("panFundo"));
    panFundo->setGeometry(0, 0, 880, 560);
    setAlign(panFundo, TAlign::alClient);

    // ---- who and when -----------------------------------------------------------------------
    panTopo = new TPanel(panFundo, QStringLiteral("panTopo"));
    panTopo->setGeometry(1, 1, 878, 40);
    setAlign(panTopo, TAlign::alTop);
    label(panTopo, "lblOperador", QStringLiteral("Operador"), 6, 12);
    cbxOperador = new QComboBox(panTopo);
    cbxOperador->setObjectName(QStringLiteral("cbxOperador"));
    cbxOperador->setGeometry(62, 9, 220, 21);
    // Qt emits currentIndexChanged for changes made by code too, so filling or clearing the box
    // also ends up in cbxOperadorChange, with index -1 when nothing is selected.
    connect(cbxOperador, &QComboBox::currentIndexChanged, this,
            [this](int index) { runGuarded([&] { cbxOperadorChange(index); }); });

    label(panTopo, "lblData", QStringLiteral("Data"), 294, 12);
    depData = new TDateEditPlus(panTopo, QStringLiteral("depData"));
    depData->setGeometry(324, 9, 100, 19);
    depData->setColor(clInfoBk);
    depData->setValidDateColor(clBlue);
    depData->setSaveTime(false);
    // The names run from Sunday, the same start of the week that the hint of sbtSemana gives.
    depData->setNomeSemana({QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                            QStringLiteral("Quarta"), QStringLiteral("Quinta"), QStringLiteral("Sexta"),
                            QStringLiteral("Sábado")});
    // Leaving the field and pressing Enter both lead to depDataExit, so Enter followed by leaving
    // the field runs it twice for one date; the handler must bear that.
    depData->OnExit.connect(this, &TfrmAgenda::depDataExit);
    connect(depData->lineEdit(), &QLineEdit::returnPressed, this, [this] { runGuarded([&] { depDataExit(depData); }); });

    // Positions are worked out by hand with a gap of 2 inside a group: 432 + 26 ends at 458 and
    // the next button starts at 460. Widening one button means moving those to its right.
    sbtAnterior = button(panTopo, "sbtAnterior", QStringLiteral("◀"), QStringLiteral("Anterior"), 432, 26);
    sbtHoje = button(panTopo, "sbtHoje", QStringLiteral("Hoje"), QStringLiteral("Hoje"), 460, 44);
    sbtProximo = button(panTopo, "sbtProximo", QStringLiteral("▶"), QStringLiteral("Próximo"), 506, 26);
    sbtDia = button(panTopo, "sbtDia", QStringLiteral("Dia"), QStringLiteral("Um dia"), 548, 50);
    sbtSemana = button(panTopo, "sbtSemana", QStringLiteral("Semana"), QStringLiteral("A semana, de domingo a sábado"),
                       600, 60);
    sbtDia->setCheckable(true);
    sbtSemana->setCheckable(true);
    // The day view is the starting state. It is set before OnClick is connected, so building the
    // form does not run sbtDiaClick.
    sbtDia->setChecked(true);
    sbtAnterior->OnClick.connect(this, &TfrmAgenda::sbtAnteriorClick);
    sbtProximo->OnClick.connect(this, &TfrmAgenda::sbtProximoClick);
    sbtHoje->OnClick.connect(this, &TfrmAgenda::sbtHojeClick);
    sbtDia->OnClick.connect(this, &TfrmAgenda::sbtDiaClick);
    sbtSemana->OnClick.connect(this, &TfrmAgenda::sbtSemanaClick);
    // This label and lblAviso share the position 676, 12 and both start hidden; showing the two at
    // once would draw one over the other.
    lblSomenteLeitura = label(panTopo, "lblSomenteLeitura", QStringLiteral("Somente leitura"), 676, 12);
    lblSomenteLeitura->hide();
    lblAviso = label(panTopo, "lblAviso", QString(), 676, 12);
    // The empty caption gave adjustSize no text to measure, so the width is fixed here and the
    // height is one line of the font plus 2.
    lblAviso->resize(460, lblAviso->fontMetrics().height() + 2);
    lblAviso->setStyleSheet(QStringLiteral("color: #a01010"));
    lblAviso->hide();

    // ---- the agenda -------------------------------------------------------------------------
    agdAgenda = new agenda::AgendaView(panFundo);
    agdAgenda->setObjectName(QStringLiteral("agdAgenda"));
    setAlign(agdAgenda, TAlign::alClient);
    // The inner lambda holds index, from and to by reference, which is valid only while this slot
    // runs, so runGuarded must not put the call off. Passing this as context makes Qt drop the
    // connection when the form is destroyed.
    connect(agdAgenda, &agenda::AgendaView::activityChanged, this, [this](int index, TDateTime from, TDateTime to) {
        runGuarded([&] { agdAgendaChanged(index, from, to); });
    });
    connect(agdAgenda, &agenda::AgendaView::dragStarted, this,
            [this](int index) { runGuarded([&] { agdAgendaDragStarted(index); }); });
    connect(agdAgenda, &agenda::AgendaView::openRequested, this,
            [this](int index) { runGuarded([&] { agdAgendaOpen(index); }); });
}

}  // namespace vor
