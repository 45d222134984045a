// Opening, schema creation, loading and failures of the database layer.
#include "Backends.h"

#include "appserver/db/CallContext.h"
#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "appserver/db/Schema.h"
#include "appserver/db/DemoData.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vor::db::test {
namespace {

void loadOneOperator(const std::string& url, const std::string& code) {
    auto l = openLoader(url);
    l->add(BranchRow{"0001", "Matriz"});
    l->add(OperatorRow{code, "Operador " + code, "0001", true, std::nullopt, std::nullopt, std::nullopt});
    l->commit();
}

std::vector<std::string> operators(Database& db) {
    const wire::Packet p = db.resp("0001");
    std::vector<std::string> out;
    for (std::size_t r = 0; r < p.rowCount(); ++r) out.emplace_back(p.text(r, 1));
    return out;
}

// Only the two schemes are databases; anything else is a caller's mistake, not a database failure.
TEST(OpenDatabase, OtherSchemesAreInvalidArguments) {
    for (const char* url : {"", "sqlite:", "mysql://localhost/x", "SQLITE:x.db", "file:x.db", "x.db"}) {
        EXPECT_THROW((void)openDatabase(url), std::invalid_argument) << url;
        EXPECT_THROW((void)openLoader(url), std::invalid_argument) << url;
    }
    EXPECT_THROW((void)openDatabase("sqlite:/tmp/x.db", 0), std::invalid_argument);
}

// A database that cannot be used fails with a plain message that a client may see.
TEST(OpenDatabase, UnusableDatabaseGivesAPlainDatabaseError) {
    testsupport::TempDir dir;
    const auto garbage = dir.path() / "garbage.db";
    std::ofstream(garbage) << std::string(4096, 'x');
    struct Case {
        std::string url, message;
    };
    const Case cases[] = {
        {"sqlite:" + garbage.string(), "database file is damaged or not a database"},
        {"sqlite:" + (dir.path() / "missing" / "x.db").string(), "database unavailable"},
    };
    for (const Case& c : cases) {
        try {
            (void)openDatabase(c.url);
            ADD_FAILURE() << "opened " << c.url;
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.url;
        }
    }
    // A PostgreSQL server that does not answer (nothing listens on port 1 of the loopback) is
    // served all the same: it says why, and every call fails plainly until it answers.
    const auto unreachable = openDatabase("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2");
    EXPECT_NE(unreachable->unreachableAtStart(), "");
    try {
        (void)unreachable->resp("0001");
        ADD_FAILURE() << "a call answered without a database";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "database unavailable");
    }
}

class Backends : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres && !testsupport::postgresAvailable())
            GTEST_SKIP() << "PostgreSQL is not installed";
    }
    // A fresh database for this test.
    std::string fresh(const std::string& name) { return freshDatabaseUrl(GetParam(), name); }
};

// Opening creates the schema once; opening again keeps it and its rows.
TEST_P(Backends, SchemaIsCreatedOnceAndKept) {
    const std::string url = fresh("schema_kept");
    EXPECT_FALSE(databaseHasData(url));
    loadOneOperator(url, "OP1");
    { auto a = openDatabase(url); }
    auto b = openDatabase(url);
    EXPECT_EQ(operators(*b), std::vector<std::string>{"OP1"});
    EXPECT_TRUE(databaseHasData(url));
    EXPECT_EQ(plainQuery(url, "SELECT NRVERSAO FROM SCHEMAVERSAO"), std::vector<std::vector<std::string>>{{"4"}});
}

