// The PostgreSQL implementation over libpq: a pool of connections, each preparing the
// statements it runs on first use. A connection that the server dropped (a restart, a network
// cut) is opened again by the next call that takes it, so the application server outlives the
// database server's restarts.
#include "appserver/db/ActivitySql.h"
#include "appserver/db/ActivityStore.h"
#include "appserver/db/Backends.h"
#include "appserver/db/CallContext.h"
#include "appserver/db/LookupCopies.h"
#include "appserver/db/LookupSql.h"
#include "appserver/db/MergeSql.h"
#include "appserver/db/Pool.h"
#include "appserver/db/PostgresConnection.h"
#include "appserver/db/PostgresSql.h"
#include "appserver/db/Selections.h"

#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <cassert>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <unordered_map>
#include <type_traits>
#include <vector>

namespace vor::db::detail {
namespace {

using Connection = PostgresConnection;

// A PostgreSQL array literal of text elements: each element quoted, quotes and backslashes
// escaped. It travels as a bound parameter, so the codes never become SQL.
std::string arrayLiteral(const std::vector<std::string>& codes) {
    std::string out = "{";
    for (const std::string& code : codes) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (char c : code) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

long long parseInteger(const char* text) {
    long long v = 0;
    const char* end = text + std::char_traits<char>::length(text);
    const auto [ptr, ec] = std::from_chars(text, end, v);
    if (ec != std::errc() || ptr != end) throw DatabaseError("unexpected value from the database");
    return v;
}

// The schema's versions in order: entry i brings a database from version i to version i + 1.
// A later version is one more entry here; every entry must be runnable inside a transaction.
const std::span<const std::string_view> kMigrations[] = {postgres_sql::kSchemaV1, postgres_sql::kSchemaV2,
                                                         postgres_sql::kSchemaV3, postgres_sql::kSchemaV4};
constexpr int kLatestVersion = static_cast<int>(std::size(kMigrations));
static_assert(kLatestVersion == postgres_sql::kSchemaVersion);

// Brings the schema to this program's version in one transaction, serialised between
// instances by an advisory lock, so a failure leaves the database as it was. Refuses a database
// whose schema is newer than this program. Needs the rights to create tables.
SchemaChange migrateSchema(Connection& c) {
    c.exec("BEGIN");
    try {
        c.exec(postgres_sql::kLockSchema);
        c.exec(postgres_sql::kVersionTable);
        Result r = c.exec(postgres_sql::kReadVersion);
        const long long version = PQgetisnull(r.get(), 0, 0) ? 0 : parseInteger(PQgetvalue(r.get(), 0, 0));
        if (version > kLatestVersion) throw DatabaseError(newerSchemaMessage(static_cast<int>(version), kLatestVersion));
        const SchemaChange change{static_cast<int>(version), kLatestVersion};
        // One row per upgrade that reached a new version, written once all its steps ran.
        for (auto v = version; v < kLatestVersion; ++v)
            for (std::string_view sql : kMigrations[v]) c.exec(sql);
        if (version < kLatestVersion) c.run(postgres_sql::kWriteVersion, {std::to_string(kLatestVersion)});
        c.exec("COMMIT");
        return change;
    } catch (...) {
        if (c.raw() && PQstatus(c.raw()) == CONNECTION_OK) {
            PQclear(PQexec(c.raw(), "ROLLBACK"));
        }
        throw;
    }
}

void ensureSchema(Connection& c) { (void)migrateSchema(c); }

// The serving side only reads, perhaps as a role that may do nothing else: it checks the
// schema's version and leaves creating and upgrading it to vorserver migrate.
void checkSchema(Connection& c) {
    Result exists = c.exec(postgres_sql::kVersionTableExists);
    long long version = 0;
    if (!PQgetisnull(exists.get(), 0, 0)) {
        Result r = c.exec(postgres_sql::kReadVersion);
        version = PQgetisnull(r.get(), 0, 0) ? 0 : parseInteger(PQgetvalue(r.get(), 0, 0));
    }
    if (version > kLatestVersion) throw DatabaseError(newerSchemaMessage(static_cast<int>(version), kLatestVersion));
    if (version < kLatestVersion) throw DatabaseError(olderSchemaMessage(static_cast<int>(version), kLatestVersion));
}

// Type identifiers of the columns that the selections return (pg_type.oid, fixed for built-in
// types).
constexpr Oid kInt2 = 21, kInt4 = 23, kInt8 = 20, kText = 25, kBpchar = 1042, kVarchar = 1043, kTimestamp = 1114;
// Milliseconds from 1970 to 2000, the epoch of binary timestamps.
constexpr long long kUnixMsAt2000 = 946'684'800'000;

long long bigEndian(const char* p, int length) {
    unsigned long long v = 0;
    for (int i = 0; i < length; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    if (length < 8 && (v >> (8 * length - 1)) != 0) v |= ~0ULL << (8 * length);  // sign extension
    return static_cast<long long>(v);
}

// An integer column's binary value; throws for a length its type cannot have.
long long binaryInteger(const char* p, int length, Oid type) {
    const int expected = type == kInt8 ? 8 : type == kInt4 ? 4 : 2;
    if (length != expected) throw DatabaseError("unexpected value from the database");
    return bigEndian(p, length);
}

// Hands one cell of a binary result to sink (text, number or null). Texts come as they are
// stored; integers are written as decimal text for text fields (task and activity numbers) and
// as numbers for date fields (whole automation days); timestamps become automation dates.
template <class Sink>
void convertCell(const PGresult* r, int row, int col, Oid type, bool text, Sink&& sink) {
    if (PQgetisnull(r, row, col)) return sink.null();
    const char* value = PQgetvalue(r, row, col);
    const int length = PQgetlength(r, row, col);
    switch (type) {
        case kText:
        case kBpchar:
        case kVarchar:
            if (!text) throw DatabaseError("unexpected value from the database");
            return sink.text(std::string_view(value, static_cast<std::size_t>(length)));
        case kInt2:
        case kInt4:
        case kInt8: {
            const long long v = binaryInteger(value, length, type);
            if (!text) return sink.number(static_cast<double>(v));
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
            return sink.text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
        }
        case kTimestamp: {
            if (text || length != 8) throw DatabaseError("unexpected value from the database");
            const long long us = bigEndian(value, 8);
            // Stored to the millisecond, so the division is exact; floor it all the same.
            const long long ms = us / 1000 - (us % 1000 < 0 ? 1 : 0);
            return sink.number(oleFromUnixMs(ms + kUnixMsAt2000));
        }
        default: throw DatabaseError("unexpected value from the database");
    }
}

// A sink that appends to a packet, cell after cell.
struct Appender {
    wire::Packet& packet;
    void null() { packet.appendNull(); }
    void text(std::string_view v) { packet.appendText(v); }
    void number(double v) { packet.appendNumber(v); }
};

// Appends the rows of a binary result to the packet, column i to field i.
void readInto(const PGresult* r, wire::Packet& packet) {
    const auto& fields = packet.fields();
    const int columns = PQnfields(r);
    assert(columns == static_cast<int>(fields.size()));
    std::vector<Oid> types(static_cast<std::size_t>(columns));
    for (int col = 0; col < columns; ++col) types[static_cast<std::size_t>(col)] = PQftype(r, col);
    const int rows = PQntuples(r);
    packet.reserveRows(static_cast<std::size_t>(rows));
    Appender sink{packet};
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col)
            convertCell(r, row, col, types[static_cast<std::size_t>(col)],
                        fields[static_cast<std::size_t>(col)].kind == wire::FieldKind::String, sink);
        packet.endRow();
    }
}

// Where a field of a joined row comes from: a column of the activity rows or a field of the
// activity's task (Src), taken as it is (From::Value) or as the key of a lookup copy (the item's
// project and the prospect's town one step further). As in the statement that the join stands
// for, a missing task, process or operator drops the row (an inner join) and any other missing
// key gives nulls (a left join).
enum class From { Value, Process, Operator, ItemProject, ItemName, ProjectName, Client, Prospect, Town };
enum class Src { Column, TaskRef, TaskItem, TaskClient, TaskProspect, TaskSupplier };
struct JoinedField {
    From from;
    Src src;
    int column = 0;  // of Src::Column
};
constexpr JoinedField col(int c) { return {From::Value, Src::Column, c}; }

// kAtividade's fields from kAtividadeLinhas (task number in column 1).
constexpr JoinedField kAtividadeJoin[] = {
    col(1),  col(2),  {From::Process, Src::Column, 3}, col(4), col(5), col(6), col(7), col(8), col(9),
    {From::ItemProject, Src::TaskItem}, {From::ProjectName, Src::TaskItem}, {From::Value, Src::TaskItem},
    {From::ItemName, Src::TaskItem},   col(10), {From::Operator, Src::Column, 10}, {From::Value, Src::TaskClient},
    {From::Value, Src::TaskProspect},  {From::Value, Src::TaskSupplier}, {From::Prospect, Src::TaskProspect},
    {From::Town, Src::TaskProspect},   {From::Client, Src::TaskClient},
};
constexpr int kAtividadeTaskColumn = 1;
// kDiasAtividade's fields from kDiasAtividadeLinhas (task number in column 3).
constexpr JoinedField kDiasAtividadeJoin[] = {
    col(1), col(2), col(3), {From::Process, Src::Column, 4}, {From::Value, Src::TaskProspect}, {From::Value, Src::TaskRef},
    {From::Prospect, Src::TaskProspect}, {From::Client, Src::TaskClient},
};
constexpr int kDiasAtividadeTaskColumn = 3;

template <class Map>
const Text* found(const Map& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

const Text& taskField(const LookupCopy::Task& t, Src src) {
    switch (src) {
        case Src::TaskRef: return t.reference;
        case Src::TaskItem: return t.item;
        case Src::TaskClient: return t.client;
        case Src::TaskProspect: return t.prospect;
        case Src::TaskSupplier: return t.supplier;
        case Src::Column: break;
    }
    throw std::logic_error("no task field");
}

// The process's or the operator's name for the key; null for a key that is null or finds no row.
const Text* nameOf(const LookupCopy& copy, From from, std::optional<std::string_view> key) {
    if (!key) return nullptr;
    return found(from == From::Process ? copy.processes : copy.operatorNames, *key);
}

// The name a task's key reaches, as found when the task was kept.
const Text* nameOf(const LookupCopy::Task& t, From from) {
    switch (from) {
        case From::ItemProject: return t.itemProject;
        case From::ItemName: return t.itemName;
        case From::ProjectName: return t.projectName;
        case From::Client: return t.clientName;
        case From::Prospect: return t.prospectName;
        case From::Town: return t.townName;
        case From::Value:
        case From::Process:
        case From::Operator: break;
    }
    throw std::logic_error("no name of a task for this field");
}

struct FillerSink {
    wire::Packet::Filler& filler;
    std::size_t col;
    void null() { filler.null(col); }
    void text(std::string_view v) { filler.text(col, v); }
    void number(double v) { filler.number(col, v); }
};

std::int64_t taskNumber(const PGresult* r, int row, int column) {
    return binaryInteger(PQgetvalue(r, row, column), PQgetlength(r, row, column), PQftype(r, column));
}

// Fills the packet with the rows of a result of a *Linhas statement joined with the copy; tasks
// holds each row's task (null: no such task). The names that a task's keys reach were found when
// the task was kept, against this same copy.
void readJoined(const PGresult* r, const LookupCopy& copy, std::vector<const LookupCopy::Task*> tasks,
                std::span<const JoinedField> join, wire::Packet& packet) {
    const auto& fields = packet.fields();
    assert(join.size() == fields.size());
    const int rows = PQntuples(r);
    std::vector<Oid> types(static_cast<std::size_t>(PQnfields(r)));
    for (std::size_t c = 0; c < types.size(); ++c) types[c] = PQftype(r, static_cast<int>(c));
    const auto keyOf = [&](int row, int column) -> std::optional<std::string_view> {
        if (PQgetisnull(r, row, column)) return std::nullopt;
        return std::string_view(PQgetvalue(r, row, column), static_cast<std::size_t>(PQgetlength(r, row, column)));
    };
    // The inner joins first: which rows stay, with the process's and the operator's names, each
    // searched once per run of equal keys (one operator in every row, few processes).
    std::vector<std::array<const Text*, 2>> names(static_cast<std::size_t>(rows));
    std::array<std::optional<std::string_view>, 2> lastKey;
    std::array<const Text*, 2> lastName{};
    std::size_t keptRows = 0;
    for (int row = 0; row < rows; ++row) {
        bool keep = tasks[static_cast<std::size_t>(row)] != nullptr;
        for (const JoinedField& f : join) {
            if (f.from != From::Process && f.from != From::Operator) continue;
            const std::size_t k = f.from == From::Process ? 0 : 1;
            const std::optional<std::string_view> key = keyOf(row, f.column);
            if (!lastName[k] || key != lastKey[k]) {
                lastKey[k] = key;
                lastName[k] = nameOf(copy, f.from, key);
            }
            names[static_cast<std::size_t>(row)][k] = lastName[k];
            keep = keep && lastName[k] != nullptr;
        }
        if (!keep) names[static_cast<std::size_t>(row)] = {nullptr, nullptr};
        else ++keptRows;
        if (!keep) tasks[static_cast<std::size_t>(row)] = nullptr;
    }
    wire::Packet::Filler filler(packet, keptRows);
    for (int row = 0; row < rows; ++row) {
        const LookupCopy::Task* task = tasks[static_cast<std::size_t>(row)];
        if (!task) continue;
        for (std::size_t i = 0; i < join.size(); ++i) {
            const JoinedField& f = join[i];
            FillerSink sink{filler, i};
            const Text* value = nullptr;
            switch (f.from) {
                case From::Value:
                    if (f.src == Src::Column) {
                        convertCell(r, row, f.column, types[static_cast<std::size_t>(f.column)],
                                    fields[i].kind == wire::FieldKind::String, sink);
                        continue;
                    }
                    value = &taskField(*task, f.src);
                    break;
                case From::Process: value = names[static_cast<std::size_t>(row)][0]; break;
                case From::Operator: value = names[static_cast<std::size_t>(row)][1]; break;
                default: value = nameOf(*task, f.from);
            }
            if (value && *value) sink.text(**value);
            else sink.null();
        }
        filler.endRow();
    }
    filler.finish();
}

// Text results of the copies' reading.
Text textAt(const PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col)) return std::nullopt;
    return std::string(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col)));
}

