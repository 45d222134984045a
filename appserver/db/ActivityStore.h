// The activities as the activity screen reads and changes them: one activity with its task, the
// task's activities, the overlaps of a period, the history of changes, and the save. A save is
// one transaction whose write carries the version check itself (UPDATE ... WHERE NRVERSAO =
// the version read), so of two saves of one version, on any instances, exactly one wins.
#pragma once

#include "appserver/db/Database.h"
#include "wire/Packet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vor::db {

// A save that is not made: a value the server does not store (the message names the field) or
// a version that is no longer the stored one. The message is the one the user reads.
class SaveRefused : public Refusal {
public:
    enum class Reason { Invalid, Changed, Missing };
    SaveRefused(Reason reason, const std::string& message) : Refusal(message), m_reason(reason) {}
    [[nodiscard]] Reason reason() const noexcept { return m_reason; }

private:
    Reason m_reason;
};

// What SalvaAtividade asks to store, as sent.
struct ActivityChange {
    std::string branch;
    std::string task;
    std::string activity;      // "" for a new activity of the task
    double version = 0;        // the version read; 0 for a new one
    std::string process;
    std::string responsible;
    std::string situation;
    double plannedStart = 0;
    double plannedEnd = 0;
    double concluded = 0;      // 0: none
};

// A save that committed, for whoever publishes changes: the activity, its new version, and the
// operators and span it had before (empty for a new one) and has now, so that every screen
// showing either can fetch again.
struct SavedActivity {
    wire::Packet row;          // as GetAtividadeTarefa answers it
    std::string branch;
    std::int64_t task = 0;
    std::int64_t activity = 0;
    std::int64_t version = 0;
    std::string login;
    std::string responsible, previousResponsible;
    double start = 0, end = 0;
    std::optional<std::pair<double, double>> previousSpan;
};

// The login that history rows of an import carry.
inline constexpr const char* kImportLogin = "importação";

// The fields whose changes the history records, in this order.
inline constexpr const char* kHistoryFields[] = {"CDPROCESSO",   "CDOPERRESP",   "IDSITATIVTAR",
                                                 "DTINPATIVTAR", "DTFIPATIVTAR", "DTCONATIVTAR"};

class ActivityStore {
public:
    virtual ~ActivityStore() = default;
    // Every process by name, then code (CDPROCESSO, NMPROCESSO).
    [[nodiscard]] virtual wire::Packet processos() = 0;
    // The one activity with its task and the names shown (atividadeTarefaPacket); no row when
    // there is none. Throws SelectionError for a number that is not one.
    [[nodiscard]] virtual wire::Packet atividadeTarefa(const std::string& branch, const std::string& task,
                                                       const std::string& activity) = 0;
    // The task's activities by number (atividadesTarefaPacket).
    [[nodiscard]] virtual wire::Packet atividadesTarefa(const std::string& branch, const std::string& task) = 0;
    // The operator's activities that are not concluded and whose planned span overlaps the open
    // interval (start, end), the one of task and activity left out ("" leaves none out).
    [[nodiscard]] virtual wire::Packet sobreposicoes(const std::string& branch, const std::string& operatorCode,
                                                     double start, double end, const std::string& task,
                                                     const std::string& activity) = 0;
    // The activity's history rows, newest version first (historicoPacket).
    [[nodiscard]] virtual wire::Packet historico(const std::string& branch, const std::string& task,
                                                 const std::string& activity) = 0;
    // Validates and stores change for login in one transaction with its history rows. Throws
    // SaveRefused (nothing written) or DatabaseError (rolled back).
    [[nodiscard]] virtual SavedActivity salva(const ActivityChange& change, const std::string& login) = 0;
};

// ---- shared by both databases ------------------------------------------------------------------

namespace detail {

// The layouts of the answers.
[[nodiscard]] wire::Packet atividadeTarefaPacket();
[[nodiscard]] wire::Packet atividadesTarefaPacket();
[[nodiscard]] wire::Packet sobreposicoesPacket();
[[nodiscard]] wire::Packet historicoPacket();
[[nodiscard]] wire::Packet processosPacket();

// A task or activity number sent as text (blanks around it allowed). Throws SaveRefused naming
// the field when it is not a positive whole number.
[[nodiscard]] std::int64_t checkedNumber(const std::string& text, const char* field);

// An activity's stored values, as a save reads and writes them.
struct StoredActivity {
    std::string process, responsible, situation;
    double start = 0, end = 0;
    std::optional<double> concluded;
    std::int64_t version = 0;
};

// The text a history row holds for field of values ("" for none; dates YYYY-MM-DD HH:MM:SS).
[[nodiscard]] std::string historyValue(const StoredActivity& values, std::size_t field);

// One write transaction of a database, as the save runs it. Destroying it before commit rolls
// it back. Each method throws DatabaseError when the database fails.
class ActivityWrite {
public:
    virtual ~ActivityWrite() = default;
    // Whether the task exists; serialises the numbering of the task's new activities.
    [[nodiscard]] virtual bool lockTask(const std::string& branch, std::int64_t task) = 0;
    // The activity's stored values, locked against other writers until the end.
    [[nodiscard]] virtual std::optional<StoredActivity> current(const std::string& branch, std::int64_t task,
                                                                std::int64_t activity) = 0;
    [[nodiscard]] virtual bool processExists(const std::string& code) = 0;
    // The operator's branch and whether the operator is responsible, or nothing.
    [[nodiscard]] virtual std::optional<std::pair<std::string, bool>> operatorOf(const std::string& code) = 0;
    [[nodiscard]] virtual std::int64_t nextActivity(const std::string& branch, std::int64_t task) = 0;
    // Adds the activity at version 1.
    virtual void insert(const std::string& branch, std::int64_t task, std::int64_t activity,
                        const StoredActivity& values) = 0;
    // Writes values with version readVersion + 1 only where the stored version is readVersion;
    // false when no row was written.
    [[nodiscard]] virtual bool update(const std::string& branch, std::int64_t task, std::int64_t activity,
                                      const StoredActivity& values, std::int64_t readVersion) = 0;
    virtual void addHistory(const std::string& branch, std::int64_t task, std::int64_t activity,
                            std::int64_t version, const std::string& login, double when, const std::string& field,
                            const std::string& before, const std::string& after) = 0;
    // Who wrote the activity's newest history row, and when.
    [[nodiscard]] virtual std::optional<std::pair<std::string, double>> lastChange(const std::string& branch,
                                                                                   std::int64_t task,
                                                                                   std::int64_t activity) = 0;
    // The activity as GetAtividadeTarefa answers it, inside this transaction.
    [[nodiscard]] virtual wire::Packet row(const std::string& branch, std::int64_t task, std::int64_t activity) = 0;
    virtual void commit() = 0;
};

// The save over one transaction: every check, the versioned write, the history rows. now is
// the time the history rows carry. Throws as ActivityStore::salva; commits on success.
[[nodiscard]] SavedActivity saveActivity(ActivityWrite& write, const ActivityChange& change,
                                         const std::string& login, double now);

}  // namespace detail
}  // namespace vor::db
