// The activity object "VOR02300.rdmAtividade" seen from the wire, on SQLite and on PostgreSQL:
// a real server in-process with the real sign-in over users in the same database, and a small
// database of known rows. What a planner's save stores, what it refuses and why, and what the
// history then says, are read back from the database itself.
#include "ActivityFixture.h"

#include "appserver/db/Import.h"

#include <fstream>

#include <gtest/gtest.h>

namespace vor::activity_test {
namespace {

using db::test::Backend;
using db::test::plainQuery;

class ActivityObject : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        const std::string name = std::string("activity_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string clean;
        for (char c : name) clean += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
        m_url = db::test::freshDatabaseUrl(GetParam(), clean);
        if (m_url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        loadActivityFixture(m_url);
        m_server = std::make_unique<Instance>(m_url);
        m_ana = m_server->signIn("ana");
    }

    // The stored row of task 100's activity as text, field by field.
    std::vector<std::string> stored(int activity) {
        const auto rows = plainQuery(m_url, "SELECT CDPROCESSO, CDOPERRESP, IDSITATIVTAR, NRVERSAO FROM ATIVTAREFA"
                                            " WHERE CDFILIAL = '0001' AND NRTAREFA = 100 AND NRPLATIVTARE = " +
                                                std::to_string(activity));
        return rows.empty() ? std::vector<std::string>{} : rows.front();
    }
    std::size_t historyRows() {
        return std::stoul(plainQuery(m_url, "SELECT COUNT(*) FROM HISTATIVTAREFA").front().front());
    }

    std::string m_url;
    std::unique_ptr<Instance> m_server;
    std::string m_ana;
};

// Rule: the object is served under its own name, and GetAtividadeTarefa gives one row with the
// activity's fields, its task's, the names shown and the row's version.
TEST_P(ActivityObject, GivesOneActivityWithItsTaskAndVersion) {
    const json r = m_server->call(m_ana, "GetAtividadeTarefa", R"("0001","100","1")");
    ASSERT_EQ(status(r), "ok") << r.dump();
    const Rows rows = rowsOf(r);
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows.front();
    EXPECT_EQ(row.at("NRTAREFA"), "100");
    EXPECT_EQ(row.at("NMPROCESSO"), "Visita");
    EXPECT_EQ(row.at("NMOPERADOR"), "Ana Lima");
    EXPECT_EQ(row.at("DSREFETAREFA"), "Contrato 7");
    EXPECT_EQ(row.at("NMFANTCLIE"), "Padaria Sol");
    EXPECT_EQ(row.at("NMMUNICIPIO"), "Campinas");
    EXPECT_EQ(row.at("NMITEMTRAB"), "Implantação");
    EXPECT_EQ(row.at("NMPROJETO"), "ERP");
    EXPECT_EQ(row.at("CDFORNECED"), "F9");
    EXPECT_EQ(row.at("NRVERSAO"), "1");
    EXPECT_DOUBLE_EQ(std::stod(row.at("DTINPATIVTAR")), at(2024, 3, 11, 8));
    // Another branch's task of the same number is another task; a number that is none finds nothing.
    EXPECT_EQ(rowsOf(m_server->call(m_ana, "GetAtividadeTarefa", R"("0002","100","1")")).front().at("NMOPERADOR"),
              "Beatriz Souza");
    EXPECT_EQ(rowsOf(m_server->call(m_ana, "GetAtividadeTarefa", R"("0001","100","9")")).size(), 0u);
    EXPECT_EQ(rowsOf(m_server->call(m_ana, "GetAtividadeTarefa", R"("0001","x","1")")).size(), 0u);
    // The task's activities, by number.
    const Rows all = rowsOf(m_server->call(m_ana, "GetAtividadesTarefa", R"("0001","100")"));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].at("NRPLATIVTARE"), "1");
    EXPECT_EQ(all[2].at("NRPLATIVTARE"), "3");
}

