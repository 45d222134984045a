// The application server's database: the seven selections of the remote data module over
// SQLite or PostgreSQL, behind one interface. Every method may be called from several threads
// at once; implementations keep a pool of connections. Values from the client are bound as
// parameters, never written into SQL text.
#pragma once

#include "wire/LookupStatements.h"
#include "wire/Packet.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vor::db {

// A failure of the database itself. Its message is safe to send to a client: it names what
// failed ("database unavailable", "query failed") and never carries SQL text or data. Its
// detail is the database's own account of the cause, for the server's log only.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, std::string detail = {})
        : std::runtime_error(message), m_detail(std::move(detail)) {}
    [[nodiscard]] const std::string& detail() const noexcept { return m_detail; }

private:
    std::string m_detail;
};

// Client input that cannot be used (a code list that does not parse); the message says which,
// in the words of the program that sent it.
class SelectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call refused for a reason its user must read as it stands (a right the user lacks, a value
// the server does not store): the message is written for the user.
class Refusal : public SelectionError {
public:
    using SelectionError::SelectionError;
};

// How GetRespFiltroKal differs from GetRespFiltroVor: a team matches through memberships.
enum class TeamMatch { OperatorTeam, Membership };

// The host's lookups of departments, teams and job titles (the filter dialog's pick lists).
using Lookup = wire::Lookup;

// The four situation arguments in the order P, A, I, C; each the letter or empty.
using Situations = std::array<std::string, 4>;

class ActivityStore;

// How a database's lookup tables are read: from copies in the server's memory, kept exact
// through the database's own change notifications on PostgreSQL, and on SQLite while no commit
// came to its file (the lookup-only answers); or by the statements at every call (the reference
// the copies are checked against).
enum class LookupMode { Copies, Statements };

// What a database that keeps lookup copies has heard: the change notifications, how many times
// its listening connection began to listen, and whether it listens now. All zero otherwise.
struct LookupWatch {
    std::uint64_t heard = 0;
    std::uint64_t connects = 0;
    bool listening = false;
};

class Database {
public:
    virtual ~Database() = default;
    // The activities' reads and versioned saves (ActivityStore.h), or nullptr for a database
    // that serves none (a test's stand-in).
    [[nodiscard]] virtual ActivityStore* activities() { return nullptr; }
    // One row, field SYSDATE: the server's local date and time now.
    [[nodiscard]] virtual wire::Packet horaServidor() = 0;
    // The branch's operators marked responsible, by name then code (IDRESP, CDOPERADOR, NMOPERADOR).
    [[nodiscard]] virtual wire::Packet resp(const std::string& branch) = 0;
    // The day list: activities of the responsible operator in the situations given whose planned
    // span overlaps [start, end]; by planned start, task, activity.
    [[nodiscard]] virtual wire::Packet atividade(const std::string& branch, const std::string& operatorCode,
                                                 const Situations& situations, double start, double end) = 0;
    // The week grid's activities: planned start on a day from startDate to endDate, both included.
    [[nodiscard]] virtual wire::Packet diasAtividade(const std::string& branch, const std::string& operatorCode,
                                                     double startDate, double endDate) = 0;
    // Distinct days (at midnight) with activities of those situations, any period; by day.
    [[nodiscard]] virtual wire::Packet ativiGeral(const std::string& branch, const std::string& operatorCode,
                                                  const Situations& situations) = 0;
    // As resp, narrowed by code lists (wire/CodeList.h) or "T" for all; throws SelectionError
    // for a list that does not parse.
    [[nodiscard]] virtual wire::Packet respFiltro(const std::string& branch, const std::string& jobTitles,
                                                  const std::string& teams, const std::string& departments,
                                                  TeamMatch match) = 0;
    // All rows of one lookup table: departments by code (CDDEPTO, NMDEPTO), teams by name
    // (CDEQUIPETRAB, NMEQUIPETRAB), job titles by name (CDCARGO, NMCARGO). Throws DatabaseError.
    [[nodiscard]] virtual wire::Packet lookup(Lookup which) = 0;
    // Asks the database itself a trivial question, so that a caller learns whether it answers.
    // Throws DatabaseError when it does not.
    virtual void ping() = 0;
    // Why the database could not be reached when it was opened (the database's own words), or
    // empty when it answered. Such a database is served all the same, failing its calls with
    // "database unavailable" until it answers.
    [[nodiscard]] virtual std::string unreachableAtStart() const { return {}; }
    // See LookupWatch; for tests, which wait on a notification before the call that must see it.
    [[nodiscard]] virtual LookupWatch lookupWatch() const { return {}; }
};

// Opens "sqlite:PATH" or "postgresql://..." (also "postgres://..."), creating the schema when it
// is missing. poolSize connections at most. Throws DatabaseError when the database cannot be
// opened or its schema is of another version, std::invalid_argument for a URL of another
// scheme. A PostgreSQL server that cannot be reached is no failure: see unreachableAtStart.
[[nodiscard]] std::unique_ptr<Database> openDatabase(const std::string& url, int poolSize = 4,
                                                     LookupMode lookups = LookupMode::Copies);

}  // namespace vor::db
