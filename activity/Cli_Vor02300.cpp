/*
 * Shows one activity of a task, lets a planner change it or start another, and saves it through
 * calls to the server. The launch values, the key fields and a double-click in the task's list all
 * meet in AbreAtividade; carrega then fetches the record into cdsAtividade and mostra copies it to
 * the fields. m_task, m_activity and m_new say what is shown, and m_read keeps the field values as
 * they stood right after showing, so Alterada can compare. podeDescartar must come before anything
 * that replaces the fields. Salva loads the server's reply through mostra again and publishes
 * which operators and period it touched.
 */
#include "Cli_Vor02300.h"

#include "framework/ActivityChanges.h"
#include "framework/Exceptions.h"
#include "framework/Guard.h"
#include "framework/Host.h"
#include "framework/Package.h"
#include "framework/RemoteCall.h"
#include "framework/Services.h"
#include "screens/common/ScreenEntry.h"
#include "screens/common/Situations.h"
#include "screens/common/Text.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QTime>
#include <algorithm>

extern "C" {
vor::TfrmAtividade* frmAtividade = nullptr;
bool boAtividadeCriada = false;

// The screen is created once, but abreLancamento runs on each launch, so a later launch reuses the
// open screen and goes through its question about unsaved changes.
void CriaAtividade() {
    const QVariantList values = vor::fw::launchValues();
    vor::screens::createOnce(frmAtividade, boAtividadeCriada);
    frmAtividade->abreLancamento(values);
}
}

namespace vor {

using namespace fw;
using screens::utf8;

namespace {

// The start of the failed result of a save that another save overtook.
const QString kChangedMessage = QStringLiteral("A atividade foi alterada por ");

QString text(const TDataSet& records, const char* field) {
    return records.FieldByName(QLatin1String(field)).AsString();
}

// A date edit's text without its mask's blanks and separators is empty: no date given.
bool blankDate(const QString& text) {
    // An empty text also counts as blank, since all_of is true for no characters; so does a mask
    // with nothing typed, such as "  /  /    ".
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'/'; });
}

QString hourText(TDateTime value) { return toQDateTime(value).time().toString(QStringLiteral("HH:mm")); }

// Gives "date HH:mm a date HH:mm", with the date repeated even when both ends fall on the same
// day.
QString periodText(TDateTime start, TDateTime end) {
    return DateToStr(start) + QLatin1Char(' ') + hourText(start) + QStringLiteral(" a ") + DateToStr(end) +
           QLatin1Char(' ') + hourText(end);
}

// The code is trimmed because the lists store trimmed codes and findData needs an exact match: "P
// " finds "P". A code that is not in the list gives -1, which leaves the combo without a selection
// rather than on a wrong entry.
void select(QComboBox* combo, const QString& code) {
    const int at = combo->findData(code.trimmed());
    combo->setCurrentIndex(at);
}

// With no selection the data is an invalid variant and the result an empty string, which Salva
// takes as nothing chosen.
QString selected(const QComboBox* combo) { return combo->currentData().toString(); }

}  // namespace

void Cli_Vor02300_Initialize() { boAtividadeCriada = false; }
void Cli_Vor02300_Finalize() {}

TfrmAtividade::TfrmAtividade(QWidget* parent) : ServerScreen(parent) {
    buildForm();
    aplicaDireitos();
}

// ---- opening ----------------------------------------------------------------------------------

void TfrmAtividade::firstActivation() { carregaListas(); }

