// The part of the activities that does not depend on the database: the answers' layouts, the
// checks of a save and its course over one write transaction.
#include "appserver/db/ActivityStore.h"

#include "appserver/db/Selections.h"
#include "wire/DateTime.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vor::db::detail {

namespace {

// String fields carry a width in characters or bytes as wire::Field takes it; the date and number
// helpers below pass 0 because their kinds need none here.
wire::Field text(const char* name, int size) { return {name, wire::FieldKind::String, size}; }
wire::Field date(const char* name) { return {name, wire::FieldKind::DateTime, 0}; }
wire::Field number(const char* name) { return {name, wire::FieldKind::Double, 0}; }

// Throws in every case, so code after a failed check never runs. The checks that call it all come
// before the insert or update, which is why a refusal leaves nothing written.
[[noreturn]] void invalid(const std::string& message) { throw SaveRefused(SaveRefused::Reason::Invalid, message); }

// 1 January 1900 to the end of 9999: the dates the system's date fields take.
constexpr double kFirstDate = 2.0;
// NaN fails the first comparison, so it is refused here and never reaches isSupportedOleDate.
bool inRange(double ole) { return ole >= kFirstDate && wire::isSupportedOleDate(ole); }

// Day first and without seconds, for the message a user reads; historyValue writes its own
// year-first form for the history rows.
std::string shortDateTime(double ole) {
    const wire::CivilDateTime c = wire::fromOleDate(ole);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d", c.day, c.month, c.year, c.hour, c.minute);
    return buf;
}

// Strips blanks only, not tabs or line ends: "  12 " gives "12", and a text of nothing but blanks
// gives "", which saveActivity reads as a new activity.
std::string trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

// Every check that needs no database, in the order a user reads the fields.
void checkValues(const ActivityChange& c) {
    // Compared as sent, without trimming, so " P" or a lower case "p" is refused.
    if (c.situation != "P" && c.situation != "A" && c.situation != "I" && c.situation != "C")
        invalid("Situação (IDSITATIVTAR): deve ser P, A, I ou C.");
    if (!inRange(c.plannedStart)) invalid("Início previsto (DTINPATIVTAR): data fora do intervalo aceito.");
    if (!inRange(c.plannedEnd)) invalid("Término previsto (DTFIPATIVTAR): data fora do intervalo aceito.");
    // Compares the results of checkedDate, the same values saveActivity stores, so the order holds
    // for what is written. An end equal to the start passes.
    if (checkedDate(c.plannedEnd, "DTFIPATIVTAR") < checkedDate(c.plannedStart, "DTINPATIVTAR"))
        invalid("Término previsto (DTFIPATIVTAR): não pode ser anterior ao início previsto.");
    // 0 means no conclusion date and has to skip the range check, which would refuse it for being
    // below kFirstDate.
    if (c.concluded != 0 && !inRange(c.concluded))
        invalid("Concluída em (DTCONATIVTAR): data fora do intervalo aceito.");
    if (c.situation == "C" && c.concluded == 0)
        invalid("Concluída em (DTCONATIVTAR): uma atividade concluída exige a data de conclusão.");
    // The version arrives as a double: 3.0 passes, 2.5 differs from its floor 2 and is refused,
    // and NaN or an infinity fails isfinite.
    if (!std::isfinite(c.version) || c.version < 0 || c.version != std::floor(c.version))
        invalid("Versão (NRVERSAO): deve ser um número inteiro.");
}

}  // namespace

// The fields stand in the order of the columns VOR_ACTIVITY_ROW selects. Keep both lists in step:
// the city there is a COALESCE without an alias, so its name NMMUNICIPIO comes from here.
wire::Packet atividadeTarefaPacket() {
    return wire::Packet({text("CDFILIAL", 4),       text("NRTAREFA", 10),      text("NRPLATIVTARE", 5),
                         text("CDPROCESSO", 10),    text("NMPROCESSO", 100),   text("CDOPERRESP", 12),
                         text("NMOPERADOR", 40),    text("IDSITATIVTAR", 1),   date("DTINPATIVTAR"),
                         date("DTFIPATIVTAR"),      date("DTCONATIVTAR"),      text("NRREPETATIV", 10),
                         number("NRVERSAO"),        text("DSREFETAREFA", 100), text("CDCLIENTE", 21),
                         text("NMFANTCLIE", 50),    text("CDPROSPECT", 21),    text("NMFANTPROS", 50),
                         text("NMMUNICIPIO", 30),   text("CDITEMTRAB", 10),    text("NMITEMTRAB", 100),
                         text("CDPROJETO", 10),     text("NMPROJETO", 100),    text("CDFORNECED", 21)});
}