// Rule: a planner's save stores the values sent, raises the version by one and answers the
// saved row; every changed field gets one history row with the login, the old and the new value.
TEST_P(ActivityObject, SaveStoresRaisesTheVersionAndWritesHistory) {
    const json r = m_server->save(m_ana, "1", 1, "TRE", "OP2", "A", at(2024, 3, 11, 8), at(2024, 3, 11, 11, 30));
    ASSERT_EQ(status(r), "ok") << r.dump();
    EXPECT_EQ(rowsOf(r).front().at("NRVERSAO"), "2");
    EXPECT_EQ(rowsOf(r).front().at("NMOPERADOR"), "Bruno Costa");
    EXPECT_EQ(stored(1), (std::vector<std::string>{"TRE", "OP2", "A", "2"}));
    const auto history = plainQuery(m_url, "SELECT NRVERSAO, DSLOGIN, NMCAMPO, DSVALORANT, DSVALORNOVO FROM HISTATIVTAREFA"
                                           " ORDER BY NMCAMPO");
    const std::vector<std::vector<std::string>> expected = {
        {"2", "ana", "CDOPERRESP", "OP1", "OP2"},
        {"2", "ana", "CDPROCESSO", "VIS", "TRE"},
        {"2", "ana", "DTFIPATIVTAR", "2024-03-11 10:00:00", "2024-03-11 11:30:00"},
        {"2", "ana", "IDSITATIVTAR", "P", "A"},
    };
    EXPECT_EQ(history, expected);
    // GetHistorico answers the same, newest first.
    const json h = m_server->call(m_ana, "GetHistorico", R"("0001","100","1")");
    ASSERT_EQ(rowsOf(h).size(), 4u);
    EXPECT_EQ(rowsOf(h).front().at("DSLOGIN"), "ana");
}

// Rule: two planners who opened the same version can never both win: the later save is
// refused with the name of the one who changed it, and nothing of it is written.
TEST_P(ActivityObject, StaleSaveIsRefusedAndWritesNothing) {
    const std::string bia = m_server->signIn("bia");
    ASSERT_EQ(status(m_server->save(bia, "1", 1, "VIS", "OP1", "P", at(2024, 3, 11, 8), at(2024, 3, 11, 9))), "ok");
    const std::size_t before = historyRows();
    const json late = m_server->save(m_ana, "1", 1, "VIS", "OP1", "I", at(2024, 3, 11, 8), at(2024, 3, 11, 12));
    ASSERT_EQ(status(late), "error");
    const std::string message = late.at("result").at("message");
    EXPECT_TRUE(message.starts_with("A atividade foi alterada por bia em ")) << message;
    EXPECT_TRUE(message.ends_with(" depois que você a abriu; nada foi gravado.")) << message;
    EXPECT_EQ(stored(1), (std::vector<std::string>{"VIS", "OP1", "P", "2"}));
    EXPECT_EQ(historyRows(), before);
}

// Rule: a save needs the plan right for its branch; reading needs only the branch.
TEST_P(ActivityObject, SaveWithoutThePlanRightIsRefused) {
    const std::string rui = m_server->signIn("rui");
    EXPECT_EQ(status(m_server->call(rui, "GetAtividadeTarefa", R"("0001","100","1")")), "ok");
    const json r = m_server->save(rui, "1", 1, "VIS", "OP1", "A", at(2024, 3, 11, 8), at(2024, 3, 11, 10));
    EXPECT_EQ(r.at("result").at("message"), "Você não pode alterar atividades da filial 0001.");
    EXPECT_EQ(stored(1), (std::vector<std::string>{"VIS", "OP1", "P", "1"}));
}

// Rule: the server checks what it stores whatever the client sent; each refusal names the
// field and writes nothing.
TEST_P(ActivityObject, RefusesValuesItDoesNotStore) {
    struct Case {
        const char* what;
        std::string activity;
        double version;
        const char *process, *op, *situation;
        double start, end, concluded;
        const char* names;  // the start of the message
    };
    const double s = at(2024, 3, 11, 8), e = at(2024, 3, 11, 10);
    const Case cases[] = {
        {"end before start", "1", 1, "VIS", "OP1", "P", e, s, 0, "Término previsto"},
        {"unknown process", "1", 1, "XXX", "OP1", "P", s, e, 0, "Processo"},
        {"operator not responsible", "1", 1, "VIS", "NR", "P", s, e, 0, "Responsável"},
        {"operator of another branch", "1", 1, "VIS", "B2", "P", s, e, 0, "Responsável"},
        {"unknown operator", "1", 1, "VIS", "ZZ", "P", s, e, 0, "Responsável"},
        {"unknown situation", "1", 1, "VIS", "OP1", "X", s, e, 0, "Situação"},
        {"lower-case situation", "1", 1, "VIS", "OP1", "a", s, e, 0, "Situação"},
        {"concluded without a date", "1", 1, "VIS", "OP1", "C", s, e, 0, "Concluída em"},
        {"start before 1900", "1", 1, "VIS", "OP1", "P", 1, e, 0, "Início previsto"},
        {"activity that is no number", "x", 1, "VIS", "OP1", "P", s, e, 0, "Atividade"},
        {"activity that does not exist", "9", 1, "VIS", "OP1", "P", s, e, 0, "Atividade"},
        {"new activity with a version", "", 3, "VIS", "OP1", "P", s, e, 0, "Versão"},
        {"version of a fraction", "1", 1.5, "VIS", "OP1", "P", s, e, 0, "Versão"},
    };
    for (const Case& c : cases) {
        const json r = m_server->save(m_ana, c.activity, c.version, c.process, c.op, c.situation, c.start, c.end,
                                      c.concluded);
        ASSERT_EQ(status(r), "error") << c.what << " " << r.dump();
        const std::string message = r.at("result").at("message");
        EXPECT_TRUE(message.starts_with(c.names)) << c.what << ": " << message;
    }
    EXPECT_EQ(stored(1), (std::vector<std::string>{"VIS", "OP1", "P", "1"}));
    EXPECT_EQ(historyRows(), 0u);
}

