// The SQLite implementation: one file in WAL mode, so readers never wait for the demo loader or
// for each other; a pool of connections, each with its own cache of prepared statements.
#include "appserver/db/ActivitySql.h"
#include "appserver/db/ActivityStore.h"
#include "appserver/db/Backends.h"
#include "appserver/db/CallContext.h"
#include "appserver/db/LookupSql.h"
#include "appserver/db/MergeSql.h"
#include "appserver/db/NameOrder.h"
#include "appserver/db/OwnerOnly.h"
#include "appserver/db/Pool.h"
#include "appserver/db/Selections.h"
#include "appserver/db/SqliteCommits.h"
#include "appserver/db/SqliteConnection.h"
#include "appserver/db/SqliteSql.h"

#include <sqlite3.h>

#include <map>

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>
#include <unordered_map>

namespace vor::db::detail {
namespace {

// Used for the backup's source handle, which is opened through the SQLite API directly rather than
// as a Connection.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kCacheKiB = kSqliteCacheKiB;
// 512 MiB, for the single connection of a load; the pool's connections take kCacheKiB each
// instead.
constexpr int kLoaderCacheKiB = 512 * 1024;

// The backend's connections sort names as the screens do.
class Connection final : public SqliteConnection {
public:
    // SQLite registers a collation per connection, not in the file, so it is installed as soon as
    // the connection opens; a statement that names it would fail to prepare on a connection
    // without it.
    explicit Connection(const std::string& path, int cacheKiB = kCacheKiB) : SqliteConnection(path, cacheKiB) {
        installNameCollation(raw());
    }
};
using Query = SqliteQuery;
[[noreturn]] void fail(int rc, sqlite3* db = nullptr) { sqliteFail(rc, db); }

// JSON text of a list of codes, for json_each: the codes stay bound values, never SQL.
std::string jsonArray(const std::vector<std::string>& codes) {
    // The codes A and B"1 give ["A","B\"1"]; an empty list gives [], which json_each expands to no
    // rows.
    std::string out = "[";
    for (const std::string& code : codes) {
        // The opening bracket alone has size 1, so a larger size means that an element came
        // before. An empty code still writes its two quotes, so the test holds for it too.
        if (out.size() > 1) out += ',';
        out += '"';
        // The byte is taken as unsigned: with a signed char the bytes of accented UTF-8 letters
        // would be negative, pass the < 0x20 test and index kHex out of range. As it is they are
        // copied unchanged.
        for (unsigned char c : code) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

// The schema's versions in order: entry i brings a database from version i to version i + 1.
// A later version is one more entry here; every entry must be runnable inside a transaction.
const std::span<const std::string_view> kMigrations[] = {sqlite_sql::kSchemaV1, sqlite_sql::kSchemaV2,
                                                         sqlite_sql::kSchemaV3, sqlite_sql::kSchemaV4};
constexpr int kLatestVersion = static_cast<int>(std::size(kMigrations));
// Adding a migration without raising the version in the SQL header, or the reverse, stops the
// build here.
static_assert(kLatestVersion == sqlite_sql::kSchemaVersion);

// Brings the schema to this program's version in one transaction, one writer at a time, so
// concurrent starts agree and a failure leaves the database as it was. Refuses a database
// whose schema is newer than this program.
SchemaChange migrateSchema(Connection& c) {
    // The write lock is taken before the version is read. A second program starting at the same
    // time waits here, then reads the version the first one committed and finds no steps left to
    // run.
    c.exec("BEGIN IMMEDIATE");
    try {
        // This runs at each start, not only on a new database, so the statement has to accept a
        // table that is already there.
        c.exec(sqlite_sql::kVersionTable);
        std::int64_t version = 0;
        {
            // No row, or a NULL, leaves version 0, and all the migrations run. The block ends the
            // query before the migrations change the schema.
            Query q(c, sqlite_sql::kReadVersion);
            if (q.next() && !q.isNull(0)) version = q.integer(0);
        }
        if (version > kLatestVersion) throw DatabaseError(newerSchemaMessage(static_cast<int>(version), kLatestVersion));
        // A database at version 2 gives the change 2 to 4 and runs kMigrations[2] and
        // kMigrations[3], that is kSchemaV3 and kSchemaV4. One already at version 4 gives equal
        // numbers and runs neither loop nor version write.
        const SchemaChange change{static_cast<int>(version), kLatestVersion};
        // One row per upgrade that reached a new version, written once all its steps ran.
        for (auto v = version; v < kLatestVersion; ++v)
            for (std::string_view sql : kMigrations[v]) c.exec(sql);
        if (version < kLatestVersion) {
            Query q(c, sqlite_sql::kWriteVersion);
            q.bind(1, std::int64_t{kLatestVersion});
            (void)q.next();
        }
        c.exec("COMMIT");
        return change;
    } catch (...) {
        // SQLite may already have rolled back by itself after some errors, and ROLLBACK then
        // fails. That second error is dropped so that it does not hide the first.
        try {
            c.exec("ROLLBACK");
        } catch (const DatabaseError&) {
        }
        // The inner exception is finished by now, so this passes on the one that stopped the
        // migration.
        throw;
    }
}

void ensureSchema(Connection& c) { (void)migrateSchema(c); }

// A save's transaction on one connection: BEGIN IMMEDIATE takes the file's write lock at once,
// so saves follow each other and the version read is the one the write checks.
class SqliteActivityWrite final : public ActivityWrite {
public:
    // When BEGIN throws, for instance because the lock could not be had, the object was never
    // built: its destructor does not run and no ROLLBACK is sent.
    explicit SqliteActivityWrite(Connection& c) : m_c(c) {
        m_c.exec("BEGIN IMMEDIATE");
        m_open = true;
    }
    // Each way out without commit(), by exception or by return, undoes the save here. A destructor
    // must not throw, so a failing ROLLBACK is ignored.
    ~SqliteActivityWrite() override {
        if (!m_open) return;
        try {
            m_c.exec("ROLLBACK");
        } catch (const DatabaseError&) {
        }
    }

    // SQLite has no row locks: the lock on the whole file taken in the constructor already covers
    // the task, so this only tells whether it exists.
    bool lockTask(const std::string& branch, std::int64_t task) override {
        Query q(m_c, activity_sql::sqlite::kTaskExists);
        q.bind(1, branch);
        q.bind(2, task);
        return q.next();
    }
    // Column 5, the conclusion date, is left out of the initialiser and set only when it is not
    // NULL. Read as a plain number, a missing date would turn into 0, which is a real automation
    // date.
    std::optional<StoredActivity> current(const std::string& branch, std::int64_t task, std::int64_t activity) override {
        Query q(m_c, activity_sql::sqlite::kCurrent);
        bindKey(q, branch, task, activity);
        if (!q.next()) return std::nullopt;
        StoredActivity v{std::string(q.text(0)), std::string(q.text(1)), std::string(q.text(2)), q.number(3),
                         q.number(4), std::nullopt, q.integer(6)};
        if (!q.isNull(5)) v.concluded = q.number(5);
        return v;
    }
    bool processExists(const std::string& code) override {
        Query q(m_c, activity_sql::sqlite::kProcessExists);
        q.bind(1, code);
        return q.next();
    }
    std::optional<std::pair<std::string, bool>> operatorOf(const std::string& code) override {
        Query q(m_c, activity_sql::sqlite::kOperator);
        q.bind(1, code);
        if (!q.next()) return std::nullopt;
        // The flag is true for exactly "S" and false for any other text.
        return std::make_pair(std::string(q.text(0)), q.text(1) == "S");
    }
    // The number stays free until the insert, because no other connection can write while this
    // transaction holds the file's lock. It is 1 when the statement returns no row.
    std::int64_t nextActivity(const std::string& branch, std::int64_t task) override {
        Query q(m_c, activity_sql::sqlite::kNextActivity);
        q.bind(1, branch);
        q.bind(2, task);
        return q.next() ? q.integer(0) : 1;
    }
    void insert(const std::string& branch, std::int64_t task, std::int64_t activity, const StoredActivity& v) override {
        Query q(m_c, activity_sql::sqlite::kInsert);
        bindValues(q, branch, task, activity, v);
        (void)q.next();
    }
    bool update(const std::string& branch, std::int64_t task, std::int64_t activity, const StoredActivity& v,
                std::int64_t readVersion) override {
        Query q(m_c, activity_sql::sqlite::kUpdate);
        bindValues(q, branch, task, activity, v);
        // The first nine parameters are those of the insert; the tenth is the version the caller
        // read, which the statement checks against the stored one.
        q.bind(10, readVersion);
        // The statement returns a row for what it wrote, so the first step tells whether the
        // activity was updated; false means that nothing matched. The loop then steps the
        // statement to its end.
        const bool written = q.next();
        while (written && q.next()) {
        }
        return written;
    }
    void addHistory(const std::string& branch, std::int64_t task, std::int64_t activity, std::int64_t version,
                    const std::string& login, double when, const std::string& field, const std::string& before,
                    const std::string& after) override {
        Query q(m_c, activity_sql::sqlite::kAddHistory);
        bindKey(q, branch, task, activity);
        q.bind(4, version);
        q.bind(5, login);
        q.bind(6, when);
        q.bind(7, field);
        q.bind(8, before);
        q.bind(9, after);
        (void)q.next();
    }
    std::optional<std::pair<std::string, double>> lastChange(const std::string& branch, std::int64_t task,
                                                             std::int64_t activity) override {
        Query q(m_c, activity_sql::sqlite::kLastChange);
        bindKey(q, branch, task, activity);
        if (!q.next()) return std::nullopt;
        return std::make_pair(std::string(q.text(0)), q.number(1));
    }
    // The read goes through the connection that holds the transaction, so it shows the insert or
    // update just made although it is not committed yet.
    wire::Packet row(const std::string& branch, std::int64_t task, std::int64_t activity) override {
        wire::Packet packet = atividadeTarefaPacket();
        Query q(m_c, activity_sql::sqlite::kAtividadeTarefa);
        bindKey(q, branch, task, activity);
        q.readInto(packet);
        return packet;
    }
    void commit() override {
        // m_open is cleared only after COMMIT succeeded; when it throws, the destructor still
        // rolls back.
        m_c.exec("COMMIT");
        m_open = false;
    }

private:
    // Statements used with this helper must number the branch, task and activity as parameters 1
    // to 3. bindValues continues with 4 to 9, so parameters of a single statement start after
    // those.
    static void bindKey(Query& q, const std::string& branch, std::int64_t task, std::int64_t activity) {
        q.bind(1, branch);
        q.bind(2, task);
        q.bind(3, activity);
    }
    static void bindValues(Query& q, const std::string& branch, std::int64_t task, std::int64_t activity,
                           const StoredActivity& v) {
        bindKey(q, branch, task, activity);
        q.bind(4, v.process);
        q.bind(5, v.responsible);
        q.bind(6, v.situation);
        q.bind(7, v.start);
        q.bind(8, v.end);
        // An activity that is not concluded is stored as NULL, which current() reads back as
        // nullopt.
        if (v.concluded)
            q.bind(9, *v.concluded);
        else
            q.bindNull(9);
    }

    // Borrowed, not owned: the connection must outlive this object, whose destructor may still use
    // it.
    Connection& m_c;
    bool m_open = false;
};

// A number of a read's key as sent: one that is not a number matches no row.
std::int64_t keyNumber(const std::string& text) {
    // checkedNumber reports bad text by throwing SaveRefused, which fits a save. For a read, text
    // such as "abc" becomes 0 instead, and the caller gets a result rather than an error.
    try {
        return checkedNumber(text, "");
    } catch (const SaveRefused&) {
        return 0;
    }
}

// Each call borrows a connection from the pool and gives it back when it returns; the calls share
// only the pool and the kept answers. Client input that can be refused is checked before a
// connection is taken.
class SqliteDatabase final : public Database, public ActivityStore {
public:
    SqliteDatabase(const std::string& path, int poolSize, LookupMode lookups)
        : m_pool(poolSize, [path] { return std::make_unique<Connection>(path); }) {
        {
            // The schema is brought up to date before any call can run, and the block hands the
            // connection back to the pool.
            auto c = m_pool.acquire();
            ensureSchema(*c);
        }
        // This connection only watches for commits and never runs the reads themselves, so it is a
        // plain SqliteConnection without the name collation. Without Copies, m_kept stays null and
        // kept() reads each time.
        if (lookups == LookupMode::Copies) m_kept = std::make_unique<KeptAnswers>(std::make_unique<SqliteConnection>(path));
    }

    // The qualifier is needed: the bare name would find this method and call it without end.
    [[nodiscard]] wire::Packet horaServidor() override { return detail::horaServidor(); }

    [[nodiscard]] wire::Packet resp(const std::string& branch) override {
        // The letter at the start of the key keeps the kinds of answer apart: R here, K and V in
        // respFiltro, L in lookup. The connection is taken inside the lambda, so a kept answer
        // needs none from the pool.
        return kept(answerKey('R', {branch}), [&] {
            wire::Packet packet = respPacket();
            auto c = m_pool.acquire();
            Query q(*c, sqlite_sql::kResp);
            q.bind(1, branch);
            q.readInto(packet);
            return packet;
        });
    }

    [[nodiscard]] wire::Packet atividade(const std::string& branch, const std::string& operatorCode,
                                         const Situations& situations, double start, double end) override {
        wire::Packet packet = atividadePacket();
        // The dates are checked even when no situation is given, so a bad period is refused either
        // way. Only then does a call without situations return the empty packet, without touching
        // the database.
        const bool any = checkSituations(situations);
        start = checkedDate(start, "the period start");
        end = checkedDate(end, "the period end");
        if (!any) return packet;
        auto c = m_pool.acquire();
        Query q(*c, sqlite_sql::kAtividade);
        q.bind(1, branch);
        q.bind(2, trimOperator(operatorCode));
        // The four situations, empty ones included, fill parameters 3 to 6, so the period is
        // always 7 and 8.
        for (int i = 0; i < 4; ++i) q.bind(3 + i, situations[static_cast<std::size_t>(i)]);
        q.bind(7, start);
        q.bind(8, end);
        q.readInto(packet);
        return packet;
    }

    [[nodiscard]] wire::Packet diasAtividade(const std::string& branch, const std::string& operatorCode,
                                             double startDate, double endDate) override {
        wire::Packet packet = diasAtividadePacket();
        // The period is widened to whole days. From 45000.75 to 45002.25 gives first = 45000 and
        // afterLast = 45003, the midnight after the last day, so times late on day 45002 lie below
        // the upper bound.
        const double first = std::floor(checkedDate(startDate, "the start date"));
        const double afterLast = std::floor(checkedDate(endDate, "the end date")) + 1;
        auto c = m_pool.acquire();
        Query q(*c, sqlite_sql::kDiasAtividade);
        q.bind(1, branch);
        q.bind(2, trimOperator(operatorCode));
        q.bind(3, first);
        q.bind(4, afterLast);
        q.readInto(packet);
        return packet;
    }

    [[nodiscard]] wire::Packet ativiGeral(const std::string& branch, const std::string& operatorCode,
                                          const Situations& situations) override {
        wire::Packet packet = ativiGeralPacket();
        if (!checkSituations(situations)) return packet;
        auto c = m_pool.acquire();
        Query q(*c, sqlite_sql::kAtiviGeral);
        q.bind(1, branch);
        q.bind(2, trimOperator(operatorCode));
        for (int i = 0; i < 4; ++i) q.bind(3 + i, situations[static_cast<std::size_t>(i)]);
        q.readInto(packet);
        return packet;
    }

    [[nodiscard]] wire::Packet respFiltro(const std::string& branch, const std::string& jobTitles,
                                          const std::string& teams, const std::string& departments,
                                          TeamMatch match) override {
        // The selections are parsed on each call, also when the answer is already kept, so
        // malformed text throws before any key is looked up.
        const CodeFilter cargo = parseSelection(jobTitles, "job-title");
        const CodeFilter equipe = parseSelection(teams, "team");
        const CodeFilter depto = parseSelection(departments, "department");
        // The same selections run a different statement for each way of matching teams, so the
        // letter has to be part of the key.
        const char kind = match == TeamMatch::Membership ? 'K' : 'V';
        return kept(answerKey(kind, {branch, jobTitles, teams, departments}), [&] {
            wire::Packet packet = respPacket();
            auto c = m_pool.acquire();
            Query q(*c, match == TeamMatch::Membership ? sqlite_sql::kRespFiltroKal : sqlite_sql::kRespFiltroVor);
            q.bind(1, branch);
            // The branch is parameter 1; each filter then takes two, its "all" flag and its codes:
            // job titles 2 and 3, teams 4 and 5, departments 6 and 7. The order of the list below
            // must stay that of the statements.
            int index = 2;
            for (const CodeFilter* f : {&cargo, &equipe, &depto}) {
                q.bind(index++, std::int64_t{f->all});
                q.bind(index++, jsonArray(f->codes));
            }
            q.readInto(packet);
            return packet;
        });
    }

    [[nodiscard]] wire::Packet lookup(Lookup which) override {
        return kept(answerKey('L', {std::to_string(static_cast<int>(which))}), [&] {
            wire::Packet packet = lookupPacket(which);
            auto c = m_pool.acquire();
            Query q(*c, lookup_sql::sqlite(which));
            q.readInto(packet);
            return packet;
        });
    }

    void ping() override {
        auto c = m_pool.acquire();
        Query q(*c, lookup_sql::kPing);
        (void)q.next();
    }

    // The database is its own activity store, so the pointer is valid as long as the database and
    // must not be deleted by the caller.
    [[nodiscard]] ActivityStore* activities() override { return this; }

    [[nodiscard]] wire::Packet processos() override {
        wire::Packet packet = processosPacket();
        auto c = m_pool.acquire();
        Query q(*c, activity_sql::sqlite::kProcessos);
        q.readInto(packet);
        return packet;
    }

    [[nodiscard]] wire::Packet atividadeTarefa(const std::string& branch, const std::string& task,
                                               const std::string& activity) override {
        wire::Packet packet = atividadeTarefaPacket();
        auto c = m_pool.acquire();
        Query q(*c, activity_sql::sqlite::kAtividadeTarefa);
        q.bind(1, branch);
        q.bind(2, keyNumber(task));
        q.bind(3, keyNumber(activity));
        q.readInto(packet);
        return packet;
    }

    [[nodiscard]] wire::Packet atividadesTarefa(const std::string& branch, const std::string& task) override {
        wire::Packet packet = atividadesTarefaPacket();
        auto c = m_pool.acquire();
        Query q(*c, activity_sql::sqlite::kAtividadesTarefa);
        q.bind(1, branch);
        q.bind(2, keyNumber(task));
        q.readInto(packet);
        return packet;
    }

    [[nodiscard]] wire::Packet sobreposicoes(const std::string& branch, const std::string& operatorCode,
                                             double start, double end, const std::string& task,
                                             const std::string& activity) override {
        wire::Packet packet = sobreposicoesPacket();
        start = checkedDate(start, "the period start");
        end = checkedDate(end, "the period end");
        auto c = m_pool.acquire();
        Query q(*c, activity_sql::sqlite::kSobreposicoes);
        q.bind(1, branch);
        q.bind(2, trimOperator(operatorCode));
        q.bind(3, start);
        q.bind(4, end);
        // Task or activity text that is no number reaches the statement as 0 and does not refuse
        // the call.
        q.bind(5, keyNumber(task));
        q.bind(6, keyNumber(activity));
        q.readInto(packet);
        return packet;
    }

    [[nodiscard]] wire::Packet historico(const std::string& branch, const std::string& task,
                                         const std::string& activity) override {
        wire::Packet packet = historicoPacket();
        auto c = m_pool.acquire();
        Query q(*c, activity_sql::sqlite::kHistorico);
        q.bind(1, branch);
        q.bind(2, keyNumber(task));
        q.bind(3, keyNumber(activity));
        q.readInto(packet);
        return packet;
    }

    [[nodiscard]] SavedActivity salva(const ActivityChange& change, const std::string& login) override {
        auto c = m_pool.acquire();
        // Declared after the connection, so it is destroyed first: an unfinished save is rolled
        // back before the connection returns to the pool. The constructor also waits for the write
        // lock before localNow() is called, so the save's time does not include that wait.
        SqliteActivityWrite write(*c);
        return saveActivity(write, change, login, localNow());
    }

private:
    // Calls that read only tables which seldom change are answered from those kept while no
    // commit came, when the database was opened to keep them.
    template <class Read>
    wire::Packet kept(const std::string& key, Read&& read) {
        // The key must name every argument that the read depends on; otherwise two different calls
        // would share one answer.
        return m_kept ? m_kept->get(key, std::forward<Read>(read)) : read();
    }

    Pool<Connection> m_pool;
    std::unique_ptr<KeptAnswers> m_kept;
};

// One transaction runs from the constructor to commit(), with the calls of put and remove in
// between. It holds the write lock throughout, so saves wait meanwhile while readers go on with
// the old data. A loader destroyed without commit() leaves the rows as they were.
class SqliteLoader final : public DataLoader {
public:
    SqliteLoader(const std::string& path, LoadMode mode) : m_connection(path, kLoaderCacheKiB), m_mode(mode) {
        // The migration has a transaction of its own and must finish before the load's begins. A
        // new schema therefore stays even when the load is rolled back.
        ensureSchema(m_connection);
        // References are checked once over all rows at commit instead of row by row; without
        // them SQLite also empties a table at once instead of deleting row by row.
        m_connection.exec("PRAGMA foreign_keys = OFF");
        m_connection.exec("BEGIN IMMEDIATE");
        m_open = true;
        // If a DELETE throws here, the destructor does not run, since the constructor never
        // finished; m_connection is closed all the same, and that ends the transaction.
        if (m_mode == LoadMode::Replace)
            for (std::string_view sql : sqlite_sql::kDeleteAll) m_connection.exec(sql);
    }
    ~SqliteLoader() override {
        if (!m_open) return;
        try {
            m_connection.exec("ROLLBACK");
        } catch (const DatabaseError&) {
            // Closing the connection rolls back as well.
        }
    }

    void commit() override {
        // A loader commits once: no transaction is open afterwards.
        assert(m_open);
        {
            // One row comes back for each broken reference, with the referring table in column 0
            // and the table referred to in column 2; only the first is reported. The throw leaves
            // m_open true, so the destructor undoes the whole load.
            Query check(m_connection, sqlite_sql::kForeignKeyCheck);
            // Names tables only (never values), so the text stays as safe as the others.
            if (check.next())
                throw DatabaseError("data refused by a database constraint: a row of " + std::string(check.text(0)) +
                                    " refers to a row of " + std::string(check.text(2)) + " that does not exist");
        }
        // The planner's statistics are gathered inside the transaction, so readers see them
        // together with the new rows.
        m_connection.exec(sqlite_sql::kAnalyze);
        m_connection.exec("COMMIT");
        m_open = false;
    }

protected:
    void put(Table table, std::span<const Cell> cells) override {
        // The table's number is the index into kInsert and sqliteUpserts, so both must keep the
        // order of the Table enumeration.
        const auto i = static_cast<std::size_t>(table);
        // upTo: the statement's last parameter (the history's takes fewer than the row's cells).
        const auto run = [&](std::string_view sql, int upTo) {
            Query q(m_connection, sql);
            int index = 1;
            for (const Cell& cell : cells) {
                // SQLite refuses a binding beyond the last parameter. With upTo = 5 and a row of
                // nine cells, the first five are bound and the rest left out.
                if (index > upTo) break;
                switch (cell.kind) {
                    // A null cell takes its position like any other, so the later cells still meet
                    // their own columns.
                    case Cell::Kind::Null: q.bindNull(index); break;
                    case Cell::Kind::Text: q.bind(index, cell.text); break;
                    case Cell::Kind::Integer: q.bind(index, cell.integer); break;
                    case Cell::Kind::Date: q.bind(index, cell.date); break;
                }
                ++index;
            }
            (void)q.next();
        };
        const int all = static_cast<int>(cells.size());
        // The history runs before the upsert, while the table still holds the row as it was;
        // afterwards the earlier values would be overwritten.
        if (m_mode == LoadMode::Merge && table == Table::AtivTarefa)
            run(merge_sql::sqliteActivityHistory(), m_connection.parameterCount(merge_sql::sqliteActivityHistory()));
        run(m_mode == LoadMode::Merge ? std::string_view(merge_sql::sqliteUpserts()[i]) : sqlite_sql::kInsert[i], all);
    }

    void remove(Table table, std::span<const Cell> key) override {
        const TableLayout& layout = tableLayout(table);
        // Statements are cached by the address of their text: each table's stays in place.
        std::string& sql = m_deletes[table];
        // The text is built on the first removal from a table and never changed again, so later
        // keys for that table must have the same number of cells.
        const bool made = !sql.empty();
        if (!made) sql = "DELETE FROM " + std::string(layout.name) + " WHERE ";
        // Cell i is compared with column i of the layout, so a key consists of the table's leading
        // columns in order. Two cells give "a = ?1 AND b = ?2" for columns a and b.
        for (std::size_t i = 0; i < key.size() && !made; ++i)
            sql += (i ? " AND " : "") + std::string(layout.columns[i].name) + " = ?" + std::to_string(i + 1);
        Query q(m_connection, sql);
        int index = 1;
        for (const Cell& cell : key) {
            // Key cells are integers or texts: whatever is not an integer is bound as text.
            if (cell.kind == Cell::Kind::Integer) q.bind(index++, cell.integer);
            else q.bind(index++, cell.text);
        }
        (void)q.next();
    }

private:
    Connection m_connection;
    LoadMode m_mode;
    bool m_open = false;
    // A std::map never moves its elements, so a statement's text keeps its address when other
    // tables are added.
    std::map<Table, std::string> m_deletes;
};

}  // namespace

std::unique_ptr<Database> openSqliteDatabase(const std::string& path, int poolSize, LookupMode lookups) {
    return std::make_unique<SqliteDatabase>(path, poolSize, lookups);
}

// The loader returned already holds the write lock and, in Replace mode, has emptied the tables.
std::unique_ptr<DataLoader> openSqliteLoader(const std::string& path, LoadMode mode) {
    return std::make_unique<SqliteLoader>(path, mode);
}

// The connection lives only for this call. The versions returned are equal when there was nothing
// to upgrade.
SchemaChange migrateSqlite(const std::string& path) {
    Connection c(path);
    return migrateSchema(c);
}

void backupSqlite(const std::string& path, const std::string& target) {
    // The copy is made beside the target and renamed over it only when complete, so a failed
    // or interrupted backup never leaves a half-written file under the target's name.
    const std::string partial = target + ".partial";
    // Clears what an interrupted backup may have left. Usually there is no such file, so the
    // result is ignored.
    std::remove(partial.c_str());
    // A copy of the database is as private as the database itself.
    createOwnerOnly(partial);
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    // Both handles start as null, and sqlite3_close_v2 accepts null, so this works at whatever
    // stage the backup stopped.
    const auto close = [&] {
        sqlite3_close_v2(copy);
        sqlite3_close_v2(source);
    };
    // Opened read-only, a wrong path is an error instead of a new, empty database. SQLite can hand
    // back a handle even when opening fails, so the error path below closes it too.
    int rc = sqlite3_open_v2(path.c_str(), &source, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        close();
        std::remove(partial.c_str());
        fail(rc);
    }
    sqlite3_busy_timeout(source, kBusyTimeoutMs);
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
    if (!backup) {
        // A failed init leaves its error in the destination handle, so it must be read before that
        // handle is closed.
        rc = sqlite3_errcode(copy);
        close();
        std::remove(partial.c_str());
        fail(rc);
    }
    // All pages in one step: the copy is one consistent snapshot. In WAL mode the server's
    // readers and writers go on meanwhile; a writer's later pages are simply not in the copy.
    do {
        // -1 asks for all remaining pages, and SQLITE_DONE reports success. A busy or locked
        // database is tried again after 50 ms; any other error ends the loop and is reported
        // below.
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Frees the backup object and its hold on both databases, after an error too, so it comes
    // before they are closed. rc keeps the result of the last step.
    sqlite3_backup_finish(backup);
    // The copied header still says WAL mode. Switching to DELETE makes the copy complete in one
    // file, which matters because only that file is renamed. On success rc changes here from
    // SQLITE_DONE to SQLITE_OK.
    if (rc == SQLITE_DONE) rc = sqlite3_exec(copy, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    close();
    if (rc != SQLITE_DONE && rc != SQLITE_OK) {
        std::remove(partial.c_str());
        fail(rc);
    }
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        std::remove(partial.c_str());
        throw DatabaseError("backup written but not renamed to " + target);
    }
}

std::vector<std::string> sqliteKeys(const std::string& path, Table table, std::size_t keyColumns) {
    std::vector<std::size_t> columns(keyColumns);
    // Asks for the leading columns: keyColumns = 2 gives the indexes 0 and 1.
    for (std::size_t i = 0; i < keyColumns; ++i) columns[i] = i;
    return sqliteValues(path, table, columns);
}

std::vector<std::string> sqliteValues(const std::string& path, Table table, const std::vector<std::size_t>& columns) {
    const std::size_t keyColumns = columns.size();
    std::vector<std::string> keys;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // The handle has to be closed even though opening failed.
        sqlite3_close_v2(db);
        return keys;  // no file yet: no rows either
    }
    const TableLayout& layout = tableLayout(table);
    std::string sql = "SELECT ";
    // Table and column names come from the program's own layout, and each index must lie within
    // it.
    for (std::size_t i = 0; i < keyColumns; ++i) sql += (i ? ", " : "") + std::string(layout.columns[columns[i]].name);
    sql += " FROM " + std::string(layout.name);
    sqlite3_stmt* stmt = nullptr;
    // A table that is not there yet has no keys; any other failure shows at the import's load.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string key;
            for (std::size_t i = 0; i < keyColumns; ++i) {
                // SQLite converts integers to text here, so 7 reads as "7". NULL comes back as a
                // null pointer and counts as empty text.
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, static_cast<int>(i)));
                key += t ? t : "";
                // The separator follows every value, the last included: "01" and 7 give "01",
                // 0x1F, "7", 0x1F. Without it "a","bc" and "ab","c" would make the same key. Keys
                // compared with these must be built the same way.
                key += '\x1f';
            }
            keys.push_back(std::move(key));
        }
    }
    // Finalizing a null statement does nothing, so this also covers a failed prepare.
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return keys;
}

bool sqliteHasData(const std::string& path) {
    Connection c(path);
    // An empty database gets its tables first, so the count below has a table to read and gives 0.
    // Unlike sqliteValues, this call can therefore change the file.
    ensureSchema(c);
    Query q(c, sqlite_sql::kCountOperators);
    return q.next() && q.integer(0) > 0;
}

}  // namespace vor::db::detail