// Same order as the columns of VOR_TASK_ACTIVITIES. The branch is not among them, since the caller
// already names it.
wire::Packet atividadesTarefaPacket() {
    return wire::Packet({text("NRTAREFA", 10), text("NRPLATIVTARE", 5), text("CDPROCESSO", 10),
                         text("NMPROCESSO", 100), text("CDOPERRESP", 12), text("NMOPERADOR", 40),
                         text("IDSITATIVTAR", 1), date("DTINPATIVTAR"), date("DTFIPATIVTAR"),
                         date("DTCONATIVTAR"), number("NRVERSAO")});
}

// Same order as the columns of kSobreposicoes in both databases; a change here needs both
// statements changed.
wire::Packet sobreposicoesPacket() {
    return wire::Packet({text("NRTAREFA", 10), text("NRPLATIVTARE", 5), text("NMPROCESSO", 100),
                         text("IDSITATIVTAR", 1), date("DTINPATIVTAR"), date("DTFIPATIVTAR")});
}

// Follows the select order of kHistorico, which differs from the insert order in
// VOR_HISTORY_COLUMNS.
wire::Packet historicoPacket() {
    return wire::Packet({number("NRVERSAO"), date("DTALTERACAO"), text("DSLOGIN", 64), text("NMCAMPO", 20),
                         text("DSVALORANT", 100), text("DSVALORNOVO", 100)});
}

wire::Packet processosPacket() { return wire::Packet({text("CDPROCESSO", 10), text("NMPROCESSO", 100)}); }

// from_chars takes no leading plus sign and reports a number too large for 64 bits through ec. The
// end test refuses leftovers: "12a" stops after 12 and fails, while " 007 " gives 7.
std::int64_t checkedNumber(const std::string& text, const char* field) {
    const std::string t = trimmed(text);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc{} || end != t.data() + t.size() || value <= 0)
        invalid(std::string(field) + ": deve ser um número inteiro positivo.");
    return value;
}

// field is an index into kHistoryFields, so the cases must keep the order of that array; otherwise
// a row would carry one field's name with another's value.
std::string historyValue(const StoredActivity& v, std::size_t field) {
    const auto dateText = [](double ole) {
        const wire::CivilDateTime c = wire::fromOleDate(ole);
        char buf[24];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                      c.second);
        return std::string(buf);
    };
    switch (field) {
        case 0: return v.process;
        case 1: return v.responsible;
        case 2: return v.situation;
        case 3: return dateText(v.start);
        case 4: return dateText(v.end);
        // No conclusion date becomes "", so setting one is recorded as a change from "" to the
        // date, and clearing it as the reverse.
        case 5: return v.concluded ? dateText(*v.concluded) : std::string();
    }
    // Reached only for an index beyond kHistoryFields; with NDEBUG the assert is gone and the
    // value is "".
    assert(false && "a field of kHistoryFields");
    return {};
}