std::string keyAt(const PGresult* r, int row, int col) {
    Text t = textAt(r, row, col);
    if (!t) throw DatabaseError("unexpected value from the database");
    return std::move(*t);
}

// Reads every lookup copy in one round trip, in one snapshot.
LookupCopy readLookupCopy(Connection& c) {
    std::vector<Result> rs = c.execMany(postgres_sql::kReadLookups);
    // BEGIN, twelve readings, COMMIT.
    if (rs.size() != 14) throw DatabaseError("unexpected value from the database");
    const auto result = [&](std::size_t i) { return rs[i + 1].get(); };
    const auto each = [&](std::size_t i, auto&& take) {
        const PGresult* r = result(i);
        for (int row = 0; row < PQntuples(r); ++row) take(r, row);
    };
    LookupCopy copy;
    if (PQntuples(result(0)) != 1 || PQgetisnull(result(0), 0, 0))
        throw DatabaseError("unexpected value from the database", "VORGERACAO has no generation");
    copy.generation = parseInteger(PQgetvalue(result(0), 0, 0));
    each(1, [&](const PGresult* r, int row) { copy.processes.emplace(keyAt(r, row, 0), textAt(r, row, 1)); });
    each(2, [&](const PGresult* r, int row) {
        LookupCopy::Operator o{keyAt(r, row, 0), keyAt(r, row, 2), textAt(r, row, 1), textAt(r, row, 3),
                               textAt(r, row, 4), textAt(r, row, 5), textAt(r, row, 6)};
        copy.operatorNames.emplace(o.code, o.name);
        copy.operators.push_back(std::move(o));
    });
    each(3, [&](const PGresult* r, int row) { copy.memberships.insert(membershipKey(keyAt(r, row, 0), keyAt(r, row, 1))); });
    each(4, [&](const PGresult* r, int row) {
        copy.items.emplace(keyAt(r, row, 0), LookupCopy::Item{textAt(r, row, 1), textAt(r, row, 2)});
    });
    each(5, [&](const PGresult* r, int row) { copy.projects.emplace(keyAt(r, row, 0), textAt(r, row, 1)); });
    each(6, [&](const PGresult* r, int row) { copy.clients.emplace(keyAt(r, row, 0), textAt(r, row, 1)); });
    each(7, [&](const PGresult* r, int row) {
        std::optional<std::int64_t> town;
        if (!PQgetisnull(r, row, 2)) town = parseInteger(PQgetvalue(r, row, 2));
        copy.prospects.emplace(keyAt(r, row, 0), LookupCopy::Prospect{textAt(r, row, 1), town});
    });
    each(8, [&](const PGresult* r, int row) { copy.towns.emplace(parseInteger(PQgetvalue(r, row, 0)), textAt(r, row, 1)); });
    for (const Lookup which : {Lookup::Departments, Lookup::Teams, Lookup::JobTitles}) {
        wire::Packet& p = copy.lookups[static_cast<std::size_t>(which)];
        p = lookupPacket(which);
        each(9 + static_cast<std::size_t>(which), [&](const PGresult* r, int row) {
            for (int col = 0; col < 2; ++col) {
                if (PQgetisnull(r, row, col)) p.appendNull();
                else p.appendText(std::string_view(PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col))));
            }
            p.endRow();
        });
    }
    return copy;
}