// A database made by version 1 gets the index of the longest spans, the activities' versions,
// history and plan rights and (PostgreSQL) the lookups' generation, the triggers that count it
// and the activity index of version 4 when it is migrated, and keeps its rows.
TEST_P(Backends, OlderSchemaIsBroughtUpToDate) {
    const std::string url = fresh("schema_v1");
    loadOneOperator(url, "OP1");
    // What versions 2 and 3 added goes again.
    const std::string v3 = "DROP TABLE HISTATIVTAREFA; DROP TABLE VORUSUARIOPLANO; ALTER TABLE ATIVTAREFA DROP COLUMN NRVERSAO;";
    plainExec(url, GetParam() == Backend::Sqlite
                       ? v3 + "DROP INDEX ATIVTAREFA_DURACAO; DELETE FROM SCHEMAVERSAO; INSERT INTO SCHEMAVERSAO VALUES (1)"
                       : v3 + "DROP INDEX ATIVTAREFA_DURACAO; DROP INDEX TAREFA_LINHA; DROP STATISTICS ATIVTAREFA_RESP_DEP;"
                              " DROP TABLE VORGERACAO; DROP FUNCTION VORCONSULTAALTERADA() CASCADE;"
                              " DELETE FROM SCHEMAVERSAO; INSERT INTO SCHEMAVERSAO VALUES (1)");
    const std::string indexes = GetParam() == Backend::Sqlite
                                    ? "SELECT COUNT(*) FROM sqlite_master WHERE name = 'ATIVTAREFA_DURACAO'"
                                    : "SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'ativtarefa_duracao'";
    ASSERT_EQ(plainQuery(url, indexes), std::vector<std::vector<std::string>>{{"0"}});
    (void)migrateDatabase(url);
    auto db = openDatabase(url);
    EXPECT_EQ(operators(*db), std::vector<std::string>{"OP1"});
    EXPECT_EQ(plainQuery(url, indexes), std::vector<std::vector<std::string>>{{"1"}});
    EXPECT_EQ(plainQuery(url, "SELECT MAX(NRVERSAO) FROM SCHEMAVERSAO"), std::vector<std::vector<std::string>>{{"4"}});
    EXPECT_EQ(plainQuery(url, "SELECT COUNT(*) FROM ATIVTAREFA WHERE NRVERSAO <> 1"), std::vector<std::vector<std::string>>{{"0"}});
    if (GetParam() == Backend::Postgres) {
        EXPECT_EQ(plainQuery(url, "SELECT COUNT(*) FROM VORGERACAO"), std::vector<std::vector<std::string>>{{"1"}});
        EXPECT_EQ(plainQuery(url, "SELECT COUNT(*) FROM pg_trigger WHERE tgname LIKE '%_alterada'"),
                  std::vector<std::vector<std::string>>{{"12"}});
        // The activity index with the planned end among its keys, under its own name.
        EXPECT_EQ(plainQuery(url, "SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'ativtarefa_resp'"
                                  " AND indexdef LIKE '%nrplativtare, dtfipativtar) INCLUDE%'"),
                  std::vector<std::vector<std::string>>{{"1"}});
    }
    EXPECT_EQ(plainQuery(url, "SELECT COUNT(*) FROM HISTATIVTAREFA"), std::vector<std::vector<std::string>>{{"0"}});
    EXPECT_EQ(plainQuery(url, "SELECT COUNT(*) FROM VORUSUARIOPLANO"), std::vector<std::vector<std::string>>{{"0"}});
}

// A loader replaces all rows on commit; one abandoned without commit changes nothing.
TEST_P(Backends, LoadingReplacesEverythingOrNothing) {
    const std::string url = fresh("replace");
    loadOneOperator(url, "OLD");
    auto db = openDatabase(url);
    {
        auto l = openLoader(url);
        l->add(BranchRow{"0001", "Matriz"});
        l->add(OperatorRow{"NEW", "Operador novo", "0001", true, std::nullopt, std::nullopt, std::nullopt});
        // Destroyed without commit.
    }
    EXPECT_EQ(operators(*db), std::vector<std::string>{"OLD"});
    loadOneOperator(url, "NEW");
    EXPECT_EQ(operators(*db), std::vector<std::string>{"NEW"});
}

// A load that fails part-way leaves the previous content.
TEST_P(Backends, FailedLoadLeavesThePreviousContent) {
    const std::string url = fresh("failed_load");
    loadOneOperator(url, "OLD");
    EXPECT_THROW(
        {
            auto l = openLoader(url);
            l->add(BranchRow{"0001", "Matriz"});
            // Refers to a branch that does not exist.
            l->add(OperatorRow{"NEW", "Operador", "0009", true, std::nullopt, std::nullopt, std::nullopt});
            l->commit();
        },
        DatabaseError);
    auto db = openDatabase(url);
    EXPECT_EQ(operators(*db), std::vector<std::string>{"OLD"});
}

