/*
 * Gathers a period, a choice of operators and the working hours, asks the server for the free
 * stretches in one call and shows them in two lists. firstActivation loads the operators and runs
 * BuscaHorasLivres, which checks the criteria before fetchHorasLivres sends them and rowsOf splits
 * the reply between cdsLivres and cdsComuns. Once a fetch has succeeded, m_shown lets activity
 * changes ask m_changeRefresh for a new one, which skips the checks and logs its failure. A double
 * click in either list opens the day screen at that stretch's date.
 */
#include "Cli_Vor00223.h"


#include "framework/Guard.h"
#include "framework/Host.h"
#include "framework/Services.h"
#include "screens/common/ScreenEntry.h"
#include "screens/common/Text.h"
#include "wire/CodeList.h"
#include "wire/FreeHoursMethods.h"

#include <QLabel>
#include <QScrollBar>
#include <algorithm>
#include <QMdiSubWindow>
#include <cassert>
#include <cmath>

extern "C" {
vor::TfrmHorasLivres* frmHorasLivres = nullptr;
bool boHorasLivresCriado = false;

void CriaHorasLivres() { vor::screens::createOnce(frmHorasLivres, boHorasLivresCriado); }
}

namespace vor {

using namespace fw;
using screens::utf8;

namespace {

// The rows of packet whose operator code is empty (common) or not, with the same fields.
wire::Packet rowsOf(const wire::Packet& packet, bool common) {
    wire::Packet out(packet.fields());
    const int code = packet.fieldIndex("CDOPERADOR");
    if (code < 0) return packet;  // the load refuses it, naming the missing field
    for (std::size_t row = 0; row < packet.rowCount(); ++row) {
        // Keeps a row when the emptiness of its code equals common: with common true, a row
        // without a code passes and one with a code is skipped.
        if (packet.text(row, static_cast<std::size_t>(code)).empty() != common) continue;
        for (std::size_t col = 0; col < packet.columnCount(); ++col) {
            // Each cell must append exactly one value, null included; leaving a null out would
            // shift the rest of the row into the wrong fields.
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

// What a selection label shows of codes picked: the codes, or "nenhum".
QString codesText(const QString& selection) {
    // A text that does not parse counts as no codes, so VerificaCriterios can compare with
    // "nenhum" to refuse an unusable list as well as an empty one.
    const auto codes = wire::parseCodeList(utf8(selection));
    if (!codes || codes->empty()) return QStringLiteral("nenhum");
    QStringList out;
    for (const std::string& c : *codes) out << QString::fromStdString(c).trimmed();
    return out.join(QStringLiteral(", "));
}

// A criterion as the server takes it: all while nothing is picked.
QString selectionOf(const QString& codes) { return codes.isEmpty() ? screens::kAllCodes : codes; }

}  // namespace

// Clears only the flag and leaves the pointer as it is, since the create-once rule goes by the
// flag.
void Cli_Vor00223_Initialize() { boHorasLivresCriado = false; }
void Cli_Vor00223_Finalize() {}

TfrmHorasLivres::TfrmHorasLivres(QWidget* parent) : ServerScreen(parent) {
    buildForm();
    // Made before the signal is connected, because activitiesChanged calls it; buildForm runs
    // earlier still, as a refresh reads the controls it creates.
    m_changeRefresh = new fw::ScreenRefresh(this, [this] { refreshShown(); });
    connect(&fw::ActivityChanges::instance(), &fw::ActivityChanges::changed, this, &TfrmHorasLivres::activitiesChanged);
}

// ---- changes made elsewhere -------------------------------------------------------------------

void TfrmHorasLivres::activitiesChanged(const fw::TActivityChange& change) {
    if (!m_shown) return;
    // Every operator of the branch may be among those shown; a period that does not read takes
    // in anything.
    double start = -1e9, end = 1e9;
    try {
        // The start is read first and stays in force when only the end fails to read; a bound not
        // reached keeps its wide default.
        start = periodPanel().checks().startDateTime();
        end = periodPanel().checks().endDateTime();
    } catch (const std::exception&) {
    }
    if (fw::ActivityChanges::concerns(change, FiliProc(), QString(), start, end)) m_changeRefresh->request();
}

void TfrmHorasLivres::refreshShown() {
    try {
        // Goes straight to the fetch, so a refresh the user did not ask for puts no criterion
        // message on a field.
        fetchHorasLivres();
    } catch (const std::exception& e) {
        qWarning("vor: Vor00223: a atualização após uma alteração falhou: %s", e.what());
    }
}

// ---- start-up ---------------------------------------------------------------------------------

void TfrmHorasLivres::firstActivation() {
    // The operator pick list reads cdsResp, so it is filled even when the fetch that follows
    // fails.
    server().fetchInto(*cdsResp, "GetResp", {utf8(FiliProc())});
    BuscaHorasLivres();
}

// ---- criteria ---------------------------------------------------------------------------------

namespace {
// The result is the reading of the text as typed, taken before the field is rewritten, so callers
// judge the user's entry.
HourText rewriteHour(TMaskEdit* field) {
    const HourText hour = readHour(field->Text());
    field->setText(hour.text());
    return hour;
}
}  // namespace

void TfrmHorasLivres::medTrabIniExit(QObject*) {
    if (!rewriteHour(medTrabIni).valid()) periodPanel().checks().reportOn(medTrabIni, QStringLiteral("HR_TRAB_INVALIDA"));
}

void TfrmHorasLivres::medTrabFinExit(QObject*) {
    if (!rewriteHour(medTrabFin).valid()) periodPanel().checks().reportOn(medTrabFin, QStringLiteral("HR_TRAB_INVALIDA"));
}

void TfrmHorasLivres::VerificaCriterios() {
    periodPanel().checks().check();
    if (!rewriteHour(medTrabIni).valid()) periodPanel().checks().reportOn(medTrabIni, QStringLiteral("HR_TRAB_INVALIDA"));
    if (!rewriteHour(medTrabFin).valid()) periodPanel().checks().reportOn(medTrabFin, QStringLiteral("HR_TRAB_INVALIDA"));
    // The seven boxes share one criterion, so an empty choice is reported on the Monday box, index
    // 1.
    if (daysArgument().isEmpty()) periodPanel().checks().reportOn(chkDias[1], QStringLiteral("DIAS_VAZIO"));
    if (rbtLista->Checked() && codesText(m_operators) == QLatin1String("nenhum"))
        periodPanel().checks().reportOn(btpOperadores, QStringLiteral("OPER_VAZIO"));
}

// Unlike the three selections below, an empty operator list is not turned into all;
// VerificaCriterios refuses it while rbtLista is checked.
QString TfrmHorasLivres::operatorSelection() const { return rbtLista->Checked() ? m_operators : screens::kAllCodes; }
QString TfrmHorasLivres::departmentSelection() const { return selectionOf(m_departments); }
QString TfrmHorasLivres::teamSelection() const { return selectionOf(m_teams); }
QString TfrmHorasLivres::jobTitleSelection() const { return selectionOf(m_jobTitles); }

QString TfrmHorasLivres::daysArgument() const {
    QString days;
    // The digit is the box's index plus one, Sunday being 1: Monday to Friday checked, indexes 1
    // to 5, gives "23456". No box checked gives an empty text.
    for (std::size_t i = 0; i < chkDias.size(); ++i)
        if (chkDias[i]->isChecked()) days += QChar(u'1' + static_cast<char16_t>(i));
    return days;
}

void TfrmHorasLivres::BuscaHorasLivres() {
    VerificaCriterios();
    fetchHorasLivres();
}

void TfrmHorasLivres::fetchHorasLivres() {
    underBusyIndicator(aviFetching, [this] {
        // Working hours travel as fractions of a day: 08:00 is 480 minutes, sent as 480 / 1440 =
        // 0.333, and 18:00 is 1080 minutes, sent as 0.75.
        const double workFrom = readHour(medTrabIni->Text()).minutes() / 1440.0;
        const double workTo = readHour(medTrabFin->Text()).minutes() / 1440.0;
        const wire::Packet packet = server().call(
            "GetHorasLivres",
            {utf8(FiliProc()), utf8(operatorSelection()), utf8(jobTitleSelection()), utf8(teamSelection()),
             utf8(departmentSelection()),
             periodPanel().checks().startDateTime(), periodPanel().checks().endDateTime(), workFrom, workTo, utf8(daysArgument()),
             static_cast<double>(speMinimo->value())});
        // Both lists come from the same fields: a packet that one refuses the other refuses
        // too, before either has changed.
        cdsLivres->loadPacket(rowsOf(packet, false));
        cdsComuns->loadPacket(rowsOf(packet, true));
    });
    // Reached only when the call and both loads went through; an exception from them leaves the
    // flag as it was.
    m_shown = true;
}

void TfrmHorasLivres::sbtAtualizarClick(QObject*) { BuscaHorasLivres(); }

void TfrmHorasLivres::rbtTodosClick(QObject*) { lblOperadores->setText(QStringLiteral("Todos")); }

void TfrmHorasLivres::rbtListaClick(QObject*) { lblOperadores->setText(codesText(m_operators)); }

void TfrmHorasLivres::btpOperadoresClick(QObject*) {
    // The pick works on a copy, so a dismissed one leaves m_operators alone. The member is set
    // before the radio button is touched because rbtListaClick builds the label from it.
    QString selection = m_operators;
    if (!m_operatorLookup.pick(selection)) return;
    m_operators = selection;
    // Checking a button that is already checked changes nothing, so in that case the handler is
    // called directly to renew the label.
    if (rbtLista->Checked())
        rbtListaClick(rbtLista);
    else
        rbtLista->setChecked(true);
}

void TfrmHorasLivres::pickCodes(const screens::CodeLookup& lookup, QString& codes, QLabel* label) {
    QString picked = codes;
    if (!lookup.pick(picked)) return;
    const auto parsed = wire::parseCodeList(utf8(picked));
    codes = !parsed || parsed->empty() ? QString() : picked;
    label->setText(codes.isEmpty() ? QStringLiteral("Todos") : codesText(codes));
}

void TfrmHorasLivres::btpDepartamentoClick(QObject*) { pickCodes(m_departmentLookup, m_departments, lblDepartamento); }
void TfrmHorasLivres::btpEquipeClick(QObject*) { pickCodes(m_teamLookup, m_teams, lblEquipe); }
void TfrmHorasLivres::btpCargoClick(QObject*) { pickCodes(m_jobTitleLookup, m_jobTitles, lblCargo); }

// ---- launching the day screen -----------------------------------------------------------------

void TfrmHorasLivres::launchDayScreen(const TClientDataSet& records, bool common) {
    if (!records.Active() || records.IsEmpty()) return;
    // A stretch common to all belongs to no one operator: the day screen gets no code for it.
    const QString operatorCode =
        common ? QString() : records.FieldByName(QStringLiteral("CDOPERADOR")).AsString().trimmed();
    // Only the date goes to the day screen: a stretch that starts at 14:30 passes its day without
    // the hour.
    int year = 0, month = 0, day = 0;
    DecodeDate(records.FieldByName(QStringLiteral("DTINILIVRE")).AsDateTime(), year, month, day);
    LoadBPL(QStringLiteral("Vor00222"), {operatorCode, QDate(year, month, day)});
}

void TfrmHorasLivres::dsgLivresDblClick(QObject*) { launchDayScreen(*cdsLivres, false); }
void TfrmHorasLivres::dsgComunsDblClick(QObject*) { launchDayScreen(*cdsComuns, true); }

// ---- screenshots ------------------------------------------------------------------------------

QList<std::pair<QString, std::function<void()>>> TfrmHorasLivres::screenViews() {
    // The parent is a QMdiSubWindow when Workspace::adopt has wrapped the form; with any other
    // parent the cast gives null and the view changes nothing.
    return {{QStringLiteral("VOR00223"), [this] {
                 if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showMaximized();
             }}};
}

}  // namespace vor