// Rule: a new activity of the task gets the next number, version 1, and a history row for each
// field it was given.
TEST_P(ActivityObject, NewActivityTakesTheNextNumber) {
    const json r = m_server->save(m_ana, "", 0, "VIS", "OP2", "C", at(2024, 3, 12, 8), at(2024, 3, 12, 9),
                                  at(2024, 3, 12, 9, 5));
    ASSERT_EQ(status(r), "ok") << r.dump();
    EXPECT_EQ(rowsOf(r).front().at("NRPLATIVTARE"), "4");
    EXPECT_EQ(stored(4), (std::vector<std::string>{"VIS", "OP2", "C", "1"}));
    EXPECT_EQ(historyRows(), 6u);
}

// Rule: the overlaps of a period are the operator's unconcluded activities whose span meets it
// inside (touching ends do not overlap), the activity being changed left out.
TEST_P(ActivityObject, OverlapsAreTheOperatorsOpenActivitiesInThePeriod) {
    const auto overlaps = [&](double start, double end, const char* leaveOut) {
        const std::string params = R"("0001","OP1",)" + std::to_string(start) + "," + std::to_string(end) +
                                   R"(,"100",")" + leaveOut + "\"";
        std::string out;
        for (const auto& row : rowsOf(m_server->call(m_ana, "GetSobreposicoes", params)))
            out += (out.empty() ? "" : ",") + row.at("NRPLATIVTARE");
        return out;
    };
    // 1: 08:00-10:00 P, 2: 10:00-12:00 A, 3: 09:00-09:30 C (concluded: never an overlap).
    EXPECT_EQ(overlaps(at(2024, 3, 11, 9), at(2024, 3, 11, 11), "1"), "2");
    EXPECT_EQ(overlaps(at(2024, 3, 11, 9), at(2024, 3, 11, 11), ""), "1,2");
    EXPECT_EQ(overlaps(at(2024, 3, 11, 12), at(2024, 3, 11, 13), ""), "");
    EXPECT_EQ(overlaps(at(2024, 3, 11, 7), at(2024, 3, 11, 8), ""), "");
}

// Rule: an import that changes an activity raises its version and writes its history with the
// login "importação", so a save of the version read before the import is refused; importing the
// same file again changes nothing.
TEST_P(ActivityObject, ImportThatChangesAnActivityIsAVersionWithHistory) {
    testsupport::TempDir dir("voractivityimport-");
    {
        std::ofstream f(dir.path() / "ativtarefa.csv");
        f << "CDFILIAL,NRTAREFA,NRPLATIVTARE,CDPROCESSO,CDOPERRESP,IDSITATIVTAR,DTINPATIVTAR,DTFIPATIVTAR,DTCONATIVTAR,"
             "NRREPETATIV\n"
             "0001,100,1,VIS,OP1,P,2024-03-11 08:00,2024-03-11 11:00,,\n"
             "0001,100,2,VIS,OP1,A,2024-03-11 10:00,2024-03-11 12:00,,\n";
    }
    for (int round = 0; round < 2; ++round) {
        (void)db::importFolder(m_url, dir.path().string());
        EXPECT_EQ(stored(1), (std::vector<std::string>{"VIS", "OP1", "P", "2"})) << "round " << round;
        EXPECT_EQ(stored(2), (std::vector<std::string>{"VIS", "OP1", "A", "1"})) << "an unchanged row keeps its version";
        EXPECT_EQ(plainQuery(m_url, "SELECT NRPLATIVTARE, NRVERSAO, DSLOGIN, NMCAMPO, DSVALORANT, DSVALORNOVO FROM HISTATIVTAREFA"),
                  (std::vector<std::vector<std::string>>{
                      {"1", "2", "importação", "DTFIPATIVTAR", "2024-03-11 10:00:00", "2024-03-11 11:00:00"}}));
    }
    const json late = m_server->save(m_ana, "1", 1, "VIS", "OP1", "P", at(2024, 3, 11, 8), at(2024, 3, 11, 9));
    EXPECT_EQ(status(late), "error");
    EXPECT_TRUE(std::string(late.at("result").at("message")).starts_with("A atividade foi alterada por importação em "));
}

INSTANTIATE_TEST_SUITE_P(Backends, ActivityObject, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         db::test::backendName);

}  // namespace
}  // namespace vor::activity_test