// Rows that either database would refuse or silently keep are refused alike before they reach it.
TEST_P(Backends, LoaderRefusesBadRowsAlike) {
    const std::string url = fresh("bad_rows");
    auto l = openLoader(url);
    EXPECT_THROW(l->add(BranchRow{"00001", "Too long a code"}), std::invalid_argument);
    EXPECT_THROW(l->add(BranchRow{"", "Empty code"}), std::invalid_argument);
    EXPECT_THROW(l->add(DepartmentRow{"ABC", std::string(31, 'x')}), std::invalid_argument);
    // Characters are counted, not bytes: thirty accented letters fit.
    std::string accented;
    for (int i = 0; i < 30; ++i) accented += "é";
    EXPECT_NO_THROW(l->add(DepartmentRow{"ABC", accented}));
    ActivityRow a{"0001", 1, 1, "P", "OP", 'P', std::nan(""), 1, std::nullopt, std::nullopt};
    EXPECT_THROW(l->add(a), std::invalid_argument);
    a.plannedStart = -1;
    EXPECT_THROW(l->add(a), std::invalid_argument);
}

// A database written by a newer server is not touched.
TEST_P(Backends, NewerSchemaIsRefused) {
    const std::string url = fresh("newer");
    loadOneOperator(url, "OP1");
    if (GetParam() == Backend::Sqlite) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(url.substr(7).c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "INSERT INTO SCHEMAVERSAO VALUES (99)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    } else {
        PGconn* conn = PQconnectdb(url.c_str());
        PQclear(PQexec(conn, "INSERT INTO SCHEMAVERSAO VALUES (99)"));
        PQfinish(conn);
    }
    EXPECT_THROW((void)openDatabase(url), DatabaseError);
}

// A statement of a call that is past its deadline is stopped in the database: the call fails
// with the timeout, and the next call on the same connections is served.
TEST_P(Backends, StatementPastItsDeadlineIsStopped) {
    const std::string url = fresh("deadline");
    fillDemoData(url, DemoOptions{7, 2000});
    auto database = openDatabase(url, 1);
    const Situations all = {"P", "A", "I", "C"};
    const std::string op = operators(*database).at(0);
    // Every activity of the operator, over all time: a statement of many steps.
    const auto dayList = [&] { return database->atividade("0001", op, all, 1.0, 2958000.0).rowCount(); };
    const std::size_t rows = dayList();
    ASSERT_GT(rows, 10u);
    {
        CallContext call(std::chrono::milliseconds(1));
        while (call.stopReason() == CancelReason::None) std::this_thread::yield();
        CallScope scope(call);
        try {
            (void)dayList();
            ADD_FAILURE() << "the call ran past its deadline";
        } catch (const CallCancelled& e) {
            EXPECT_EQ(e.reason(), CancelReason::Deadline);
            EXPECT_NE(std::string(e.what()).find("timeout"), std::string::npos) << e.what();
        }
    }
    CallContext next(std::chrono::seconds(10));
    CallScope scope(next);
    EXPECT_EQ(dayList(), rows);
}

INSTANTIATE_TEST_SUITE_P(Backends, Backends, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// The SQLite file and its -wal and -shm files are readable by their owner only, whatever the
// umask: they hold the whole business's data.
TEST(OpenDatabase, SqliteFilesAreOwnerOnly) {
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "owner.db").string();
    const mode_t previous = ::umask(0);
    {
        auto database = openDatabase("sqlite:" + path, 1);
        (void)database->resp("0001");
        for (const char* suffix : {"", "-wal", "-shm"}) {
            struct stat st {};
            ASSERT_EQ(::stat((path + suffix).c_str(), &st), 0) << suffix;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
        }
    }
    ::umask(previous);
}

// After the PostgreSQL server restarts, the next call succeeds on a new connection; while it is
// down, calls fail with a plain message and the server object stays usable.
TEST(PostgresReconnect, NextCallAfterARestartSucceeds) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "PostgreSQL is not installed";
    testsupport::PostgresServer server;
    loadOneOperator(server.url(), "OP1");
    auto db = openDatabase(server.url(), 2);
    ASSERT_EQ(operators(*db), std::vector<std::string>{"OP1"});

    server.restart();
    EXPECT_EQ(operators(*db), std::vector<std::string>{"OP1"});

    server.stop();
    try {
        (void)db->resp("0001");
        ADD_FAILURE() << "a call succeeded with the database down";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "database unavailable");
    }
    server.start();
    EXPECT_EQ(operators(*db), std::vector<std::string>{"OP1"});
}

}  // namespace
}  // namespace vor::db::test