// Fills the two pick lists once, showing the name and keeping the trimmed code as the entry's
// data. Both firstActivation and AbreAtividade call it, because a launch may need the lists before
// or after the first activation. The flag is set last, so a fetch that raises leaves the next call
// to try again; the clear calls keep such a retry from doubling entries.
void TfrmAtividade::carregaListas() {
    if (m_listsLoaded) return;
    server().fetchInto(*cdsResp, "GetResp", {utf8(FiliProc())});
    server().fetchInto(*cdsProcessos, "GetProcessos", {});
    cboResp->clear();
    for (int row = 0; row < cdsResp->RecordCount(); ++row)
        cboResp->addItem(cdsResp->cellText(row, cdsResp->FieldIndex(QStringLiteral("NMOPERADOR"))),
                         cdsResp->cellText(row, cdsResp->FieldIndex(QStringLiteral("CDOPERADOR"))).trimmed());
    cboProcesso->clear();
    for (int row = 0; row < cdsProcessos->RecordCount(); ++row)
        cboProcesso->addItem(cdsProcessos->cellText(row, cdsProcessos->FieldIndex(QStringLiteral("NMPROCESSO"))),
                             cdsProcessos->cellText(row, cdsProcessos->FieldIndex(QStringLiteral("CDPROCESSO"))).trimmed());
    m_listsLoaded = true;
}

void TfrmAtividade::abreLancamento(const QVariantList& values) {
    // The task and the activity sit at positions 1 and 2, so a shorter list names no activity.
    // Position 0, the caller, is not used here.
    if (values.size() < 3) return;
    edtTarefa->setText(values.at(1).toString().trimmed());
    edtAtividade->setText(values.at(2).toString().trimmed());
    AbreAtividade(edtTarefa->text(), edtAtividade->text());
}

// Nothing is asked when no task is shown, the user may not plan, or no field differs. Não only
// gives permission: the edits stay in the fields until the caller overwrites them, as
// AbreAtividade and NovaAtividade do through mostra and FormClose through Desfaz. After Sim the
// answer is that of Salva, so a refused save also stops the caller.
bool TfrmAtividade::podeDescartar() {
    if (m_task.isEmpty() || m_readOnly || !Alterada()) return true;
    switch (host().ask(QStringLiteral("Salvar as alterações?"), true)) {
        case TAnswer::Sim: return Salva();
        case TAnswer::Nao: return true;
        case TAnswer::Cancelar: break;
    }
    return false;
}

bool TfrmAtividade::AbreAtividade(const QString& task, const QString& activity) {
    if (!podeDescartar()) {
        // The key fields may already hold the activity asked for; they go back to the one that
        // stays on screen.
        edtTarefa->setText(m_task);
        edtAtividade->setText(m_activity);
        return false;
    }
    // The lists must be filled before carrega, because mostra can only select codes that the
    // combos already hold.
    carregaListas();
    if (!carrega(task.trimmed(), activity.trimmed())) {
        edtTarefa->setFocus();
        MensErro(QStringLiteral("A atividade %1 da tarefa %2 não existe nesta filial.").arg(activity.trimmed(), task.trimmed()),
                 true);
    }
    return true;
}

// The key members take the new values only after a row has come back. They and m_new must be set
// before mostra and carregaTarefa, which read them to decide what to show and what to fetch.
bool TfrmAtividade::carrega(const QString& task, const QString& activity) {
    server().fetchInto(*cdsAtividade, "GetAtividadeTarefa", {utf8(FiliProc()), utf8(task), utf8(activity)});
    if (cdsAtividade->IsEmpty()) return false;
    m_task = task;
    m_activity = activity;
    m_new = false;
    mostra();
    carregaTarefa();
    return true;
}

void TfrmAtividade::carregaTarefa() {
    server().fetchInto(*cdsAtividades, "GetAtividadesTarefa", {utf8(FiliProc()), utf8(m_task)});
    // A new activity has no number yet and therefore no history; closing the set removes the rows
    // of the activity it was started from. The task's list is fetched in both cases.
    if (m_new) {
        cdsHistorico->Close();
        return;
    }
    server().fetchInto(*cdsHistorico, "GetHistorico", {utf8(FiliProc()), utf8(m_task), utf8(m_activity)});
    // The task's list shows the activity shown as its current row.
    const int number = cdsAtividades->FieldIndex(QStringLiteral("NRPLATIVTARE"));
    for (int row = 0; row < cdsAtividades->RecordCount(); ++row)
        if (cdsAtividades->cellText(row, number).trimmed() == m_activity) cdsAtividades->MoveTo(row);
}