// A code from the client that the copies may be searched for: plain ASCII without NUL. Any
// other goes to the database, which refuses or matches it as its statement does (libpq ends a
// parameter at a NUL; a text that is not UTF-8 is an error there).
bool comparableCode(std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c > 0 && static_cast<unsigned char>(c) < 0x80; });
}

// A save's transaction on one connection. The serving connections are read-only by default;
// this one transaction of theirs may write. Under READ COMMITTED, a second save of the same
// version waits at the row's lock for the first to commit and then finds the version moved on.
class PostgresActivityWrite final : public ActivityWrite {
public:
    explicit PostgresActivityWrite(Connection& c) : m_c(c) {
        m_c.ensureConnected();
        m_c.exec("BEGIN READ WRITE");
        m_open = true;
    }
    ~PostgresActivityWrite() override {
        if (m_open && m_c.raw() && PQstatus(m_c.raw()) == CONNECTION_OK) PQclear(PQexec(m_c.raw(), "ROLLBACK"));
    }

    bool lockTask(const std::string& branch, std::int64_t task) override {
        (void)m_c.run(activity_sql::postgres::kLockTask, {branch, std::to_string(task)});
        return PQntuples(m_c.run(activity_sql::postgres::kTaskExists, {branch, std::to_string(task)}).get()) > 0;
    }
    std::optional<StoredActivity> current(const std::string& branch, std::int64_t task, std::int64_t activity) override {
        wire::Packet p({{"CDPROCESSO", wire::FieldKind::String, 10}, {"CDOPERRESP", wire::FieldKind::String, 12},
                        {"IDSITATIVTAR", wire::FieldKind::String, 1}, {"DTINPATIVTAR", wire::FieldKind::DateTime, 0},
                        {"DTFIPATIVTAR", wire::FieldKind::DateTime, 0}, {"DTCONATIVTAR", wire::FieldKind::DateTime, 0},
                        {"NRVERSAO", wire::FieldKind::Double, 0}});
        readInto(m_c.run(activity_sql::postgres::kCurrent, key(branch, task, activity)).get(), p);
        if (p.rowCount() == 0) return std::nullopt;
        StoredActivity v{std::string(p.text(0, 0)), std::string(p.text(0, 1)), std::string(p.text(0, 2)),
                         p.number(0, 3), p.number(0, 4), std::nullopt, static_cast<std::int64_t>(p.number(0, 6))};
        if (!p.isNull(0, 5)) v.concluded = p.number(0, 5);
        return v;
    }
    bool processExists(const std::string& code) override {
        return PQntuples(m_c.run(activity_sql::postgres::kProcessExists, {code}).get()) > 0;
    }
    std::optional<std::pair<std::string, bool>> operatorOf(const std::string& code) override {
        wire::Packet p({{"CDFILIAL", wire::FieldKind::String, 4}, {"IDRESP", wire::FieldKind::String, 1}});
        readInto(m_c.run(activity_sql::postgres::kOperator, {code}).get(), p);
        if (p.rowCount() == 0) return std::nullopt;
        return std::make_pair(std::string(p.text(0, 0)), p.text(0, 1) == "S");
    }
    std::int64_t nextActivity(const std::string& branch, std::int64_t task) override {
        wire::Packet p({{"N", wire::FieldKind::Double, 0}});
        readInto(m_c.run(activity_sql::postgres::kNextActivity, {branch, std::to_string(task)}).get(), p);
        return p.rowCount() ? static_cast<std::int64_t>(p.number(0, 0)) : 1;
    }
    void insert(const std::string& branch, std::int64_t task, std::int64_t activity, const StoredActivity& v) override {
        (void)m_c.run(activity_sql::postgres::kInsert, values(branch, task, activity, v));
    }
    bool update(const std::string& branch, std::int64_t task, std::int64_t activity, const StoredActivity& v,
                std::int64_t readVersion) override {
        std::vector<Param> params = values(branch, task, activity, v);
        params.emplace_back(std::to_string(readVersion));
        return PQntuples(m_c.run(activity_sql::postgres::kUpdate, params).get()) == 1;
    }
    void addHistory(const std::string& branch, std::int64_t task, std::int64_t activity, std::int64_t version,
                    const std::string& login, double when, const std::string& field, const std::string& before,
                    const std::string& after) override {
        std::vector<Param> params = key(branch, task, activity);
        params.insert(params.end(), {std::to_string(version), login, timestampText(when), field, before, after});
        (void)m_c.run(activity_sql::postgres::kAddHistory, params);
    }
    std::optional<std::pair<std::string, double>> lastChange(const std::string& branch, std::int64_t task,
                                                             std::int64_t activity) override {
        wire::Packet p({{"DSLOGIN", wire::FieldKind::String, 64}, {"DTALTERACAO", wire::FieldKind::DateTime, 0}});
        readInto(m_c.run(activity_sql::postgres::kLastChange, key(branch, task, activity)).get(), p);
        if (p.rowCount() == 0) return std::nullopt;
        return std::make_pair(std::string(p.text(0, 0)), p.number(0, 1));
    }
    wire::Packet row(const std::string& branch, std::int64_t task, std::int64_t activity) override {
        wire::Packet packet = atividadeTarefaPacket();
        readInto(m_c.run(activity_sql::postgres::kAtividadeTarefa, key(branch, task, activity)).get(), packet);
        return packet;
    }
    void commit() override {
        (void)m_c.exec("COMMIT");
        m_open = false;
    }

private:
    static std::vector<Param> key(const std::string& branch, std::int64_t task, std::int64_t activity) {
        return {branch, std::to_string(task), std::to_string(activity)};
    }
    static std::vector<Param> values(const std::string& branch, std::int64_t task, std::int64_t activity,
                                     const StoredActivity& v) {
        std::vector<Param> p = key(branch, task, activity);
        p.insert(p.end(), {v.process, v.responsible, v.situation, timestampText(v.start), timestampText(v.end)});
        p.emplace_back(v.concluded ? Param(timestampText(*v.concluded)) : std::nullopt);
        return p;
    }

