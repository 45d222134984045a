/*
 * Runs the agenda screen: it reads one operator's activities from the server, hands them to the
 * view, and saves each move or resize the planner makes. The creation step opens the server and
 * takes its time; the first activation then fills the operator list and makes the first read.
 * BuscaAgenda builds the rows kept here and the view's activities in the same order, so an index
 * sent by the view is an index into m_rows. A change is checked against the stored activity, saved
 * through the store, kept for undo and announced to other screens; a refused or failed save reads
 * everything again.
 */
#include "Cli_Vor00222.h"

#include "agenda/ActivityServerStore.h"
#include "framework/Guard.h"
#include "framework/Host.h"
#include "framework/Package.h"
#include "framework/Services.h"
#include "screens/common/ScreenEntry.h"
#include "screens/common/Text.h"

#include <QMdiSubWindow>
#include <algorithm>
#include <cmath>
#include <map>

extern "C" {
vor::TfrmAgenda* frmAgenda = nullptr;
bool boAgendaCriado = false;
}

namespace vor {

using namespace fw;
using agenda::AgendaActivity;
using agenda::AgendaView;
using agenda::StoredActivity;

namespace {

using screens::utf8;

// What a launch asks for: the operator's code and a day, either may be missing.
struct Launch {
    QString operatorCode;
    // Zero or less stands for no day: FormCreate then takes the server's day and Abre keeps the
    // one shown.
    TDateTime day = 0;
};

// Values are read by position, the code first and the day second, and surplus ones are ignored. A
// day that is neither a date nor a positive number leaves day at 0.
Launch launchOf(const QVariantList& values) {
    Launch launch;
    if (!values.isEmpty()) launch.operatorCode = values.at(0).toString().trimmed();
    if (values.size() > 1) {
        const QVariant& date = values.at(1);
        if (date.typeId() == QMetaType::QDate)
            launch.day = toDateTime(date.toDate());
        else if (date.typeId() == QMetaType::QDateTime)
            launch.day = DateOf(toDateTime(date.toDateTime()));
        else if (bool ok = false; date.toDouble(&ok) > 0 && ok)
            launch.day = std::floor(date.toDouble());
    }
    return launch;
}

// A store for a screen that has nowhere to save: nothing may be changed.
class NoStore : public agenda::ActivityStore {
public:
    // This answer makes applyRights turn the view read-only and disable the undo, so planners are
    // stopped before any save is tried.
    bool mayPlan(const QString&) override { return false; }
    std::optional<StoredActivity> read(const QString&, const QString&, const QString&) override { return std::nullopt; }
    agenda::SaveOutcome save(const QString&, const StoredActivity&, TDateTime, TDateTime) override {
        return {false, QStringLiteral("As atividades não podem ser alteradas nesta instalação."), 0};
    }
};

// Times are day fractions held in doubles, so equal times can differ in the last digits. Comparing
// whole minutes (1/1440 of a day) ignores that.
bool sameTimes(TDateTime a, TDateTime b) { return agenda::minutesOf(a) == agenda::minutesOf(b); }

}  // namespace

void Cli_Vor00222_Initialize() { boAgendaCriado = false; }
void Cli_Vor00222_Finalize() {}

TfrmAgenda::TfrmAgenda(QWidget* parent)
    : ServerScreen(parent), m_store(std::make_unique<agenda::ActivityServerStore>(this)) {
    buildForm();
    setFirstActivationFlag(m_firstActivation);
    // A change made elsewhere never lands in the middle of a drag or an edit: it waits for idle.
    m_changeRefresh = new fw::ScreenRefresh(this, [this] { BuscaAgenda(); });
    connect(&ActivityChanges::instance(), &ActivityChanges::changed, this,
            [this](const TActivityChange& change) { runGuarded([&] { activitiesChanged(change); }); });
    // The line at the current time moves every 30 seconds. The timer is only started in
    // FormCreate, once there is a server time to count from.
    m_clock.setInterval(30'000);
    connect(&m_clock, &QTimer::timeout, this, [this] { agdAgenda->setNow(serverNow()); });
}

void TfrmAgenda::setStore(std::unique_ptr<agenda::ActivityStore> store) {
    // A null store becomes a NoStore, so m_store can be used everywhere without a test. The rights
    // belong to the store and are therefore asked again after each replacement.
    m_store = store ? std::move(store) : std::make_unique<NoStore>();
    applyRights();
}

// ---- start-up ---------------------------------------------------------------------------------

// The agenda has a day where other screens have a period panel: its own creation step.
void TfrmAgenda::FormCreate(QObject*) {
    server().open();
    cdsHoraServidor->loadPacket(server().call("GetHoraServidor", {}));
    m_serverTime = cdsHoraServidor->FieldByName(QStringLiteral("SYSDATE")).AsDateTime();
    // Started right after the server's answer is read, because serverNow() adds the time elapsed
    // from here to that answer.
    m_sinceServerTime.start();
    const Launch launch = launchOf(launchValues());
    // Only remembered for now: the operator list is filled at the first activation, and
    // fillOperators looks the code up then.
    m_wantedOperator = launch.operatorCode;
    // The server's day, truncated: a time late in the evening never rounds into the next day.
    m_day = launch.day > 0 ? launch.day : std::trunc(m_serverTime);
    depData->setDate(m_day);
    agdAgenda->setNow(serverNow());
    m_clock.start();
    // Armed last, so an exception from the server calls above leaves it unset. While it is set,
    // Abre reads nothing itself and activitiesChanged ignores notices.
    m_firstActivation = true;
}

void TfrmAgenda::firstActivation() {
    // The order matters: BuscaAgenda takes the operator from the combo box, which fillOperators
    // fills from this answer.
    server().fetchInto(*cdsResp, "GetResp", {utf8(FiliProc())});
    fillOperators();
    applyRights();
    BuscaAgenda();
}

TDateTime TfrmAgenda::serverNow() const {
    // Elapsed milliseconds are turned into days: 21,600,000 ms / 86,400,000 = 0.25, six hours.
    // Changing the workstation's clock does not shift the result, and before the timer starts it
    // is simply m_serverTime.
    return m_serverTime + static_cast<double>(m_sinceServerTime.isValid() ? m_sinceServerTime.elapsed() : 0) / 86'400'000.0;
}

void TfrmAgenda::fillOperators() {
    // Signals are held back so that clearing and refilling the list is not taken for a choice by
    // the planner.
    const QSignalBlocker quiet(cbxOperador);
    cbxOperador->clear();
    const int code = cdsResp->FieldIndex(QStringLiteral("CDOPERADOR"));
    const int name = cdsResp->FieldIndex(QStringLiteral("NMOPERADOR"));
    int wanted = 0;
    for (int row = 0; row < cdsResp->RecordCount(); ++row) {
        const QString c = cdsResp->cellText(row, code).trimmed();
        cbxOperador->addItem(cdsResp->cellText(row, name).trimmed(), c);
        // One item is added per row, so the row number is also the combo box index. A code that is
        // not found leaves wanted at 0, the first operator.
        if (!m_wantedOperator.isEmpty() && c == m_wantedOperator) wanted = row;
    }
    cbxOperador->setCurrentIndex(cbxOperador->count() > 0 ? wanted : -1);
}

QString TfrmAgenda::operatorCode() const { return cbxOperador->currentData().toString(); }

void TfrmAgenda::Abre(const QString& code, TDateTime day) {
    m_wantedOperator = code;
    if (day > 0) m_day = day;
    depData->setDate(m_day);
    // Before the first activation the list is not there yet; that activation reads both.
    if (m_firstActivation) return;
    // findData gives -1 for an unknown code, which max turns into 0, the first operator. An empty
    // code also goes to the first operator, not to the one now shown.
    const int at = code.isEmpty() ? 0 : std::max(0, cbxOperador->findData(code));
    const QSignalBlocker quiet(cbxOperador);
    if (cbxOperador->count() > 0) cbxOperador->setCurrentIndex(at);
    BuscaAgenda();
}

void TfrmAgenda::applyRights() {
    const bool plan = m_store->mayPlan(FiliProc());
    agdAgenda->setReadOnly(!plan);
    lblSomenteLeitura->setVisible(!plan);
    mnuDesfazer->setEnabled(plan);
}

// ---- reading ----------------------------------------------------------------------------------

TDateTime TfrmAgenda::viewStart() const {
    // Qt counts Monday as 1 and Sunday as 7, so in a week the remainder by 7 is the number of days
    // to go back: 0 on Sunday, 3 on Wednesday, 6 on Saturday.
    if (agdAgenda->mode() == AgendaView::Mode::Day) return m_day;
    // Weeks from Sunday, as the occupancy screen's calendars lay them out.
    return m_day - toQDate(m_day).dayOfWeek() % 7;
}

// Everything is collected in local lists first; m_rows and the view are replaced only after both
// server calls have succeeded, so an exception leaves the two matching each other.
void TfrmAgenda::BuscaAgenda() {
    const TDateTime first = viewStart();
    const int days = agdAgenda->mode() == AgendaView::Mode::Day ? 1 : 7;
    const QString code = operatorCode();
    underBusyIndicator(aviFetching, [&] {
        // One second short of the next midnight: an activity that starts there belongs to the
        // next view.
        cdsAtividade->loadPacket(server().call("GetAtividade",
                                               {utf8(FiliProc()), utf8(Ajusta(code, 12)), "P", "A", "I", "C", first,
                                                first + days - 1.0 / 86400}));
        // The task's reference is in the days' rows: read them from the earliest start shown.
        TDateTime earliest = first;
        // An activity may have begun before the first day shown. If the view starts at 45000 and
        // one began at 44998.9, the second read starts at 44998; otherwise that activity would
        // have no reference.
        const int start = cdsAtividade->FieldIndex(QStringLiteral("DTINPATIVTAR"));
        for (int row = 0; row < cdsAtividade->RecordCount(); ++row)
            earliest = std::min(earliest, std::floor(cdsAtividade->cellNumber(row, start)));
        cdsDiasAtividade->loadPacket(server().call("GetDiasAtividade",
                                                   {utf8(FiliProc()), utf8(code), earliest, first + days - 1}));
    });

    // Keyed by task and activity number, both trimmed here and in the rows below, so padding
    // cannot spoil the match. If a pair comes twice, the later row's reference stays.
    std::map<std::pair<QString, QString>, QString> references;
    {
        const int task = cdsDiasAtividade->FieldIndex(QStringLiteral("NRTAREFA"));
        const int number = cdsDiasAtividade->FieldIndex(QStringLiteral("NRPLATIVTARE"));
        const int reference = cdsDiasAtividade->FieldIndex(QStringLiteral("DSREFETAREFA"));
        for (int row = 0; row < cdsDiasAtividade->RecordCount(); ++row)
            references[{cdsDiasAtividade->cellText(row, task).trimmed(), cdsDiasAtividade->cellText(row, number).trimmed()}] =
                cdsDiasAtividade->cellText(row, reference);
    }
    const auto column = [this](const char* name) { return cdsAtividade->FieldIndex(QLatin1String(name)); };
    const int cTask = column("NRTAREFA"), cNumber = column("NRPLATIVTARE"), cStart = column("DTINPATIVTAR"),
              cEnd = column("DTFIPATIVTAR"), cSituation = column("IDSITATIVTAR"), cProcess = column("NMPROCESSO"),
              cClient = column("NMFANTCLIE"), cProspect = column("NMFANTPROS"), cVersion = column("NRVERSAO");
    std::vector<StoredActivity> rows;
    std::vector<AgendaActivity> shown;
    rows.reserve(static_cast<std::size_t>(cdsAtividade->RecordCount()));
    for (int row = 0; row < cdsAtividade->RecordCount(); ++row) {
        // The responsible operator is not filled in here. Saves and notices take it from the
        // activity that m_store->read returns, so these rows are not a substitute for that read.
        StoredActivity s;
        AgendaActivity& a = s.shown;
        a.task = cdsAtividade->cellText(row, cTask).trimmed();
        a.activity = cdsAtividade->cellText(row, cNumber).trimmed();
        a.start = cdsAtividade->cellNumber(row, cStart);
        // An activity without an end is shown with no length, ending where it starts.
        a.end = cdsAtividade->cellIsNull(row, cEnd) ? a.start : cdsAtividade->cellNumber(row, cEnd);
        const QString situation = cdsAtividade->cellText(row, cSituation);
        // front() must not be called on an empty string, so an empty situation becomes a null
        // character.
        a.situation = situation.isEmpty() ? QChar() : situation.front();
        a.process = cdsAtividade->cellText(row, cProcess);
        a.client = cdsAtividade->cellText(row, cClient);
        a.prospect = cdsAtividade->cellText(row, cProspect);
        const auto ref = references.find({a.task, a.activity});
        if (ref != references.end()) a.reference = ref->second;
        // The version column may be absent from the answer; the row then keeps its default
        // version.
        if (cVersion >= 0) s.version = cdsAtividade->cellNumber(row, cVersion);
        // The copy for the view has to be taken before s is moved away, because a refers to a part
        // of s.
        shown.push_back(a);
        rows.push_back(std::move(s));
    }
    m_rows = std::move(rows);
    agdAgenda->setPeriod(agdAgenda->mode(), first);
    agdAgenda->setActivities(std::move(shown));
}

// ---- what the planner picks -------------------------------------------------------------------

void TfrmAgenda::cbxOperadorChange(int) {
    m_wantedOperator = operatorCode();
    BuscaAgenda();
}

void TfrmAgenda::showDay(TDateTime day) {
    m_day = std::floor(day);
    depData->setDate(m_day);
    BuscaAgenda();
}

void TfrmAgenda::depDataExit(QObject*) {
    const TDateTime typed = depData->Date();
    if (typed <= 0) {
        // The box goes back to the day still shown before the message appears.
        depData->setDate(m_day);
        MensErro(QStringLiteral("Data inválida."), true);
    }
    // Leaving the field without having changed the day causes no server read.
    if (std::floor(typed) != m_day) showDay(typed);
}

// One step is the span shown. In a week m_day moves by seven and keeps its weekday: from a
// Wednesday to the next Wednesday, with the view starting on that week's Sunday.
void TfrmAgenda::sbtAnteriorClick(QObject*) { showDay(m_day - days()); }
void TfrmAgenda::sbtProximoClick(QObject*) { showDay(m_day + days()); }
void TfrmAgenda::sbtHojeClick(QObject*) { showDay(std::trunc(serverNow())); }

int TfrmAgenda::days() const { return agdAgenda->mode() == AgendaView::Mode::Day ? 1 : 7; }

void TfrmAgenda::setMode(AgendaView::Mode mode) {
    // Set ahead of the early return, so the two buttons match the mode even when it does not
    // change.
    sbtDia->setChecked(mode == AgendaView::Mode::Day);
    sbtSemana->setChecked(mode == AgendaView::Mode::Week);
    if (agdAgenda->mode() == mode) return;
    // The view must have the new mode before BuscaAgenda, which takes both the first day and the
    // number of days from it and sets the period again with the result.
    agdAgenda->setPeriod(mode, viewStart());
    BuscaAgenda();
}

void TfrmAgenda::sbtDiaClick(QObject*) { setMode(AgendaView::Mode::Day); }
void TfrmAgenda::sbtSemanaClick(QObject*) { setMode(AgendaView::Mode::Week); }

// ---- changing ---------------------------------------------------------------------------------

agenda::SaveOutcome TfrmAgenda::saveChange(const StoredActivity& activity, TDateTime start, TDateTime end) {
    agenda::SaveOutcome outcome;
    // A save can fail in two ways. An exception is passed on after the agenda is read again; a
    // refusal comes back as an outcome with saved false, which callers must test before they
    // record or announce anything.
    try {
        outcome = m_store->save(FiliProc(), activity, start, end);
    } catch (...) {
        // Whatever reached the server or not, the view shows what the database holds.
        BuscaAgenda();
        throw;
    }
    if (!outcome.saved) {
        // Read before the message is shown, so the stored times are already back in place behind
        // it.
        BuscaAgenda();
        host().showError(outcome.message);
    }
    return outcome;
}

std::optional<StoredActivity> TfrmAgenda::readUnchanged(int index, TDateTime start, TDateTime end) {
    // The caller must have checked index. This reference points into m_rows, which BuscaAgenda
    // replaces, so it must not be used after that call below.
    const AgendaActivity& shown = m_rows[static_cast<std::size_t>(index)].shown;
    std::optional<StoredActivity> stored = m_store->read(FiliProc(), shown.task, shown.activity);
    if (stored && sameTimes(stored->shown.start, start) && sameTimes(stored->shown.end, end) &&
        stored->shown.situation == shown.situation)
        return stored;
    // Someone changed it after the agenda read it: what the planner started from is gone.
    BuscaAgenda();
    // Set after the read, so the notice appears only when the agenda really was read again.
    lblAviso->setText(QStringLiteral("A atividade foi alterada por outra pessoa; a agenda foi lida de novo."));
    lblAviso->show();
    return std::nullopt;
}

void TfrmAgenda::agdAgendaDragStarted(int index) {
    // Drops what an earlier press left behind when it never turned into a change.
    m_gesture.reset();
    lblAviso->hide();
    if (static_cast<std::size_t>(index) >= m_rows.size()) return;
    const AgendaActivity& shown = m_rows[static_cast<std::size_t>(index)].shown;
    // When the stored activity differs, the new read inside readUnchanged replaces the view's
    // activities. That ends the gesture, and m_gesture stays empty.
    m_gesture = readUnchanged(index, shown.start, shown.end);
}

void TfrmAgenda::agdAgendaChanged(int index, TDateTime oldStart, TDateTime oldEnd) {
    const auto at = static_cast<std::size_t>(index);
    if (at >= m_rows.size()) return;
    std::optional<StoredActivity> base;
    // A drag saves with the version read when it began; a key reads it now.
    if (m_gesture && m_gesture->shown.task == m_rows[at].shown.task &&
        m_gesture->shown.activity == m_rows[at].shown.activity)
        base = std::move(m_gesture);
    else
        base = readUnchanged(index, oldStart, oldEnd);
    // Moving out of an optional does not empty it, so it is reset here; otherwise a later change
    // could take a moved-from activity as its base.
    m_gesture.reset();
    if (!base) return;
    // A copy, not a reference, because a refused save makes saveChange replace the view's
    // activities.
    const AgendaActivity now = agdAgenda->activities()[at];
    const agenda::SaveOutcome outcome = saveChange(*base, now.start, now.end);
    if (!outcome.saved) return;
    // The undo entry carries the version this save returned, since undoing is itself a save on top
    // of it.
    StoredActivity saved = *base;
    saved.shown.start = now.start;
    saved.shown.end = now.end;
    saved.version = outcome.version;
    // The view already has the new times, but m_rows does not. Without this the next press on the
    // activity would compare the stored times with the old ones and report a change by someone
    // else.
    m_rows[at].shown.start = now.start;
    m_rows[at].shown.end = now.end;
    m_undo.push_back({saved, oldStart, oldEnd});
    // The span covers both places. A move from Monday 9:00–10:00 to Wednesday 9:00–10:00 is
    // announced as Monday 9:00 to Wednesday 10:00, so screens showing either day are reached.
    publishChange(saved.responsible, std::min(oldStart, now.start), std::max(oldEnd, now.end));
}

void TfrmAgenda::publishChange(const QString& code, TDateTime from, TDateTime to) {
    // This agenda already shows the change: the notice is for the other screens.
    m_publishing = true;
    // The flag has to be cleared on the way out by exception too; left set, it would make
    // activitiesChanged ignore every later notice.
    try {
        ActivityChanges::instance().publish({FiliProc(), code.trimmed(), from, to});
    } catch (...) {
        m_publishing = false;
        throw;
    }
    m_publishing = false;
}

void TfrmAgenda::activitiesChanged(const TActivityChange& change) {
    // Nothing is read for this screen's own notice, before the operator list is loaded, or when
    // that list is empty.
    if (m_publishing || m_firstActivation || cbxOperador->count() == 0) return;
    if (!ActivityChanges::concerns(change, FiliProc(), operatorCode(), viewStart(), viewStart() + days())) return;
    m_changeRefresh->request();
}

void TfrmAgenda::mnuDesfazerClick() {
    if (m_undo.empty() || agdAgenda->isReadOnly()) return;
    // Copied because pop_back destroys the entry. It is removed before the save, so a refused undo
    // is not offered again, and the undo adds no entry of its own.
    const Change change = m_undo.back();
    m_undo.pop_back();
    // The undo is a save like any other, with the version the change left: if someone changed
    // the activity since, it is refused with the server's message and the agenda shows theirs.
    const agenda::SaveOutcome outcome = saveChange(change.saved, change.oldStart, change.oldEnd);
    if (!outcome.saved) return;
    // Unlike a drag, an undo has not touched the view, so the restored times reach it only through
    // this read.
    BuscaAgenda();
    publishChange(change.saved.responsible, std::min(change.oldStart, change.saved.shown.start),
                  std::max(change.oldEnd, change.saved.shown.end));
}

void TfrmAgenda::agdAgendaOpen(int index) {
    const auto at = static_cast<std::size_t>(index);
    if (at >= m_rows.size()) return;
    LoadBPL(QStringLiteral("VOR02300"),
            {QStringLiteral("VOR00200"), m_rows[at].shown.task, m_rows[at].shown.activity});
}

// ---- screenshots ------------------------------------------------------------------------------

QList<std::pair<QString, std::function<void()>>> TfrmAgenda::screenViews() {
    // Does nothing when the screen is not inside an MDI subwindow. The views below hold it by
    // copy, because they run after this function has returned.
    const auto maximise = [this] {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showMaximized();
    };
    return {{QStringLiteral("Vor00222-dia"),
             [this, maximise] {
                 maximise();
                 setMode(AgendaView::Mode::Day);
             }},
            {QStringLiteral("Vor00222-semana"), [this, maximise] {
                 maximise();
                 setMode(AgendaView::Mode::Week);
             }}};
}

}  // namespace vor

extern "C" void CriaAgenda() {
    // A later launch moves the open agenda; the first one's values are read by the creation step.
    if (boAgendaCriado && frmAgenda) {
        // Both the flag and the pointer are tested, so an agenda that is not open yet is left to
        // FormCreate, which reads the same launch values itself.
        const vor::Launch launch = vor::launchOf(vor::fw::launchValues());
        frmAgenda->Abre(launch.operatorCode, launch.day);
    }
    vor::screens::createOnce(frmAgenda, boAgendaCriado);
}