// Copies cdsAtividade to the fields without a call to the server, which is why Desfaz can use it
// to go back. With m_new set, the record is still that of the activity the new one starts from:
// process, responsible and period are taken over, while number, version, situation and conclusion
// start afresh.
void TfrmAtividade::mostra() {
    const TClientDataSet& a = *cdsAtividade;
    edtTarefa->setText(m_task);
    edtAtividade->setText(m_activity);
    lblFilial->setText(text(a, "CDFILIAL"));
    lblReferencia->setText(text(a, "DSREFETAREFA"));
    const QString client = text(a, "NMFANTCLIE");
    const QString prospect = text(a, "NMFANTPROS");
    const QString city = text(a, "NMMUNICIPIO");
    // A client's name wins over a prospect's, and the city is added only when one of the two is
    // there, so the label never shows a city alone.
    QString who = !client.isEmpty() ? client + QStringLiteral(" (cliente)")
                                    : !prospect.isEmpty() ? prospect + QStringLiteral(" (prospect)") : QString();
    if (!who.isEmpty() && !city.isEmpty()) who += QStringLiteral(" — ") + city;
    lblCliente->setText(who);
    const QString item = text(a, "NMITEMTRAB");
    const QString project = text(a, "NMPROJETO");
    lblItemTrab->setText(project.isEmpty() ? item : item + QStringLiteral(" / ") + project);
    lblFornecedor->setText(text(a, "CDFORNECED"));
    lblNumero->setText(m_new ? QStringLiteral("(nova)") : m_activity);
    lblRepeticao->setText(m_new ? QString() : text(a, "NRREPETATIV"));
    // This version goes back to the server with the save, which may refuse it as stale. A new
    // activity sends 0.
    m_version = m_new ? 0 : a.FieldByName(QStringLiteral("NRVERSAO")).AsFloat();
    lblVersao->setText(m_new ? QString() : QString::number(static_cast<qint64>(m_version)));

    select(cboProcesso, text(a, "CDPROCESSO"));
    select(cboResp, text(a, "CDOPERRESP"));
    {
        // Without the blocker, selecting "C" would run cboSituacaoChange while the conclusion
        // fields still belong to the previous activity, and could fetch the server's time into
        // them.
        const QSignalBlocker quiet(cboSituacao);
        select(cboSituacao, m_new ? QStringLiteral("P") : text(a, "IDSITATIVTAR"));
    }
    const TDateTime start = a.FieldByName(QStringLiteral("DTINPATIVTAR")).AsDateTime();
    const TDateTime end = a.FieldByName(QStringLiteral("DTFIPATIVTAR")).AsDateTime();
    depInicio->setDate(DateOf(start));
    medHoraIni->setText(hourText(start));
    depFinal->setDate(DateOf(end));
    medHoraFin->setText(hourText(end));
    const TField concluded = a.FieldByName(QStringLiteral("DTCONATIVTAR"));
    if (m_new || concluded.IsNull()) {
        depConclusao->Clear();
        medHoraCon->setText(QString());
    } else {
        depConclusao->setDate(DateOf(concluded.AsDateTime()));
        medHoraCon->setText(hourText(concluded.AsDateTime()));
    }
    // The comparison base is read back from the editors, not from the record, so the way they
    // format a date or hour does not count as a change. It has to come after the last field is
    // set.
    m_read = valores();
    aplicaDireitos();
}

// The right is asked again at each showing, so it follows the current branch. Without it the edit
// buttons are hidden; with it but no task shown, as right after construction, they are visible but
// disabled. Nova is also disabled while a new activity is open.
void TfrmAtividade::aplicaDireitos() {
    const bool any = !m_task.isEmpty();
    m_readOnly = !host().mayPlan(FiliProc());
    const bool editable = any && !m_readOnly;
    for (QWidget* w : std::initializer_list<QWidget*>{cboProcesso, cboResp, cboSituacao, depInicio, medHoraIni,
                                                      depFinal, medHoraFin, depConclusao, medHoraCon})
        w->setEnabled(editable);
    sbtSalvar->setVisible(!m_readOnly);
    sbtSalvar->setEnabled(editable);
    sbtDesfazer->setVisible(!m_readOnly);
    sbtDesfazer->setEnabled(editable);
    sbtNova->setVisible(!m_readOnly);
    sbtNova->setEnabled(editable && !m_new);
}

