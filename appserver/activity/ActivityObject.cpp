/*
 * Answers the activity screen's calls by matching the method name in dispatch() and passing the
 * decoded parameters, by position, to the database or its activity store. Reads return the store's
 * packet as it is. A save goes through salva(), which checks the plan right, writes, and then
 * hands the committed change to one process-wide listener. That listener is the only state shared
 * between threads here, and a mutex guards it.
 */
#include "ActivityObject.h"

#include "wire/ActivityMethods.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <mutex>

namespace vor::appserver::activity {

namespace {

std::mutex g_listenerMutex;
std::shared_ptr<const SavedListener> g_listener;

// The pointer is copied under the lock and called outside it, so a slow listener blocks neither
// other saves nor setSavedListener(). The shared ownership keeps a listener alive that is replaced
// while it still runs.
void published(const db::SavedActivity& saved) {
    std::shared_ptr<const SavedListener> listener;
    {
        std::lock_guard lock(g_listenerMutex);
        listener = g_listener;
    }
    if (!listener) return;
    try {
        (*listener)(saved);
    } catch (...) {
        // The save has committed: its answer is the truth whatever the publisher did.
    }
}

db::ActivityStore& store(db::Database& d) {
    db::ActivityStore* s = d.activities();
    if (s == nullptr) throw db::DatabaseError("activities are not served by this database");
    return *s;
}

const std::string& text(const PreparedCall& c, std::size_t i) { return c.request.params[i].text; }
double number(const PreparedCall& c, std::size_t i) { return c.request.params[i].number; }

// A call without a caller has no plan right, so it is refused rather than let through.
bool mayPlan(const PreparedCall& c, const std::string& branch) {
    if (!c.caller) return false;
    const auto& plan = c.caller->planBranches;
    return std::find(plan.begin(), plan.end(), branch) != plan.end();
}

wire::Packet salva(const PreparedCall& c, db::Database& d) {
    const std::string& branch = text(c, 0);
    // This comes before anything touches the store, so a refused save leaves no trace there. The
    // caller's login, used below, is safe to read because mayPlan() has ruled out a null caller.
    if (!mayPlan(c, branch)) throw db::Refusal(noPlanRight(branch));
    db::ActivityChange change;
    change.branch = branch;
    change.task = text(c, 1);
    change.activity = text(c, 2);
    change.version = number(c, 3);
    change.process = text(c, 4);
    change.responsible = text(c, 5);
    change.situation = text(c, 6);
    change.plannedStart = number(c, 7);
    change.plannedEnd = number(c, 8);
    change.concluded = number(c, 9);
    db::SavedActivity saved = store(d).salva(change, c.caller->login);
    // The listener reads the whole of saved, so it must run before the row is moved out for the
    // answer.
    published(saved);
    return std::move(saved.row);
}

wire::Packet dispatch(const PreparedCall& c, db::Database& d) {
    const std::string_view name = c.method->name;
    if (name == "GetHoraServidor") return d.horaServidor();
    if (name == "GetResp") return d.resp(text(c, 0));
    if (name == "GetProcessos") return store(d).processos();
    if (name == "GetAtividadeTarefa") return store(d).atividadeTarefa(text(c, 0), text(c, 1), text(c, 2));
    if (name == "GetAtividadesTarefa") return store(d).atividadesTarefa(text(c, 0), text(c, 1));
    if (name == "GetSobreposicoes")
        return store(d).sobreposicoes(text(c, 0), text(c, 1), number(c, 2), number(c, 3), text(c, 4), text(c, 5));
    if (name == "SalvaAtividade") return salva(c, d);
    if (name == "GetHistorico") return store(d).historico(text(c, 0), text(c, 1), text(c, 2));
    // Reached only when the method table names a method that has no branch above: the assert stops
    // a debug build, and with NDEBUG the throw takes its place.
    assert(false && "every method of the table is dispatched");
    throw std::logic_error("method without a handler");
}

}  // namespace

std::string noPlanRight(const std::string& branch) {
    return "Você não pode alterar atividades da filial " + branch + ".";
}

void setSavedListener(SavedListener listener) {
    std::lock_guard lock(g_listenerMutex);
    // An empty function is stored as a null pointer, which published() takes as no listener;
    // calling an empty std::function would throw instead.
    g_listener = listener ? std::make_shared<const SavedListener>(std::move(listener)) : nullptr;
}

const ServerObject& serverObject() {
    // A version travels as a plain double, so not every number is a date; the date-times are
    // checked as dates all the same.
    static const ServerObject object{wire::activity::kObjectName, &wire::activity::methodTable, &dispatch, false};
    return object;
}

}  // namespace vor::appserver::activity
