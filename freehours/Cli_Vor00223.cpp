#include "Cli_Vor00223.h"


#include "framework/Host.h"
#include "framework/RemoteCall.h"
#include "framework/Services.h"
#include "wire/CodeList.h"
#include "wire/FreeHoursMethods.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <cassert>
#include <cmath>

extern "C" {
vor::TfrmHorasLivres* frmHorasLivres = nullptr;
bool boHorasLivresCriado = false;

void CriaHorasLivres() {
    vor::fw::host().setScreenCursor(vor::fw::crHourGlass);
    if (!boHorasLivresCriado) {
        vor::fw::Application::CreateForm(frmHorasLivres);
        boHorasLivresCriado = true;
    }
    frmHorasLivres->Show();
    vor::fw::host().setScreenCursor(vor::fw::crDefault);
}
}

namespace vor {

using namespace fw;

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

// A call on the screen's server object, the free-hours method table giving the values' kinds.
wire::Packet callMethod(TNetConnection& net, const char* method, std::initializer_list<wire::Value> values) {
    return fw::callMethod(net, wire::freehours::methodTable(), method, values);
}
constexpr int kConnecting = aviConnecting;
constexpr int kFetching = aviFetching;

// The rows of packet whose operator code is empty (common) or not, with the same fields.
wire::Packet rowsOf(const wire::Packet& packet, bool common) {
    wire::Packet out(packet.fields());
    const int code = packet.fieldIndex("CDOPERADOR");
    if (code < 0) return packet;  // the load refuses it, naming the missing field
    for (std::size_t row = 0; row < packet.rowCount(); ++row) {
        if (packet.text(row, static_cast<std::size_t>(code)).empty() != common) continue;
        for (std::size_t col = 0; col < packet.columnCount(); ++col) {
            if (packet.isNull(row, col))
                out.appendNull();
            else if (packet.fields()[col].kind == wire::FieldKind::String)
                out.appendText(packet.text(row, col));
            else
                out.appendNumber(packet.number(row, col));
        }
        out.endRow();
    }
    return out;
}

// What a selection label shows: "Todos", or the codes picked.
QString selectionText(const QString& selection) {
    if (selection == QLatin1String("T")) return QStringLiteral("Todos");
    const auto codes = wire::parseCodeList(utf8(selection));
    if (!codes || codes->empty()) return QStringLiteral("nenhum");
    QStringList out;
    for (const std::string& c : *codes) out << QString::fromStdString(c).trimmed();
    return out.join(QStringLiteral(", "));
}

}  // namespace

void Cli_Vor00223_Initialize() { boHorasLivresCriado = false; }
void Cli_Vor00223_Finalize() {}

TfrmHorasLivres::TfrmHorasLivres(QWidget* parent) : TfrmPadraoGrid(parent) {
    buildForm();
    m_period = std::make_unique<TPeriodFields>(depInicio, medHoraIni, depFinal, medHoraFin, msgPadrao);
}

// ---- start-up ---------------------------------------------------------------------------------

void TfrmHorasLivres::FormCreate(QObject*) {
    underBusyIndicator(kConnecting, [this] { netHorasLivres->Open(); });
    cdsHoraServidor->loadPacket(callMethod(*netHorasLivres, "GetHoraServidor", {}));
    // The server's day, truncated: a time late in the evening never rounds into the next day.
    const TDateTime serverDay = std::trunc(cdsHoraServidor->FieldByName(QStringLiteral("SYSDATE")).AsDateTime());
    depInicio->setDate(serverDay);
    medHoraIni->setText(QStringLiteral("08:00"));
    depFinal->setDate(serverDay + 30);
    medHoraFin->setText(QStringLiteral("18:00"));
    m_firstActivation = true;
}

void TfrmHorasLivres::FormActivate(QObject*) {
    Repaint();
    if (!m_firstActivation) return;
    underBusyIndicator(kFetching, [this] {
        cdsResp->loadPacket(callMethod(*netHorasLivres, "GetResp", {utf8(FiliProc())}));
    });
    BuscaHorasLivres();
    m_firstActivation = false;
}

void TfrmHorasLivres::netHorasLivresBeforeConnect(QObject*) {
    netHorasLivres->Host = WebURL();
    netHorasLivres->Port = WebPort();
}

// ---- criteria ---------------------------------------------------------------------------------

void TfrmHorasLivres::depInicioExit(QObject*) { m_period->startDateExit(); }
void TfrmHorasLivres::depFinalExit(QObject*) { m_period->endDateExit(); }
void TfrmHorasLivres::medHoraIniExit(QObject*) { m_period->startHourExit(); }
void TfrmHorasLivres::medHoraFinExit(QObject*) { m_period->endHourExit(); }

namespace {
HourText rewriteHour(TMaskEdit* field) {
    const HourText hour = readHour(field->Text());
    field->setText(hour.text());
    return hour;
}
}  // namespace

void TfrmHorasLivres::medTrabIniExit(QObject*) {
    if (!rewriteHour(medTrabIni).valid()) m_period->reportOn(medTrabIni, QStringLiteral("HR_TRAB_INVALIDA"));
}

void TfrmHorasLivres::medTrabFinExit(QObject*) {
    if (!rewriteHour(medTrabFin).valid()) m_period->reportOn(medTrabFin, QStringLiteral("HR_TRAB_INVALIDA"));
}