ActivityValues TfrmAtividade::valores() const {
    ActivityValues v;
    v.process = selected(cboProcesso);
    v.responsible = selected(cboResp);
    v.situation = selected(cboSituacao);
    v.start = depInicio->Text() + QLatin1Char(' ') + medHoraIni->Text();
    v.end = depFinal->Text() + QLatin1Char(' ') + medHoraFin->Text();
    // The date decides: an hour without a date leaves concluded empty, which stands for no
    // conclusion.
    if (!blankDate(depConclusao->Text())) v.concluded = depConclusao->Text() + QLatin1Char(' ') + medHoraCon->Text();
    return v;
}

bool TfrmAtividade::Alterada() const { return !m_task.isEmpty() && (m_new || valores() != m_read); }

// ---- changing -----------------------------------------------------------------------------------

void TfrmAtividade::cboSituacaoChange(int) {
    // Concluding asks for the moment it happened: the server's now, until the planner says otherwise.
    if (selected(cboSituacao) != QLatin1String("C") || !blankDate(depConclusao->Text())) return;
    // Reached only when the situation is "C" and the date is blank, so a date already given is
    // kept. Choosing another situation later does not clear it.
    const wire::Packet now = server().call("GetHoraServidor", {});
    // Without a time from the server the fields stay blank, and Salva then asks for the conclusion
    // date.
    if (now.rowCount() == 0) return;
    const TDateTime at = now.number(0, 0);
    depConclusao->setDate(DateOf(at));
    medHoraCon->setText(hourText(at));
}

void TfrmAtividade::Desfaz() {
    if (m_task.isEmpty()) return;
    if (m_new) {
        // Back to the activity the new one started from.
        carrega(m_task, m_startedFrom);
        return;
    }
    mostra();
}

void TfrmAtividade::NovaAtividade() {
    if (m_task.isEmpty() || m_readOnly || m_new) return;
    // This must run before m_new changes, since a Sim here saves the activity still shown. The
    // number is then kept in m_startedFrom before it is cleared, so that Desfaz can return to it.
    if (!podeDescartar()) return;
    m_new = true;
    m_startedFrom = m_activity;
    m_activity.clear();
    mostra();
    carregaTarefa();
}

// Asks the server which activities of the responsible meet the period and lists them in one
// question, a line for each. No rows means no question; any answer but Sim stops the save.
bool TfrmAtividade::sobreposicoesAceitas(double start, double end, const QString& responsible) {
    const wire::Packet rows = server().call("GetSobreposicoes", {utf8(FiliProc()), utf8(responsible), start, end,
                                                                 utf8(m_task), utf8(m_activity)});
    if (rows.rowCount() == 0) return true;
    QStringList lines;
    const auto col = [&](const char* name) { return static_cast<std::size_t>(rows.fieldIndex(name)); };
    for (std::size_t r = 0; r < rows.rowCount(); ++r)
        lines << QStringLiteral("Tarefa %1, atividade %2 (%3): %4")
                     .arg(QString::fromStdString(std::string(rows.text(r, col("NRTAREFA")))),
                          QString::fromStdString(std::string(rows.text(r, col("NRPLATIVTARE")))),
                          QString::fromStdString(std::string(rows.text(r, col("NMPROCESSO")))),
                          periodText(rows.number(r, col("DTINPATIVTAR")), rows.number(r, col("DTFIPATIVTAR"))));
    return host().ask(QStringLiteral("O responsável já tem atividades neste período:\n%1\n\nSalvar mesmo assim?")
                          .arg(lines.join(QLatin1Char('\n'))),
                      false) == TAnswer::Sim;
}

