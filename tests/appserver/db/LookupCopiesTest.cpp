// The lookup tables kept in the server's memory stay exact: every answer equals the one of the
// statements that read every table at each call, and a change that another program makes is in
// the next answer once the database has notified it (PostgreSQL) or at once (SQLite, whose
// answers are kept only while no commit came to its file), on both databases.
#include "Backends.h"

#include "appserver/db/ActivityStore.h"
#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "appserver/db/SqliteCommits.h"
#include "support/PostgresServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vor::db::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDay = 45361;  // 10 March 2024
constexpr double kHour = 1.0 / 24;
const Situations kAll = {"P", "A", "I", "C"};

// A branch with operators of accented names, teams and job titles, a task of every kind of link
// (work item and project, client, prospect and town, none at all) and activities on kDay.
void loadFixture(const std::string& url) {
    auto l = openLoader(url);
    l->add(BranchRow{"0001", "Matriz"});
    l->add(BranchRow{"0002", "Filial"});
    l->add(DepartmentRow{"D02", "Engenharia"});
    l->add(DepartmentRow{"D01", "Comercial"});
    l->add(TeamRow{"T1", "Vendas"});
    l->add(TeamRow{"T2", "Ênfase"});
    l->add(TeamRow{"T3", "Apoio"});
    l->add(JobTitleRow{"C1", "Programador"});
    l->add(JobTitleRow{"C2", "Analista"});
    const char* names[] = {"Ângela", "angela", "Angela", "Ação Silva", "Élcio Rocha", "Vitória", "Vitória", "Otávio"};
    for (int i = 0; i < 8; ++i)
        l->add(OperatorRow{"OP" + std::to_string(20 - i), names[i], i == 7 ? "0002" : "0001", i != 5, i % 2 ? "D01" : "D02",
                           i % 3 ? "T1" : "T2", i % 2 ? "C1" : "C2"});
    for (auto [op, team] : {std::pair{"OP20", "T3"}, {"OP19", "T2"}, {"OP15", "T3"}}) l->add(MembershipRow{op, team});
    l->add(CityRow{3509502, "Campinas", "SP"});
    l->add(ClientRow{"C-1", "Padaria Aurora", "Padaria Aurora Ltda.", 3509502});
    l->add(ProspectRow{"P-1", "Hotel Estrela", 3509502});
    l->add(ProspectRow{"P-2", "Pousada Sem Cidade", std::nullopt});
    l->add(ProjectRow{"PRJ1", "Implantação do ERP", "C-1"});
    l->add(WorkItemRow{"IT1", "Parametrização", "PRJ1"});
    l->add(ProcessRow{"VISITA", "Visita técnica"});
    l->add(ProcessRow{"REUNIAO", "Reunião"});
    l->add(TaskRow{"0001", 10, "Com tudo", "IT1", "C-1", "P-1", "F-9"});
    l->add(TaskRow{"0001", 11, "Só o prospect", std::nullopt, std::nullopt, "P-2", std::nullopt});
    l->add(TaskRow{"0001", 12, "Sem nada", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    std::int64_t n = 0;
    for (std::int64_t task : {10, 11, 12})
        for (int h = 8; h < 12; ++h)
            l->add(ActivityRow{"0001", task, ++n, n % 2 ? "VISITA" : "REUNIAO", "OP20", "PAIC"[n % 4], kDay + h * kHour,
                               kDay + (h + 1) * kHour, std::nullopt, std::nullopt});
    l->commit();
}

// Every call that reads a lookup table, by name.
using Call = std::function<wire::Packet(Database&)>;
const std::vector<std::pair<std::string, Call>>& calls() {
    static const std::vector<std::pair<std::string, Call>> all = {
        {"resp", [](Database& d) { return d.resp("0001"); }},
        {"resp of another branch", [](Database& d) { return d.resp("0002"); }},
        {"resp of no branch", [](Database& d) { return d.resp("9999"); }},
        {"filter all", [](Database& d) { return d.respFiltro("0001", "T", "T", "T", TeamMatch::OperatorTeam); }},
        {"filter by team", [](Database& d) { return d.respFiltro("0001", "T", "'T2','T3'", "T", TeamMatch::OperatorTeam); }},
        {"filter by membership",
         [](Database& d) { return d.respFiltro("0001", "T", "'T2','T3'", "T", TeamMatch::Membership); }},
        {"filter by title and department",
         [](Database& d) { return d.respFiltro("0001", "'C1'", "T", "'D01','D02'", TeamMatch::Membership); }},
        {"filter by nothing known", [](Database& d) { return d.respFiltro("0001", "'ZZ'", "T", "T", TeamMatch::Membership); }},
        {"departments", [](Database& d) { return d.lookup(Lookup::Departments); }},
        {"teams", [](Database& d) { return d.lookup(Lookup::Teams); }},
        {"job titles", [](Database& d) { return d.lookup(Lookup::JobTitles); }},
        {"activities", [](Database& d) { return d.atividade("0001", "OP20        ", kAll, kDay, kDay + 1); }},
        {"activities of two situations",
         [](Database& d) { return d.atividade("0001", "OP20", {"P", "", "I", ""}, kDay, kDay + 1); }},
        {"week days", [](Database& d) { return d.diasAtividade("0001", "OP20", kDay, kDay + 6); }},
    };
    return all;
}

// Compares every call's answer on db with that of the statements on url.
void expectAnswersOfTheStatements(Database& db, const std::string& url, const std::string& when) {
    auto reference = openDatabase(url, 1, LookupMode::Statements);
    for (const auto& [name, call] : calls()) EXPECT_TRUE(call(db) == call(*reference)) << name << ", " << when;
}

// Runs a program to its end with one more environment variable (the database's URL travels
// there, not in its arguments), its output to log. Returns its exit status, -1 when it cannot run.
int runProcess(const std::vector<std::string>& args, const std::string& extraEnvironment, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(extraEnvironment.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> column(const wire::Packet& p, const char* name) {
    std::vector<std::string> out;
    const auto c = static_cast<std::size_t>(p.fieldIndex(name));
    for (std::size_t r = 0; r < p.rowCount(); ++r) out.emplace_back(p.isNull(r, c) ? "NULL" : std::string(p.text(r, c)));
    return out;
}

class LookupCopies : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        m_url = freshDatabaseUrl(GetParam(), "lookupcopies_" + std::to_string(++s_count));
        if (m_url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        loadFixture(m_url);
        m_db = openDatabase(m_url, 2);
        waitUntil([&] { return GetParam() == Backend::Sqlite || m_db->lookupWatch().listening; }, "listening");
    }

    // Runs change as another program would, then waits until the database has heard of it.
    void changeElsewhere(const std::function<void()>& change) {
        const std::uint64_t before = m_db->lookupWatch().heard;
        change();
        waitUntil([&] { return GetParam() == Backend::Sqlite || m_db->lookupWatch().heard > before; }, "notified");
    }

    static inline int s_count = 0;
    std::string m_url;
    std::unique_ptr<Database> m_db;
};

// Each answer, read twice (the second from the copies), equals the statements' answer: the
// same rows, values and order, accented names sorted as the database sorts them.
TEST_P(LookupCopies, AnswersAreThoseOfTheStatements) {
    expectAnswersOfTheStatements(*m_db, m_url, "first");
    expectAnswersOfTheStatements(*m_db, m_url, "again");
    if (GetParam() == Backend::Postgres) {
        std::vector<std::string> names;
        for (const auto& row : plainQuery(m_url, "SELECT NMOPERADOR FROM OPERADOR WHERE CDFILIAL = '0001' AND IDRESP = 'S'"
                                                 " ORDER BY NMOPERADOR COLLATE \"pt-BR-x-icu\", CDOPERADOR"))
            names.push_back(row[0]);
        EXPECT_EQ(column(m_db->resp("0001"), "NMOPERADOR"), names);
    }
}

// A change of any lookup table made by another program, directly in SQL, is in the next answer
// once the database has notified it; the answers are the statements' again.
struct OtherProgramsChange {
    const char* what;
    const char* sql;
};
TEST_P(LookupCopies, ChangeMadeElsewhereIsInTheNextAnswer) {
    static const OtherProgramsChange kChanges[] = {
        {"an operator renamed", "UPDATE OPERADOR SET NMOPERADOR = 'Zuleica' WHERE CDOPERADOR = 'OP18'"},
        {"an operator added", "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, CDFILIAL, IDRESP, CDDEPTO, CDEQUIPETRAB, CDCARGO)"
                              " VALUES ('OP99', 'Álvaro', '0001', 'S', 'D01', 'T3', 'C1')"},
        {"an operator no longer responsible", "UPDATE OPERADOR SET IDRESP = 'N' WHERE CDOPERADOR = 'OP20'"},
        {"an operator to another team", "UPDATE OPERADOR SET CDEQUIPETRAB = 'T3' WHERE CDOPERADOR = 'OP16'"},
        {"a membership removed", "DELETE FROM EQUIPEOPER WHERE CDOPERADOR = 'OP19'"},
        {"a team renamed", "UPDATE EQUIPETRAB SET NMEQUIPETRAB = 'Atendimento' WHERE CDEQUIPETRAB = 'T1'"},
        {"a department added", "INSERT INTO DEPARTAMENTO (CDDEPTO, NMDEPTO) VALUES ('D00', 'Diretoria')"},
        {"a job title renamed", "UPDATE CARGO SET NMCARGO = 'Desenvolvedor' WHERE CDCARGO = 'C1'"},
        {"a process renamed", "UPDATE PROCESSO SET NMPROCESSO = 'Visita ao cliente' WHERE CDPROCESSO = 'VISITA'"},
        {"a client renamed", "UPDATE CLIENTE SET NMFANTCLIE = 'Padaria Nova' WHERE CDCLIENTE = 'C-1'"},
        {"a town renamed", "UPDATE MUNICIPIO SET NMMUNICIPIO = 'Campinas (SP)' WHERE CDMUNICIPIO = 3509502"},
        {"a prospect moved", "UPDATE PROSPECT SET CDMUNICIPIO = NULL WHERE CDPROSPECT = 'P-1'"},
        {"a project renamed", "UPDATE PROJETO SET NMPROJETO = 'Nova implantação' WHERE CDPROJETO = 'PRJ1'"},
        {"a work item renamed", "UPDATE ITEMTRAB SET NMITEMTRAB = 'Treinamento' WHERE CDITEMTRAB = 'IT1'"},
        {"a task's client taken away", "UPDATE TAREFA SET CDCLIENTE = NULL WHERE NRTAREFA = 10"},
        {"a task renamed", "UPDATE TAREFA SET DSREFETAREFA = 'Outra referência' WHERE NRTAREFA = 11"},
    };
    for (const OtherProgramsChange& c : kChanges) {
        std::vector<wire::Packet> before;
        for (const auto& [name, call] : calls()) before.push_back(call(*m_db));
        changeElsewhere([&] { plainExec(m_url, c.sql); });
        expectAnswersOfTheStatements(*m_db, m_url, c.what);
        bool changed = false;
        for (std::size_t i = 0; i < calls().size(); ++i) changed = changed || !(calls()[i].second(*m_db) == before[i]);
        EXPECT_TRUE(changed) << c.what << " changed no answer: the case proves nothing";
    }
}

// The activity rows carry the lookups' generation of their own snapshot: a process renamed or a
// task changed is in the very next day list, before any notification could have come.
TEST_P(LookupCopies, ActivityRowsNeverMeetAnOlderCopy) {
    (void)m_db->atividade("0001", "OP20", kAll, kDay, kDay + 1);
    (void)m_db->diasAtividade("0001", "OP20", kDay, kDay + 6);
    for (const char* name : {"Visita ao cliente", "Visita de novo"}) {
        plainExec(m_url, std::string("UPDATE PROCESSO SET NMPROCESSO = '") + name + "' WHERE CDPROCESSO = 'VISITA'");
        const std::vector<std::string> processes = column(m_db->atividade("0001", "OP20", kAll, kDay, kDay + 1), "NMPROCESSO");
        EXPECT_EQ(std::count(processes.begin(), processes.end(), name), 6) << name;
        const std::vector<std::string> week = column(m_db->diasAtividade("0001", "OP20", kDay, kDay + 6), "NMPROCESSO");
        EXPECT_EQ(std::count(week.begin(), week.end(), name), 6) << name;
        plainExec(m_url, std::string("UPDATE TAREFA SET DSREFETAREFA = '") + name + "' WHERE NRTAREFA = 12");
        const std::vector<std::string> refs = column(m_db->diasAtividade("0001", "OP20", kDay, kDay + 6), "DSREFETAREFA");
        EXPECT_EQ(std::count(refs.begin(), refs.end(), name), 4) << name;
    }
}

// Another program's change of a list is in the very next answer, with no wait for its
// notification, which may come late or never.
TEST_P(LookupCopies, ListChangedElsewhereIsInTheVeryNextAnswer) {
    (void)m_db->resp("0001");
    for (const char* name : {"Zélia Nova", "Ábner Novo"}) {
        plainExec(m_url, std::string("UPDATE OPERADOR SET NMOPERADOR = '") + name + "' WHERE CDOPERADOR = 'OP20'");
        const std::vector<std::string> names = column(m_db->resp("0001"), "NMOPERADOR");
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
}

// A planner's save through this database (its process, its span, a new activity) is in the next
// day list and week, joined with the lookups as the statements join them.
TEST_P(LookupCopies, SaveThroughThisDatabaseIsInTheNextAnswer) {
    expectAnswersOfTheStatements(*m_db, m_url, "before the saves");
    ActivityStore& store = *m_db->activities();
    const wire::Packet row = store.atividadeTarefa("0001", "12", "9");
    ASSERT_EQ(row.rowCount(), 1u);
    ActivityChange change{"0001", "12", "9", row.number(0, static_cast<std::size_t>(row.fieldIndex("NRVERSAO"))),
                          "VISITA", "OP20", "P", kDay + 13 * kHour, kDay + 14 * kHour, 0};
    (void)store.salva(change, "planner");
    change.activity.clear();
    change.version = 0;
    change.task = "11";
    change.process = "REUNIAO";
    change.plannedStart = kDay + 15 * kHour;
    change.plannedEnd = kDay + 16 * kHour;
    (void)store.salva(change, "planner");
    expectAnswersOfTheStatements(*m_db, m_url, "after the saves");
    const wire::Packet day = m_db->atividade("0001", "OP20", kAll, kDay, kDay + 1);
    EXPECT_EQ(column(day, "NMPROCESSO").back(), "Reunião");
    EXPECT_EQ(column(day, "NMFANTPROS").back(), "Pousada Sem Cidade");
    EXPECT_EQ(day.rowCount(), 13u);
}

// vorserver import, a process of its own, changes the lookups; the next answer has its rows.
TEST_P(LookupCopies, ImportByAnotherProcessIsInTheNextAnswer) {
    expectAnswersOfTheStatements(*m_db, m_url, "before the import");
    testsupport::TempDir folder("vorimport-");
    std::ofstream(folder.path() / "operador.csv") << "CDOPERADOR,NMOPERADOR,CDFILIAL,IDRESP,CDDEPTO,CDEQUIPETRAB,CDCARGO\n"
                                                  << "OP20,Úrsula Prado,0001,S,D01,T1,C2\n"
                                                  << "OP98,Bárbara Lins,0001,S,D02,T3,C1\n";
    std::ofstream(folder.path() / "processo.csv") << "CDPROCESSO,NMPROCESSO\nREUNIAO,Reunião de equipe\n";
    const std::string log = (folder.path() / "log").string();
    changeElsewhere([&] {
        ASSERT_EQ(runProcess({VOR_SERVER_BINARY, "import", folder.path().string()}, "VOR_DB=" + m_url, log), 0)
            << std::ifstream(log).rdbuf();
    });
    expectAnswersOfTheStatements(*m_db, m_url, "after the import");
    const std::vector<std::string> names = column(m_db->resp("0001"), "NMOPERADOR");
    EXPECT_NE(std::find(names.begin(), names.end(), "Úrsula Prado"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Bárbara Lins"), names.end());
}

// Answers read while another connection commits are never kept past a commit they miss: once the
// writer stops, every answer is the statements' again, and the last name written is in it.
TEST_P(LookupCopies, AnswerReadDuringCommitsIsNotKeptPastThem) {
    constexpr int kCommits = 1000;
    std::atomic<bool> writing{true};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (writing) (void)m_db->resp("0001");
        });
    int written = 0;
    try {
        // One connection that commits as fast as it can, so that commits fall inside the reads.
        PlainWriter writer(m_url);
        writer.exec(GetParam() == Backend::Sqlite ? "PRAGMA synchronous = OFF" : "SET synchronous_commit = off");
        for (; written < kCommits; ++written)
            writer.exec("UPDATE OPERADOR SET NMOPERADOR = 'Nome " + std::to_string(written) + "' WHERE CDOPERADOR = 'OP18'");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    writing = false;
    for (std::thread& t : readers) t.join();
    ASSERT_EQ(written, kCommits);
    // SQLite's answers are exact at once; PostgreSQL's once the last notification is heard.
    if (GetParam() == Backend::Sqlite) expectAnswersOfTheStatements(*m_db, m_url, "right after the commits");
    changeElsewhere([&] { plainExec(m_url, "UPDATE OPERADOR SET NMOPERADOR = 'Nome final' WHERE CDOPERADOR = 'OP18'"); });
    expectAnswersOfTheStatements(*m_db, m_url, "after the commits");
    const std::vector<std::string> names = column(m_db->resp("0001"), "NMOPERADOR");
    EXPECT_NE(std::find(names.begin(), names.end(), "Nome final"), names.end());
}

// SQLite's own shell, another process that shares nothing of ours but the file, writes the
// lookups directly, in one statement and in a transaction of several; the next answer has them.
TEST_P(LookupCopies, DirectWriteByAnotherProcessIsInTheNextAnswer) {
    if (GetParam() == Backend::Postgres) GTEST_SKIP() << "psql's writes are plainExec's: the change table covers them";
    expectAnswersOfTheStatements(*m_db, m_url, "before");
    testsupport::TempDir folder("vorsqlite3-");
    const std::string log = (folder.path() / "log").string();
    const std::string file = m_url.substr(std::string("sqlite:").size());
    const char* writes[] = {
        "UPDATE OPERADOR SET NMOPERADOR = 'Zélia' WHERE CDOPERADOR = 'OP17'",
        "BEGIN; UPDATE EQUIPETRAB SET NMEQUIPETRAB = 'Zona' WHERE CDEQUIPETRAB = 'T3';"
        " DELETE FROM EQUIPEOPER WHERE CDOPERADOR = 'OP15'; UPDATE OPERADOR SET IDRESP = 'N' WHERE CDOPERADOR = 'OP16'; COMMIT",
    };
    for (const char* sql : writes) {
        const wire::Packet before = m_db->resp("0001");
        ASSERT_EQ(runProcess({"/usr/bin/sqlite3", file, sql}, "VOR_UNUSED=1", log), 0) << std::ifstream(log).rdbuf();
        expectAnswersOfTheStatements(*m_db, m_url, sql);
        EXPECT_FALSE(m_db->resp("0001") == before) << sql;
    }
}

// While the listening connection is gone, changes go unheard: the copies are not trusted until it
// listens again, and what changed meanwhile is in the first answer after.
TEST_P(LookupCopies, ChangeWhileNotListeningIsInTheFirstAnswerAfter) {
    if (GetParam() == Backend::Sqlite) GTEST_SKIP() << "SQLite has no listening connection";
    expectAnswersOfTheStatements(*m_db, m_url, "before");
    const std::uint64_t connects = m_db->lookupWatch().connects;
    // The listener's session ends at the database: it never hears what follows.
    (void)plainQuery(m_url, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                            " WHERE application_name = 'vorserver-consultas' AND datname = current_database()");
    plainExec(m_url, "UPDATE OPERADOR SET NMOPERADOR = 'Zenaide' WHERE CDOPERADOR = 'OP19'");
    waitUntil([&] { return m_db->lookupWatch().connects > connects && m_db->lookupWatch().listening; }, "listening again");
    expectAnswersOfTheStatements(*m_db, m_url, "after");
    const std::vector<std::string> names = column(m_db->resp("0001"), "NMOPERADOR");
    EXPECT_EQ(names.back(), "Zenaide");
}

// An SQLite file's commit mark, which the kept answers rely on, stays the same across reads and
// anything that commits nothing, and moves with every commit, whoever makes it.
TEST(SqliteCommitMark, MovesWithEveryCommitAndOnlyThen) {
    const std::string url = freshDatabaseUrl(Backend::Sqlite, "commitmark");
    loadFixture(url);
    const std::string file = url.substr(std::string("sqlite:").size());
    detail::SqliteConnection watched(file);
    const detail::SqliteCommits commits(watched);
    testsupport::TempDir folder("vorcommitmark-");
    const std::string log = (folder.path() / "log").string();
    struct Step {
        const char* what;
        std::function<void()> run;
        bool commits;
    };
    const Step steps[] = {
        {"a read on another connection", [&] { (void)plainQuery(url, "SELECT * FROM OPERADOR"); }, false},
        {"a read of a database of this process", [&] { (void)openDatabase(url, 1)->resp("0001"); }, false},
        {"a write rolled back",
         [&] { plainExec(url, "BEGIN; UPDATE OPERADOR SET NMOPERADOR = 'X' WHERE CDOPERADOR = 'OP18'; ROLLBACK"); }, false},
        {"a commit on another connection",
         [&] { plainExec(url, "UPDATE OPERADOR SET NMOPERADOR = 'Y' WHERE CDOPERADOR = 'OP18'"); }, true},
        {"a commit that changes no row", [&] { plainExec(url, "UPDATE OPERADOR SET NMOPERADOR = 'Y' WHERE CDOPERADOR = 'OP18'"); },
         true},
        {"a commit by another process",
         [&] {
             ASSERT_EQ(runProcess({"/usr/bin/sqlite3", file, "DELETE FROM EQUIPEOPER WHERE CDOPERADOR = 'OP19'"}, "VOR_UNUSED=1", log),
                       0);
         },
         true},
        {"a read by another process",
         [&] { ASSERT_EQ(runProcess({"/usr/bin/sqlite3", file, "SELECT * FROM OPERADOR"}, "VOR_UNUSED=1", log), 0); }, false},
    };
    for (const Step& step : steps) {
        const auto before = commits.now();
        ASSERT_TRUE(before.has_value()) << "no mark before " << step.what;
        step.run();
        const auto after = commits.now();
        ASSERT_TRUE(after.has_value()) << "no mark after " << step.what;
        EXPECT_EQ(*after != *before, step.commits) << step.what;
    }
}

// The two ways of writing an SQLite file without the shared WAL index (the exclusive locking
// mode, a journal other than the WAL) are refused while a server has the file open, so no commit
// can pass the mark unseen.
TEST(SqliteCommitMark, WritersThatWouldBypassItAreLockedOut) {
    const std::string url = freshDatabaseUrl(Backend::Sqlite, "bypass");
    loadFixture(url);
    auto db = openDatabase(url, 1);
    const wire::Packet before = db->resp("0001");
    for (const char* sql : {"PRAGMA locking_mode = EXCLUSIVE; UPDATE OPERADOR SET NMOPERADOR = 'X' WHERE CDOPERADOR = 'OP18'",
                            "PRAGMA journal_mode = DELETE; UPDATE OPERADOR SET NMOPERADOR = 'X' WHERE CDOPERADOR = 'OP18'"}) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(url.substr(std::string("sqlite:").size()).c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr) & 0xFF, SQLITE_BUSY) << sql;
        sqlite3_close(other);
        EXPECT_TRUE(db->resp("0001") == before) << sql;
    }
    expectAnswersOfTheStatements(*db, url, "after the refused writes");
}

INSTANTIATE_TEST_SUITE_P(Backends, LookupCopies, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace vor::db::test
