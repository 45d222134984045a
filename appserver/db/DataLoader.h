// Bulk loading: replaces the whole content of a database with the rows given, in one
// transaction. The demo-data generator and the tests' fixture databases are written through it.
#pragma once

#include "appserver/db/Tables.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vor::db {

struct BranchRow {
    std::string code, name;
};
struct DepartmentRow {
    std::string code, name;
};
struct TeamRow {
    std::string code, name;
};
struct JobTitleRow {
    std::string code, name;
};
struct OperatorRow {
    std::string code, name, branch;
    bool responsible = true;
    std::optional<std::string> department, team, jobTitle;  // team: the operator's own team
};
struct MembershipRow {
    std::string operatorCode, team;
};
struct CityRow {
    std::int64_t code = 0;
    std::string name, state;
};
struct ClientRow {
    std::string code, tradeName;
    std::optional<std::string> legalName;
    std::optional<std::int64_t> city;
};
struct ProspectRow {
    std::string code, tradeName;
    std::optional<std::int64_t> city;
};
struct ProjectRow {
    std::string code, name;
    std::optional<std::string> client;
};
struct WorkItemRow {
    std::string code, name, project;
};
struct ProcessRow {
    std::string code, name;
};
struct TaskRow {
    std::string branch;
    std::int64_t number = 0;
    std::optional<std::string> reference, workItem, client, prospect, supplier;
};
struct ActivityRow {
    std::string branch;
    std::int64_t task = 0;
    std::int64_t number = 0;
    std::string process, responsible;
    char situation = 'P';
    double plannedStart = 0, plannedEnd = 0;  // automation dates
    std::optional<double> concluded;
    std::optional<std::int64_t> repetition;
};

// One cell of a row on its way to the database.
struct Cell {
    enum class Kind : unsigned char { Null, Text, Integer, Date } kind = Kind::Null;
    std::string_view text;
    std::int64_t integer = 0;
    double date = 0;
};

class DataLoader {
public:
    virtual ~DataLoader() = default;

    // Each add queues one row. Rows must come parents first (a table's rows after those of the
    // tables it refers to); the database checks the references at the latest on commit. Throws
    // std::invalid_argument for a text longer than its column allows, a missing value or a date
    // that is not finite or before the epoch; DatabaseError when the database refuses the row.
    void add(const BranchRow& row);
    void add(const DepartmentRow& row);
    void add(const TeamRow& row);
    void add(const JobTitleRow& row);
    void add(const OperatorRow& row);
    void add(const MembershipRow& row);
    void add(const CityRow& row);
    void add(const ClientRow& row);
    void add(const ProspectRow& row);
    void add(const ProjectRow& row);
    void add(const WorkItemRow& row);
    void add(const ProcessRow& row);
    void add(const TaskRow& row);
    void add(const ActivityRow& row);
    // One row of table given as its cells in the table's column order (Tables.h), checked as
    // the typed rows are.
    void add(Table table, std::span<Cell> cells) { checkedPut(table, cells); }

    // Deletes the row of table whose key columns (the leading ones, merge_sql::kKeyColumns)
    // hold key, in the load's transaction; a key that is not there deletes nothing. Rows that
    // refer to it must be gone first: the database checks at the latest on commit.
    virtual void remove(Table table, std::span<const Cell> key) = 0;

    // Makes the rows added the database's whole content. Without a commit, destroying the
    // loader leaves the database as it was. Throws DatabaseError when the commit fails.
    virtual void commit() = 0;

protected:
    // Cells are checked against the table's column list and dates rounded to the millisecond.
    virtual void put(Table table, std::span<const Cell> cells) = 0;

private:
    void checkedPut(Table table, std::span<Cell> cells);
};

// Replace: the rows added become the database's whole content (every row is removed first).
// Merge: a row whose key is present replaces that row's other columns, any other row is added,
// rows not added stay as they are.
enum class LoadMode { Replace, Merge };

// Opens the database at url ("sqlite:PATH" or "postgresql://..."), creating the schema when it
// is missing, and starts the transaction of the load. Throws DatabaseError when the database
// cannot be opened, std::invalid_argument for a URL of another scheme.
[[nodiscard]] std::unique_ptr<DataLoader> openLoader(const std::string& url, LoadMode mode = LoadMode::Replace);

}  // namespace vor::db