// Checks first, then calls the server, and touches cdsAtividade and the key members only once a
// reply is there. An exception on the way therefore leaves the record and the planner's input in
// place.
bool TfrmAtividade::Salva() {
    if (m_task.isEmpty() || m_readOnly) return false;
    periodPanel().checks().check();
    const ActivityValues v = valores();
    if (v.process.isEmpty()) {
        cboProcesso->setFocus();
        MensErro(QStringLiteral("Escolha o processo da atividade."), true);
    }
    if (v.responsible.isEmpty()) {
        cboResp->setFocus();
        MensErro(QStringLiteral("Escolha o responsável pela atividade."), true);
    }
    // Zero stands for no conclusion, both in the call and in the comparison with the stored
    // activity below.
    double concluded = 0;
    if (!v.concluded.isEmpty()) {
        try {
            depConclusao->CheckValidDate();
            const HourText hour = readHour(medHoraCon->Text());
            if (!hour.valid()) throw EConvertError("hora");
            medHoraCon->setText(hour.text());
            // Date-times count in days, so the hour is a fraction of 1440 minutes: 14:30 is 870
            // minutes and adds about 0.604 to the date.
            concluded = DateOf(depConclusao->Date()) + hour.minutes() / 1440.0;
        } catch (const EConvertError&) {
            depConclusao->setFocus();
            MensErro(QStringLiteral("A data de conclusão não é válida."), true);
        }
    } else if (v.situation == QLatin1String("C")) {
        depConclusao->setFocus();
        MensErro(QStringLiteral("Uma atividade concluída exige a data de conclusão."), true);
    }
    const double start = periodPanel().checks().startDateTime();
    const double end = periodPanel().checks().endDateTime();
    // A concluded activity is saved without the overlap question.
    if (v.situation != QLatin1String("C") && !sobreposicoesAceitas(start, end, v.responsible)) return false;

    // The old responsible and period are taken now, because the reply replaces cdsAtividade and
    // mostra replaces m_read. For a new activity there is no old responsible and the old period
    // equals the new one.
    const QString previousResponsible = m_new ? QString() : m_read.responsible;
    const double previousStart = m_new ? start : cdsAtividade->FieldByName(QStringLiteral("DTINPATIVTAR")).AsDateTime();
    const double previousEnd = m_new ? end : cdsAtividade->FieldByName(QStringLiteral("DTFIPATIVTAR")).AsDateTime();
    wire::Packet saved;
    try {
        saved = server().call("SalvaAtividade", {utf8(FiliProc()), utf8(m_task), utf8(m_activity), m_version,
                                                 utf8(v.process), utf8(v.responsible), utf8(v.situation), start, end,
                                                 concluded});
    } catch (const EServerError& e) {
        const QString message = QString::fromUtf8(e.what());
        // Only a stale save of an existing activity is handled here; any other failure, and any
        // failure of a new activity, goes on to the caller.
        if (m_new || !message.startsWith(kChangedMessage)) throw;
        // A save the balancer sent twice comes back refused as changed by this very save: the
        // stored activity then holds exactly what was sent, and there is nothing to reopen.
        const wire::Packet current =
            server().call("GetAtividadeTarefa", {utf8(FiliProc()), utf8(m_task), utf8(m_activity)});
        const auto same = [&] {
            if (current.rowCount() != 1) return false;
            const auto txt = [&](const char* f) {
                return QString::fromStdString(std::string(current.text(0, static_cast<std::size_t>(current.fieldIndex(f)))))
                    .trimmed();
            };
            // A null date reads as 0, so a stored activity without conclusion matches a save that
            // sent none.
            const auto num = [&](const char* f) {
                const auto c = static_cast<std::size_t>(current.fieldIndex(f));
                return current.isNull(0, c) ? 0.0 : current.number(0, c);
            };
            // The stored times may differ in the last digits of the day fraction; half a second,
            // 0.5 of 86400 seconds a day, is still the same moment.
            const auto near = [](double a, double b) { return std::abs(a - b) < 0.5 / 86400.0; };
            return txt("CDPROCESSO") == v.process && txt("CDOPERRESP") == v.responsible &&
                   txt("IDSITATIVTAR") == v.situation && near(num("DTINPATIVTAR"), start) &&
                   near(num("DTFIPATIVTAR"), end) && near(num("DTCONATIVTAR"), concluded);
        }();
        if (same) {
            // The fetched record takes the place of the save's reply, and the rest runs as after
            // an ordinary save, with the stored version.
            saved = current;
        } else {
            if (host().ask(message + QStringLiteral("\n\nAbrir a versão atual?"), false) == TAnswer::Sim)
                carrega(m_task, m_activity);
            return false;
        }
    }
    // The reply is the activity as stored. A new activity gets its number from it, and mostra
    // takes the next version from it; m_activity and m_new must be right before mostra and
    // carregaTarefa use them.
    cdsAtividade->loadPacket(std::move(saved));
    m_activity = text(*cdsAtividade, "NRPLATIVTARE").trimmed();
    m_new = false;
    mostra();
    carregaTarefa();
    // Every screen that shows either operator over either span fetches again.
    if (!previousResponsible.isEmpty() && previousResponsible != v.responsible)
        publica(previousResponsible, previousStart, previousEnd);
    // One span covers the old and the new period: moved from 8:00-10:00 to 9:00-12:00, it
    // publishes 8:00-12:00. A former responsible gets only the old period, in the call above.
    publica(v.responsible, std::min(start, previousStart), std::max(end, previousEnd));
    return true;
}