    Connection& m_c;
    bool m_open = false;
};

// A number of a read's key as sent: one that is not a number matches no row.
std::string keyNumber(const std::string& text) {
    try {
        return std::to_string(checkedNumber(text, ""));
    } catch (const SaveRefused&) {
        return "0";
    }
}

class PostgresDatabase final : public Database, public ActivityStore {
public:
    PostgresDatabase(const std::string& conninfo, int poolSize, LookupMode lookups)
        : m_pool(poolSize, [conninfo] { return std::make_unique<Connection>(conninfo, true); }) {
        if (lookups == LookupMode::Copies)
            m_copies = std::make_unique<LookupCopies>(conninfo, [this] {
                return withConnection([](Connection& c) { return readLookupCopy(c); });
            });
        auto c = m_pool.acquire();
        // A database that is down at start is no reason to stay down: the unit's restart limits
        // would give up during a long outage. The instance serves "database unavailable" until
        // the database answers, and checks the schema then. A schema of the wrong version
        // found now still stops the start.
        try {
            c->ensureConnected();
        } catch (const DatabaseError& e) {
            m_unreachableAtStart = e.detail().empty() ? e.what() : e.detail();
            return;
        }
        checkSchema(*c);
        m_schemaChecked = true;
    }

    [[nodiscard]] std::string unreachableAtStart() const override { return m_unreachableAtStart; }