void TfrmHorasLivres::VerificaCriterios() {
    m_period->check();
    if (!rewriteHour(medTrabIni).valid()) m_period->reportOn(medTrabIni, QStringLiteral("HR_TRAB_INVALIDA"));
    if (!rewriteHour(medTrabFin).valid()) m_period->reportOn(medTrabFin, QStringLiteral("HR_TRAB_INVALIDA"));
    if (daysArgument().isEmpty()) m_period->reportOn(chkDias[1], QStringLiteral("DIAS_VAZIO"));
    if (rbtLista->Checked() && selectionText(m_operators) == QLatin1String("nenhum"))
        m_period->reportOn(btpOperadores, QStringLiteral("OPER_VAZIO"));
}

QString TfrmHorasLivres::operatorSelection() const {
    return rbtLista->Checked() ? m_operators : QStringLiteral("T");
}

QString TfrmHorasLivres::daysArgument() const {
    QString days;
    for (std::size_t i = 0; i < chkDias.size(); ++i)
        if (chkDias[i]->isChecked()) days += QChar(u'1' + static_cast<char16_t>(i));
    return days;
}

void TfrmHorasLivres::BuscaHorasLivres() {
    VerificaCriterios();
    underBusyIndicator(kFetching, [this] {
        const double workFrom = readHour(medTrabIni->Text()).minutes() / 1440.0;
        const double workTo = readHour(medTrabFin->Text()).minutes() / 1440.0;
        const wire::Packet packet = callMethod(
            *netHorasLivres, "GetHorasLivres",
            {utf8(FiliProc()), utf8(operatorSelection()), utf8(m_jobTitles), utf8(m_teams), utf8(m_departments),
             m_period->startDateTime(), m_period->endDateTime(), workFrom, workTo, utf8(daysArgument()),
             static_cast<double>(speMinimo->value())});
        // Both lists come from the same fields: a packet that one refuses the other refuses
        // too, before either has changed.
        cdsLivres->loadPacket(rowsOf(packet, false));
        cdsComuns->loadPacket(rowsOf(packet, true));
    });
}

void TfrmHorasLivres::sbtAtualizarClick(QObject*) { BuscaHorasLivres(); }

void TfrmHorasLivres::rbtTodosClick(QObject*) { lblOperadores->setText(QStringLiteral("Todos")); }

void TfrmHorasLivres::rbtListaClick(QObject*) { lblOperadores->setText(selectionText(m_operators)); }

void TfrmHorasLivres::btpOperadoresClick(QObject*) {
    QString selection = m_operators;
    if (!PesquisaLista(*dtsResp, QStringLiteral("CDOPERADOR"),
                       QStringLiteral("Operadores|Nenhum operador responsável neste estabelecimento"), false, selection))
        return;
    m_operators = selection;
    if (rbtLista->Checked())
        rbtListaClick(rbtLista);
    else
        rbtLista->setChecked(true);
}

void TfrmHorasLivres::pickCodes(TADOIBQuery* query, TDataSource* source, const QString& keyField,
                                const QString& caption, QString& selection, QLabel* label) {
    if (!query->Active()) query->Open();
    QString picked = selection == QLatin1String("T") ? QString() : selection;
    if (!PesquisaLista(*source, keyField, caption, false, picked)) return;
    const auto codes = wire::parseCodeList(utf8(picked));
    selection = !codes || codes->empty() ? QStringLiteral("T") : picked;
    label->setText(selectionText(selection));
}

void TfrmHorasLivres::btpDepartamentoClick(QObject*) {
    pickCodes(qryDepartamento, dtsDepartamento, QStringLiteral("CDDEPTO"),
              QStringLiteral("Departamentos|Nenhum departamento cadastrado"), m_departments, lblDepartamento);
}

void TfrmHorasLivres::btpEquipeClick(QObject*) {
    pickCodes(qryEquipe, dtsEquipe, QStringLiteral("CDEQUIPETRAB"), QStringLiteral("Equipes|Nenhuma equipe cadastrada"),
              m_teams, lblEquipe);
}

void TfrmHorasLivres::btpCargoClick(QObject*) {
    pickCodes(qryCargo, dtsCargo, QStringLiteral("CDCARGO"), QStringLiteral("Cargos|Nenhum cargo cadastrado"),
              m_jobTitles, lblCargo);
}

// ---- launching the day screen -----------------------------------------------------------------

void TfrmHorasLivres::launchDayScreen(const TClientDataSet& records, bool common) {
    if (!records.Active() || records.IsEmpty()) return;
    // A stretch common to all belongs to no one operator: the day screen gets no code for it.
    const QString operatorCode =
        common ? QString() : records.FieldByName(QStringLiteral("CDOPERADOR")).AsString().trimmed();
    int year = 0, month = 0, day = 0;
    DecodeDate(records.FieldByName(QStringLiteral("DTINILIVRE")).AsDateTime(), year, month, day);
    LoadBPL(QStringLiteral("Vor00222"), {operatorCode, QDate(year, month, day)});
}

void TfrmHorasLivres::dsgLivresDblClick(QObject*) { launchDayScreen(*cdsLivres, false); }
void TfrmHorasLivres::dsgComunsDblClick(QObject*) { launchDayScreen(*cdsComuns, true); }

// ---- screenshots ------------------------------------------------------------------------------

QList<std::pair<QString, std::function<void()>>> TfrmHorasLivres::screenViews() {
    return {{QStringLiteral("VOR00223"), [this] {
                 if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showMaximized();
             }}};
}

}  // namespace vor