void TfrmAtividade::publica(const QString& responsible, double start, double end) {
    ActivityChanges::instance().publish({FiliProc(), responsible, start, end});
}

// ---- buttons and keys ---------------------------------------------------------------------------

void TfrmAtividade::sbtAbrirClick(QObject*) {
    if (edtTarefa->text().trimmed().isEmpty() || edtAtividade->text().trimmed().isEmpty()) {
        edtTarefa->setFocus();
        MensErro(QStringLiteral("Informe a tarefa e a atividade."), true);
    }
    AbreAtividade(edtTarefa->text(), edtAtividade->text());
}

void TfrmAtividade::sbtSalvarClick(QObject*) { Salva(); }
void TfrmAtividade::sbtDesfazerClick(QObject*) { Desfaz(); }
void TfrmAtividade::sbtNovaClick(QObject*) { NovaAtividade(); }
void TfrmAtividade::sbtFecharClick(QObject*) { closeForm(); }

void TfrmAtividade::dsgAtividadesDblClick(QObject*) {
    if (!cdsAtividades->Active() || cdsAtividades->IsEmpty()) return;
    // The number is read before AbreAtividade, because a save made there fetches the list again
    // and moves its current row.
    const QString number = text(*cdsAtividades, "NRPLATIVTARE").trimmed();
    if (number == m_activity && !m_new) return;
    AbreAtividade(m_task, number);
}

void TfrmAtividade::FormClose(QObject* sender, TCloseAction& action) {
    // The base decides first; if it already refuses to close, the planner is not asked.
    ServerScreen::FormClose(sender, action);
    if (action == TCloseAction::caNone) return;
    // Starts as false so that a save that fails inside the guard keeps the screen open with its
    // changes.
    bool mayClose = false;
    runGuarded([&] {
        mayClose = podeDescartar();
        // Closing only hides the screen: changes the planner dropped must not wait in it for the
        // next launch.
        if (mayClose && Alterada()) Desfaz();
    });
    if (!mayClose) action = TCloseAction::caNone;
}

QList<std::pair<QString, std::function<void()>>> TfrmAtividade::screenViews() {
    return {{QStringLiteral("VOR02300"), [this] {
                 if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) frame->showMaximized();
             }}};
}

}  // namespace vor