    [[nodiscard]] wire::Packet horaServidor() override { return detail::horaServidor(); }

    [[nodiscard]] wire::Packet resp(const std::string& branch) override {
        // The packet is made only when it is filled: a kept answer is most calls.
        if (const LookupCopyPtr copy = comparableCode(branch) ? currentCopy() : nullptr) {
            return copy->answers().get(answerKey('R', {branch}), [&] {
                wire::Packet packet = respPacket();
                for (const LookupCopy::Operator& o : copy->operators)
                    if (o.branch == branch && o.responsible == "S") appendResp(packet, o);
                return packet;
            });
        }
        wire::Packet packet = respPacket();
        Result r = run(postgres_sql::kResp, {branch});
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet atividade(const std::string& branch, const std::string& operatorCode,
                                         const Situations& situations, double start, double end) override {
        wire::Packet packet = atividadePacket();
        const bool any = checkSituations(situations);
        start = checkedDate(start, "the period start");
        end = checkedDate(end, "the period end");
        if (!any) return packet;
        std::vector<Param> params = {branch, std::string(trimOperator(operatorCode))};
        for (const std::string& s : situations) params.emplace_back(s);
        params.emplace_back(timestampText(start));
        params.emplace_back(timestampText(end));
        if (joined(postgres_sql::kAtividadeLinhas, params, kAtividadeJoin, kAtividadeTaskColumn, packet)) return packet;
        Result r = run(postgres_sql::kAtividade, params);
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet diasAtividade(const std::string& branch, const std::string& operatorCode,
                                             double startDate, double endDate) override {
        wire::Packet packet = diasAtividadePacket();
        const double first = std::floor(checkedDate(startDate, "the start date"));
        const double afterLast = std::floor(checkedDate(endDate, "the end date")) + 1;
        const std::vector<Param> params = {branch, std::string(trimOperator(operatorCode)), timestampText(first),
                                           timestampText(afterLast)};
        if (joined(postgres_sql::kDiasAtividadeLinhas, params, kDiasAtividadeJoin, kDiasAtividadeTaskColumn, packet))
            return packet;
        Result r = run(postgres_sql::kDiasAtividade, params);
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet ativiGeral(const std::string& branch, const std::string& operatorCode,
                                          const Situations& situations) override {
        wire::Packet packet = ativiGeralPacket();
        if (!checkSituations(situations)) return packet;
        std::vector<Param> params = {branch, std::string(trimOperator(operatorCode))};
        const bool all = std::none_of(situations.begin(), situations.end(), [](const std::string& s) { return s.empty(); });
        if (!all)
            for (const std::string& s : situations) params.emplace_back(s);
        Result r = run(all ? postgres_sql::kAtiviGeralTodas : postgres_sql::kAtiviGeral, params);
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet respFiltro(const std::string& branch, const std::string& jobTitles,
                                          const std::string& teams, const std::string& departments,
                                          TeamMatch match) override {
        const CodeFilter cargo = parseSelection(jobTitles, "job-title");
        const CodeFilter equipe = parseSelection(teams, "team");
        const CodeFilter depto = parseSelection(departments, "department");
        if (const LookupCopyPtr copy = filterable({&cargo, &equipe, &depto}, branch) ? currentCopy() : nullptr)
            return copy->answers().get(answerKey(match == TeamMatch::Membership ? 'K' : 'V',
                                                 {branch, jobTitles, teams, departments}),
                                       [&] { return respFiltered(*copy, branch, cargo, equipe, depto, match); });
        std::vector<Param> params = {branch};
        for (const CodeFilter* f : {&cargo, &equipe, &depto}) {
            params.emplace_back(f->all ? "t" : "f");
            params.emplace_back(arrayLiteral(f->codes));
        }
        wire::Packet packet = respPacket();
        Result r = run(match == TeamMatch::Membership ? postgres_sql::kRespFiltroKal : postgres_sql::kRespFiltroVor,
                       params);
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet lookup(Lookup which) override {
        if (const LookupCopyPtr copy = currentCopy()) return copy->lookups[static_cast<std::size_t>(which)];
        wire::Packet packet = lookupPacket(which);
        Result r = run(lookup_sql::postgres(which), {});
        readInto(r.get(), packet);
        return packet;
    }

    void ping() override { (void)run(lookup_sql::kPing, {}); }

    [[nodiscard]] ActivityStore* activities() override { return this; }

    [[nodiscard]] wire::Packet processos() override {
        wire::Packet packet = processosPacket();
        Result r = run(activity_sql::postgres::kProcessos, {});
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet atividadeTarefa(const std::string& branch, const std::string& task,
                                               const std::string& activity) override {
        wire::Packet packet = atividadeTarefaPacket();
        Result r = run(activity_sql::postgres::kAtividadeTarefa, {branch, keyNumber(task), keyNumber(activity)});
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet atividadesTarefa(const std::string& branch, const std::string& task) override {
        wire::Packet packet = atividadesTarefaPacket();
        Result r = run(activity_sql::postgres::kAtividadesTarefa, {branch, keyNumber(task)});
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet sobreposicoes(const std::string& branch, const std::string& operatorCode,
                                             double start, double end, const std::string& task,
                                             const std::string& activity) override {
        wire::Packet packet = sobreposicoesPacket();
        start = checkedDate(start, "the period start");
        end = checkedDate(end, "the period end");
        Result r = run(activity_sql::postgres::kSobreposicoes,
                       {branch, std::string(trimOperator(operatorCode)), timestampText(start), timestampText(end),
                        keyNumber(task), keyNumber(activity)});
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] wire::Packet historico(const std::string& branch, const std::string& task,
                                         const std::string& activity) override {
        wire::Packet packet = historicoPacket();
        Result r = run(activity_sql::postgres::kHistorico, {branch, keyNumber(task), keyNumber(activity)});
        readInto(r.get(), packet);
        return packet;
    }

    [[nodiscard]] SavedActivity salva(const ActivityChange& change, const std::string& login) override {
        auto c = m_pool.acquire();
        PostgresActivityWrite write(*c);
        return saveActivity(write, change, login, localNow());
    }

    [[nodiscard]] LookupWatch lookupWatch() const override {
        if (!m_copies) return {};
        const LookupListener& l = m_copies->listener();
        return {l.heard(), l.connects(), LookupListener::listens(l.state())};
    }

private:
    // Runs work (reads only) on a pooled connection. A connection that was open before this call
    // may have been dropped by the server since; then the work is repeated once on a new
    // connection, so the first call after a database restart succeeds.
    template <class Work>
    std::invoke_result_t<Work&, Connection&> withConnection(Work work) {
        auto c = m_pool.acquire();
        const bool fresh = c->ensureConnected();
        if (fresh && !m_schemaChecked.load(std::memory_order_acquire)) {
            checkSchema(*c);
            m_schemaChecked.store(true, std::memory_order_release);
        }
        try {
            return work(*c);
        } catch (const ConnectionLost&) {
            c->disconnect();
            if (fresh) throw;
        }
        if (const CallContext* call = currentCall()) call->check();
        c->ensureConnected();
        try {
            return work(*c);
        } catch (const ConnectionLost&) {
            c->disconnect();
            throw;
        }
    }

    Result run(std::string_view sql, const std::vector<Param>& params) {
        return withConnection([&](Connection& c) { return c.run(sql, params); });
    }

    // The copy of the generation the database holds now, read first when the last one is older;
    // null when there is none (the caller runs its statement). One small round trip: a
    // notification may come late, or never (a dead link not yet noticed, a pooler that drops
    // LISTEN), and another program's commit must be in the next answer all the same.
    [[nodiscard]] LookupCopyPtr currentCopy() {
        if (!m_copies) return nullptr;
        Result r = run(postgres_sql::kGeracao, {});
        const std::optional<std::int64_t> generation = generationOf(r.get());
        return generation ? m_copies->atGeneration(*generation) : nullptr;
    }

    // Runs a *Linhas statement and joins its rows with the copy of the generation they carry,
    // reading the tasks that the copy does not hold yet (at that generation too). False, with the
    // packet untouched, when there is no such copy: the caller runs the joining statement instead.
    bool joined(std::string_view sql, const std::vector<Param>& params, std::span<const JoinedField> join,
                int taskColumn, wire::Packet& packet) {
        if (!m_copies) return false;
        Result r = run(sql, params);
        const int rows = PQntuples(r.get());
        // No rows: nothing to join, whatever the copies hold.
        if (rows == 0) return true;
        const std::optional<std::int64_t> generation = generationOf(r.get());
        if (!generation) return false;
        const LookupCopyPtr copy = m_copies->atGeneration(*generation);
        if (!copy) return false;
        const std::string& branch = *params[0];
        std::vector<std::int64_t> numbers(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) numbers[static_cast<std::size_t>(row)] = taskNumber(r.get(), row, taskColumn);
        std::vector<const LookupCopy::Task*> tasks;
        if (!copy->tasksOf(branch, numbers, tasks)) {
            if (!readTasks(*copy, branch, numbers, tasks)) return false;
        }
        readJoined(r.get(), *copy, std::move(tasks), join, packet);
        return true;
    }

    static std::optional<std::int64_t> generationOf(const PGresult* r) {
        if (PQntuples(r) == 0 || PQgetisnull(r, 0, 0) || PQftype(r, 0) != kInt8) return std::nullopt;
        return binaryInteger(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0), kInt8);
    }

    // Reads the tasks of numbers that copy does not hold and adds them to it; false when they are
    // of another generation than the copy's.
    bool readTasks(const LookupCopy& copy, const std::string& branch, const std::vector<std::int64_t>& numbers,
                   std::vector<const LookupCopy::Task*>& tasks) {
        std::vector<std::int64_t> missing = copy.missingTasks(branch, numbers);
        std::string list = "{";
        for (std::int64_t n : missing) {
            if (list.size() > 1) list += ',';
            list += std::to_string(n);
        }
        list += '}';
        Result r = run(postgres_sql::kTarefas, {branch, list});
        if (generationOf(r.get()) != copy.generation) return false;
        std::vector<std::pair<std::int64_t, LookupCopy::Task>> read;
        const auto text = [&](int row, int c) { return textAt(r.get(), row, c); };
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            if (PQgetisnull(r.get(), row, 1)) continue;
            read.emplace_back(taskNumber(r.get(), row, 1),
                              LookupCopy::Task{text(row, 2), text(row, 3), text(row, 4), text(row, 5), text(row, 6)});
        }
        copy.addTasks(branch, missing, std::move(read));
        return copy.tasksOf(branch, numbers, tasks);
    }

    static void appendResp(wire::Packet& packet, const LookupCopy::Operator& o) {
        packet.appendText(*o.responsible);
        packet.appendText(o.code);
        if (o.name) packet.appendText(*o.name);
        else packet.appendNull();
        packet.endRow();
    }

    // Whether the filter's codes and the branch may be compared in memory.
    static bool filterable(std::initializer_list<const CodeFilter*> filters, const std::string& branch) {
        if (!comparableCode(branch)) return false;
        for (const CodeFilter* f : filters)
            if (!std::all_of(f->codes.begin(), f->codes.end(), [](const std::string& c) { return comparableCode(c); }))
                return false;
        return true;
    }

    // kRespFiltroVor and kRespFiltroKal over the copy: the same conditions on the operators in
    // the same order. A null code matches no list.
    static wire::Packet respFiltered(const LookupCopy& copy, const std::string& branch, const CodeFilter& cargo,
                                     const CodeFilter& equipe, const CodeFilter& depto, TeamMatch match) {
        const auto in = [](const CodeFilter& f, const Text& code) {
            return f.all || (code && std::find(f.codes.begin(), f.codes.end(), *code) != f.codes.end());
        };
        const auto member = [&](const LookupCopy::Operator& o) {
            for (const std::string& team : equipe.codes)
                if (copy.memberships.count(membershipKey(o.code, team))) return true;
            return false;
        };
        wire::Packet packet = respPacket();
        for (const LookupCopy::Operator& o : copy.operators) {
            if (o.branch != branch || o.responsible != "S") continue;
            if (!in(cargo, o.jobTitle) || !in(depto, o.department)) continue;
            if (!in(equipe, o.team) && !(match == TeamMatch::Membership && member(o))) continue;
            appendResp(packet, o);
        }
        return packet;
    }

    Pool<Connection> m_pool;
    std::atomic<bool> m_schemaChecked{false};
    std::string m_unreachableAtStart;
    // Declared after the pool, so it goes first: its reader takes the pool's connections.
    std::unique_ptr<LookupCopies> m_copies;
};

// Appends one value to a COPY text row: backslash, tab, newline and carriage return escaped.
void appendCopyText(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

// Bulk loading through COPY, the server's own fast path: a million activities go in as one
// stream instead of a million round trips.
class PostgresLoader final : public DataLoader {
public:
    PostgresLoader(const std::string& conninfo, LoadMode mode) : m_connection(conninfo), m_mode(mode) {
        m_connection.ensureConnected();
        ensureSchema(m_connection);
        m_connection.exec("BEGIN");
        m_open = true;
        if (m_mode == LoadMode::Replace) {
            m_connection.exec(postgres_sql::kTruncateAll);
            for (std::string_view sql : postgres_sql::kBeforeActivities) m_connection.exec(sql);
        }
    }
    ~PostgresLoader() override {
        if (!m_open || !m_connection.raw()) return;
        if (m_copying) {
            PQputCopyEnd(m_connection.raw(), "load abandoned");
            while (PGresult* r = PQgetResult(m_connection.raw())) PQclear(r);
        }
        PQclear(PQexec(m_connection.raw(), "ROLLBACK"));
    }

    void commit() override {
        assert(m_open);
        endCopy();
        if (m_mode == LoadMode::Replace || m_rebuildActivities)
            for (std::string_view sql : postgres_sql::kAfterActivities) m_connection.exec(sql);
        m_connection.exec(postgres_sql::kAnalyze);
        m_connection.exec("COMMIT");
        m_open = false;
        // The rows are in; a failure here only leaves the tables for autovacuum to mark.
        for (std::string_view sql : postgres_sql::kAfterLoad) PQclear(PQexec(m_connection.raw(), std::string(sql).c_str()));
    }

protected:
    void put(Table table, std::span<const Cell> cells) override {
        if (!m_copying || table != m_table) {
            endCopy();
            const auto i = static_cast<std::size_t>(table);
            // A table that is still empty cannot hold a row of the same key (the import refused
            // keys given twice), so its rows go straight in as the demo fill writes them, without
            // a staging table and, for the activities, with their indexes built once at the end.
            m_staged = m_mode == LoadMode::Merge && !isEmpty(table);
            if (m_staged) {
                m_connection.exec(merge_sql::postgresMerges()[i].stage);
                m_connection.exec(merge_sql::postgresMerges()[i].copy);
            } else {
                if (m_mode == LoadMode::Merge && table == Table::AtivTarefa) {
                    for (std::string_view sql : postgres_sql::kBeforeActivities) m_connection.exec(sql);
                    m_rebuildActivities = true;
                }
                m_connection.exec(postgres_sql::kCopy[i]);
            }
            m_copying = true;
            m_table = table;
        }
        bool first = true;
        for (const Cell& cell : cells) {
            if (!first) m_buffer += '\t';
            first = false;
            switch (cell.kind) {
                case Cell::Kind::Null: m_buffer += "\\N"; break;
                case Cell::Kind::Text: appendCopyText(m_buffer, cell.text); break;
                case Cell::Kind::Integer: m_buffer += std::to_string(cell.integer); break;
                case Cell::Kind::Date: m_buffer += timestampText(cell.date); break;
            }
        }
        m_buffer += '\n';
        if (m_buffer.size() >= kFlushBytes) flush();
    }

    void remove(Table table, std::span<const Cell> key) override {
        endCopy();
        const TableLayout& layout = tableLayout(table);
        // Statements are cached by the address of their text: each table's stays in place.
        std::string& sql = m_deletes[table];
        const bool made = !sql.empty();
        if (!made) sql = "DELETE FROM " + std::string(layout.name) + " WHERE ";
        std::vector<Param> params;
        for (std::size_t i = 0; i < key.size(); ++i) {
            const bool integer = layout.columns[i].kind == ColumnKind::Integer;
            if (!made)
                sql += (i ? " AND " : "") + std::string(layout.columns[i].name) + " = $" + std::to_string(i + 1) +
                       (integer ? "::bigint" : "::varchar");
            params.emplace_back(key[i].kind == Cell::Kind::Integer ? std::to_string(key[i].integer) : std::string(key[i].text));
        }
        try {
            (void)m_connection.run(sql, params);
        } catch (const DatabaseError& e) {
            throw DatabaseError(std::string("deleting from ") + std::string(layout.name) + " failed: " + e.what(), e.detail());
        }
    }

private:
    static constexpr std::size_t kFlushBytes = 1 << 20;

    void flush() {
        if (m_buffer.empty()) return;
        if (PQputCopyData(m_connection.raw(), m_buffer.data(), static_cast<int>(m_buffer.size())) != 1)
            throw DatabaseError("loading failed: database unavailable");
        m_buffer.clear();
    }

    void endCopy() {
        if (!m_copying) return;
        flush();
        m_copying = false;
        if (PQputCopyEnd(m_connection.raw(), nullptr) != 1) throw DatabaseError("loading failed: database unavailable");
        std::string failure;
        while (PGresult* r = PQgetResult(m_connection.raw())) {
            Result owned(r);
            if (PQresultStatus(r) != PGRES_COMMAND_OK && failure.empty()) {
                const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                failure = std::string("loading ") + std::string(tableLayout(m_table).name) + " failed" +
                          (state ? std::string(" (SQLSTATE ") + state + ")" : std::string());
            }
        }
        if (!failure.empty()) throw DatabaseError(failure);
        if (m_staged) {
            try {
                if (m_table == Table::AtivTarefa) m_connection.exec(merge_sql::postgresActivityHistory());
                m_connection.exec(merge_sql::postgresMerges()[static_cast<std::size_t>(m_table)].merge);
            } catch (const DatabaseError& e) {
                throw DatabaseError(std::string("loading ") + std::string(tableLayout(m_table).name) + " failed: " + e.what());
            }
        }
    }

    [[nodiscard]] bool isEmpty(Table table) {
        Result r = m_connection.exec("SELECT NOT EXISTS (SELECT 1 FROM " + std::string(tableLayout(table).name) + ")");
        return std::string_view(PQgetvalue(r.get(), 0, 0)) == "t";
    }

    Connection m_connection;
    LoadMode m_mode;
    bool m_staged = false;             // the rows of the table being copied go through a staging table
    bool m_rebuildActivities = false;  // the activities' indexes were dropped for this load
    bool m_open = false;
    bool m_copying = false;
    Table m_table = Table::Filial;
    std::string m_buffer;
    std::map<Table, std::string> m_deletes;
};

}  // namespace

std::unique_ptr<Database> openPostgresDatabase(const std::string& conninfo, int poolSize, LookupMode lookups) {
    return std::make_unique<PostgresDatabase>(conninfo, poolSize, lookups);
}

std::unique_ptr<DataLoader> openPostgresLoader(const std::string& conninfo, LoadMode mode) {
    return std::make_unique<PostgresLoader>(conninfo, mode);
}

SchemaChange migratePostgres(const std::string& conninfo) {
    Connection c(conninfo);
    c.ensureConnected();
    return migrateSchema(c);
}

void grantPostgresRead(const std::string& conninfo, const std::string& role) {
    Connection c(conninfo);
    c.ensureConnected();
    // The role name is an identifier, quoted by libpq itself: it can name a role, nothing more.
    char* quoted = PQescapeIdentifier(c.raw(), role.c_str(), role.size());
    if (!quoted) throw DatabaseError("not a role name");
    const std::string name(quoted);
    PQfreemem(quoted);
    c.exec("BEGIN");
    try {
        c.exec("GRANT USAGE ON SCHEMA public TO " + name);
        c.exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + name);
        // Tables of later versions are readable too, without granting again.
        c.exec("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT ON TABLES TO " + name);
        // A sign-in writes its session and counts failed attempts: the one thing the serving
        // role writes.
        c.exec("GRANT INSERT, UPDATE, DELETE ON VORSESSAO, VORTENTATIVAENTRADA TO " + name);
        // A planner's save changes or adds an activity and writes its history; nothing else.
        c.exec("GRANT INSERT, UPDATE ON ATIVTAREFA TO " + name);
        c.exec("GRANT INSERT ON HISTATIVTAREFA TO " + name);
        c.exec("COMMIT");
    } catch (...) {
        if (c.raw() && PQstatus(c.raw()) == CONNECTION_OK) PQclear(PQexec(c.raw(), "ROLLBACK"));
        throw;
    }
}

std::vector<std::string> postgresKeys(const std::string& conninfo, Table table, std::size_t keyColumns) {
    std::vector<std::size_t> columns(keyColumns);
    for (std::size_t i = 0; i < keyColumns; ++i) columns[i] = i;
    return postgresValues(conninfo, table, columns);
}

std::vector<std::string> postgresValues(const std::string& conninfo, Table table, const std::vector<std::size_t>& columns) {
    const std::size_t keyColumns = columns.size();
    std::vector<std::string> keys;
    Connection c(conninfo);
    c.ensureConnected();
    const TableLayout& layout = tableLayout(table);
    Result exists = c.exec("SELECT to_regclass('" + std::string(layout.name) + "')");
    if (PQgetisnull(exists.get(), 0, 0)) return keys;
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < keyColumns; ++i) sql += (i ? ", " : "") + std::string(layout.columns[columns[i]].name);
    Result r = c.exec(sql + " FROM " + std::string(layout.name));
    const int rows = PQntuples(r.get());
    keys.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        std::string key;
        for (std::size_t i = 0; i < keyColumns; ++i) {
            key.append(PQgetvalue(r.get(), row, static_cast<int>(i)));
            key += '\x1f';
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

bool postgresHasData(const std::string& conninfo) {
    Connection c(conninfo);
    c.ensureConnected();
    ensureSchema(c);
    Result r = c.exec(postgres_sql::kCountOperators);
    return parseInteger(PQgetvalue(r.get(), 0, 0)) > 0;
}

}  // namespace vor::db::detail