// Checks that need no database come first, so a malformed change is refused before any lock is
// taken. Then follow the task lock, the lookups, the write, its history and the commit. An
// exception before the commit leaves w uncommitted, and its destruction rolls everything back.
SavedActivity saveActivity(ActivityWrite& w, const ActivityChange& c, const std::string& login, double now) {
    const std::int64_t task = checkedNumber(c.task, "Tarefa (NRTAREFA)");
    // Only a blank number means a new activity; "0" goes to checkedNumber and is refused.
    const bool adding = trimmed(c.activity).empty();
    const std::int64_t given = adding ? 0 : checkedNumber(c.activity, "Atividade (NRPLATIVTARE)");
    checkValues(c);
    const auto readVersion = static_cast<std::int64_t>(c.version);
    if (adding && readVersion != 0) invalid("Versão (NRVERSAO): uma atividade nova é enviada com a versão 0.");
    if (!adding && readVersion == 0) invalid("Versão (NRVERSAO): a versão lida da atividade é obrigatória.");

    // Holds the values in the form they are stored, trimmed and through checkedDate, so the
    // history below compares like with like. Its version stays 0, as insert and update set the
    // version themselves.
    StoredActivity values;
    values.process = trimmed(c.process);
    values.responsible = std::string(trimOperator(c.responsible));
    values.situation = c.situation;
    values.start = checkedDate(c.plannedStart, "DTINPATIVTAR");
    values.end = checkedDate(c.plannedEnd, "DTFIPATIVTAR");
    if (c.concluded != 0) values.concluded = checkedDate(c.concluded, "DTCONATIVTAR");

    // Must precede nextActivity: the lock is what keeps two saves from giving the same number to
    // two new activities of the task.
    if (!w.lockTask(c.branch, task))
        throw SaveRefused(SaveRefused::Reason::Missing, "Tarefa (NRTAREFA): a tarefa " + std::to_string(task) +
                                                            " não existe na filial " + c.branch + ".");
    if (values.process.empty() || !w.processExists(values.process))
        invalid("Processo (CDPROCESSO): o processo " + values.process + " não está cadastrado.");
    // An unknown operator, one of another branch and one not marked responsible all get the same
    // message. The order matters, as op may be read only once it is known to hold a value.
    const auto op = w.operatorOf(values.responsible);
    if (!op || op->first != c.branch || !op->second)
        invalid("Responsável (CDOPERRESP): o operador " + values.responsible +
                " não é responsável por atividades da filial " + c.branch + ".");

    // Stays empty for a new activity; the history loop and the previous values of the result both
    // go by that.
    std::optional<StoredActivity> before;
    std::int64_t activity = given;
    std::int64_t version = 1;
    if (adding) {
        activity = w.nextActivity(c.branch, task);
        w.insert(c.branch, task, activity, values);
    } else {
        before = w.current(c.branch, task, activity);
        if (!before)
            throw SaveRefused(SaveRefused::Reason::Missing, "Atividade (NRPLATIVTARE): a atividade " +
                                                                std::to_string(activity) + " da tarefa " +
                                                                std::to_string(task) + " não existe mais.");
        // The stored version tells at once; the write checks it again itself, which is what
        // settles two saves that read the same version at the same moment.
        const bool written = before->version == readVersion && w.update(c.branch, task, activity, values, readVersion);
        // Both ways of losing end here: a stored version that already differs, where update is not
        // even called, and an update that matched no row. The history names the other user, with a
        // general wording when it has no row.
        if (!written) {
            const auto last = w.lastChange(c.branch, task, activity);
            const std::string who = last ? last->first : std::string("outro usuário");
            const std::string when = last ? " em " + shortDateTime(last->second) : std::string();
            throw SaveRefused(SaveRefused::Reason::Changed,
                              "A atividade foi alterada por " + who + when + " depois que você a abriu; nada foi gravado.");
        }
        // The number the update statement wrote: a save that read version 3 stores version 4, and
        // its history rows carry 4.
        version = readVersion + 1;
    }

    // A new activity records each value that is not empty, with "" as the old one, so without a
    // conclusion date it gets no DTCONATIVTAR row. A changed one records only the fields whose
    // texts differ; dates that differ by less than a second may count as equal.
    for (std::size_t f = 0; f < std::size(kHistoryFields); ++f) {
        const std::string old = before ? historyValue(*before, f) : std::string();
        const std::string now_ = historyValue(values, f);
        if (before && old == now_) continue;
        if (!before && now_.empty()) continue;
        w.addHistory(c.branch, task, activity, version, login, now, kHistoryFields[f], old, now_);
    }

    SavedActivity saved;
    // Read before the commit, so the answer shows this save and not a later one, and a failure of
    // the read still rolls the save back.
    saved.row = w.row(c.branch, task, activity);
    w.commit();
    saved.branch = c.branch;
    saved.task = task;
    saved.activity = activity;
    saved.version = version;
    saved.login = login;
    saved.responsible = values.responsible;
    saved.start = values.start;
    saved.end = values.end;
    // Whoever publishes the change needs the old operator and span too, as the activity may have
    // left the screens that showed it there.
    if (before) {
        saved.previousResponsible = before->responsible;
        saved.previousSpan = std::make_pair(before->start, before->end);
    }
    return saved;
}

}  // namespace vor::db::detail
