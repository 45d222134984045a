// The selection rules of the seven methods, on a small hand-made database, once per backend.
#include "Backends.h"

#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "wire/DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <thread>
#include <string>
#include <vector>

namespace vor::db::test {
namespace {

constexpr double kDay = 45361;  // 10 March 2024
constexpr double kHour = 1.0 / 24;
// The period of the activity selections: that day from 08:00 to 18:00.
const double kStart = kDay + 8 * kHour;
const double kEnd = kDay + 18 * kHour;

const Situations kAll = {"P", "A", "I", "C"};

// Operators of branch 0001 (all responsible but NR1) and one of branch 0002:
//   AB     Ana Souza      D01  own team T1          C1
//   ZE     Ana Souza      D01  own team T1, also T2  C1
//   000123 Bruno Lima     D02  own team T2          C2
//   NR1    Carla Dias     D01  own team T1          C1   not responsible
//   MULTI  Diego Reis     X'Y  own team T3, also A,B C1
//   MARIAEDUARDA  Maria Eduarda  D01  T1            C2   (a code of exactly 12 characters)
//   B2OP   Aaron Alves    D01  T1 (branch 0002)     C1
// Activities of 000123 around kDay, named by what they test.
void loadFixture(const std::string& url) {
    auto l = openLoader(url);
    l->add(BranchRow{"0001", "Matriz"});
    l->add(BranchRow{"0002", "Filial"});
    l->add(DepartmentRow{"D02", "Engenharia"});
    l->add(DepartmentRow{"D01", "Comercial"});
    l->add(DepartmentRow{"X'Y", "Qualidade"});
    l->add(TeamRow{"T1", "Vendas"});
    l->add(TeamRow{"T2", "Desenvolvimento"});
    l->add(TeamRow{"T3", "Suporte"});
    l->add(TeamRow{"A,B", "Apoio"});
    l->add(JobTitleRow{"C1", "Programador"});
    l->add(JobTitleRow{"C2", "Analista"});
    l->add(OperatorRow{"ZE", "Ana Souza", "0001", true, "D01", "T1", "C1"});
    l->add(OperatorRow{"AB", "Ana Souza", "0001", true, "D01", "T1", "C1"});
    l->add(OperatorRow{"000123", "Bruno Lima", "0001", true, "D02", "T2", "C2"});
    l->add(OperatorRow{"NR1", "Carla Dias", "0001", false, "D01", "T1", "C1"});
    l->add(OperatorRow{"MULTI", "Diego Reis", "0001", true, "X'Y", "T3", "C1"});
    l->add(OperatorRow{"MARIAEDUARDA", "Maria Eduarda", "0001", true, "D01", "T1", "C2"});
    l->add(OperatorRow{"B2OP", "Aaron Alves", "0002", true, "D01", "T1", "C1"});
    for (auto [op, team] : {std::pair{"ZE", "T1"}, {"ZE", "T2"}, {"AB", "T1"}, {"000123", "T2"}, {"NR1", "T1"},
                            {"MULTI", "T3"}, {"MULTI", "A,B"}, {"MARIAEDUARDA", "T1"}, {"B2OP", "T1"}})
        l->add(MembershipRow{op, team});
    l->add(CityRow{3509502, "Campinas", "SP"});
    l->add(ClientRow{"11.111.111/0001-11", "Padaria Aurora", "Padaria Aurora Ltda.", 3509502});
    l->add(ProspectRow{"22.222.222/0001-22", "Hotel Estrela", 3509502});
    l->add(ProjectRow{"PRJ1", "Implantação do ERP", "11.111.111/0001-11"});
    l->add(WorkItemRow{"IT1", "Parametrização", "PRJ1"});
    l->add(ProcessRow{"VISITA", "Visita técnica"});
    for (std::int64_t task : {10, 11, 12, 13})
        l->add(TaskRow{"0001", task, "Tarefa " + std::to_string(task), "IT1", "11.111.111/0001-11",
                       "22.222.222/0001-22", std::nullopt});
    l->add(TaskRow{"0002", 10, "Tarefa da filial", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    const auto act = [&](std::string branch, std::int64_t task, std::int64_t n, char sit, double from, double to) {
        l->add(ActivityRow{std::move(branch), task, n, "VISITA", "000123", sit, from, to,
                           sit == 'C' ? std::optional<double>(to) : std::nullopt, std::nullopt});
    };
    act("0001", 10, 1, 'P', kDay + 6 * kHour, kStart);                    // ends exactly at the start
    act("0001", 10, 2, 'A', kEnd, kDay + 19 * kHour);                     // starts exactly at the end
    act("0001", 10, 3, 'I', kDay - 1, kDay + 2);                          // spans the whole period
    act("0001", 10, 4, 'P', kDay + 5 * kHour, kStart - 1.0 / 1440);       // ends a minute before
    act("0001", 10, 5, 'A', kEnd + 1.0 / 1440, kDay + 20 * kHour);        // starts a minute after
    act("0001", 10, 6, 'C', kDay, kDay + 1);                              // the whole day, from midnight
    act("0001", 12, 2, 'C', kDay + 10 * kHour, kDay + 11 * kHour);        // three with one start:
    act("0001", 11, 3, 'A', kDay + 10 * kHour, kDay + 12 * kHour);        //   by task, then activity
    act("0001", 12, 1, 'P', kDay + 10 * kHour, kDay + 10.5 * kHour);
    act("0001", 11, 1, 'P', kDay + 1 + 23.5 * kHour, kDay + 2 + 0.5 * kHour);  // last minutes of day 2
    act("0001", 11, 2, 'P', kDay + 2, kDay + 2 + kHour);                  // midnight after day 2
    act("0002", 10, 1, 'P', kDay + 10 * kHour, kDay + 11 * kHour);        // another branch's task
    // MULTI: ten years of short activities before the period, and long ones reaching into it.
    const auto multi = [&](std::int64_t n, double from, double to) {
        l->add(ActivityRow{"0001", 13, n, "VISITA", "MULTI", 'P', from, to, std::nullopt, std::nullopt});
    };
    for (std::int64_t n = 1; n <= 120; ++n) {
        const double from = kDay - 3650 + 30.0 * static_cast<double>(n);
        multi(n, from, from + kHour);
    }
    multi(201, kDay - 3650, kDay + 3650);                         // ten years before to ten after
    multi(202, kDay - 400, kDay + 9 * kHour);                     // began 400 days before, ends inside
    multi(203, kDay - 200, kStart);                               // ends exactly at the start
    multi(204, kDay - 300, kStart - 1.0 / 1440);                  // ends a minute before
    multi(205, kDay - 1.0 / 1440, kDay + 1.0 / 1440);             // a short one around midnight
    l->commit();
}

class Selection : public ::testing::TestWithParam<Backend> {
protected:
    static void TearDownTestSuite() { databases().clear(); }

    void SetUp() override {
        auto& slot = databases()[GetParam()];
        if (!slot) {
            const std::string url = freshDatabaseUrl(GetParam(), "selections");
            if (url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
            loadFixture(url);
            slot = openDatabase(url, 2);
            urls()[GetParam()] = url;
        }
        m_db = slot.get();
    }

    [[nodiscard]] Database& db() const { return *m_db; }
    [[nodiscard]] std::string url() const { return urls()[GetParam()]; }

private:
    static std::map<Backend, std::unique_ptr<Database>>& databases() {
        static std::map<Backend, std::unique_ptr<Database>> d;
        return d;
    }
    static std::map<Backend, std::string>& urls() {
        static std::map<Backend, std::string> u;
        return u;
    }
    Database* m_db = nullptr;
};

// The column of a packet as texts, for comparisons.
std::vector<std::string> column(const wire::Packet& p, const char* name) {
    const int col = p.fieldIndex(name);
    EXPECT_GE(col, 0) << name;
    std::vector<std::string> out;
    for (std::size_t r = 0; r < p.rowCount(); ++r) out.emplace_back(p.text(r, static_cast<std::size_t>(col)));
    return out;
}
std::vector<double> dates(const wire::Packet& p, const char* name) {
    const int col = p.fieldIndex(name);
    EXPECT_GE(col, 0) << name;
    std::vector<double> out;
    for (std::size_t r = 0; r < p.rowCount(); ++r) out.push_back(p.number(r, static_cast<std::size_t>(col)));
    return out;
}
// "task/activity" of each row, in order.
std::vector<std::string> keys(const wire::Packet& p) {
    auto tasks = column(p, "NRTAREFA");
    const auto acts = column(p, "NRPLATIVTARE");
    for (std::size_t i = 0; i < tasks.size(); ++i) tasks[i] += "/" + acts[i];
    return tasks;
}

using Strings = std::vector<std::string>;

// GetResp: the branch's responsible operators only, by name and then by code.
TEST_P(Selection, RespListsTheBranchsResponsibleOperatorsByNameThenCode) {
    EXPECT_EQ(column(db().resp("0001"), "CDOPERADOR"), (Strings{"AB", "ZE", "000123", "MULTI", "MARIAEDUARDA"}));
    const wire::Packet other = db().resp("0002");
    EXPECT_EQ(column(other, "CDOPERADOR"), Strings{"B2OP"});
    EXPECT_EQ(column(other, "NMOPERADOR"), Strings{"Aaron Alves"});
    EXPECT_EQ(column(other, "IDRESP"), Strings{"S"});
    EXPECT_EQ(db().resp("9999").rowCount(), 0u);
}

// GetAtividade: a span overlaps the period when it touches it, ends included; rows by planned
// start, then task, then activity.
TEST_P(Selection, AtividadeSelectsSpansOverlappingThePeriodInOrder) {
    const wire::Packet p = db().atividade("0001", "000123", kAll, kStart, kEnd);
    EXPECT_EQ(keys(p), (Strings{"10/3", "10/6", "10/1", "11/3", "12/1", "12/2", "10/2"}));
}

// GetAtividade: an activity that began long before the period and reaches into it is selected,
// however much history lies before the period; one that ended before it is not.
TEST_P(Selection, AtividadeSelectsLongSpansReachingIntoThePeriod) {
    EXPECT_EQ(keys(db().atividade("0001", "MULTI", kAll, kStart, kEnd)), (Strings{"13/201", "13/202", "13/203"}));
    EXPECT_EQ(keys(db().atividade("0001", "MULTI", kAll, kDay, kDay + kHour)),
              (Strings{"13/201", "13/202", "13/204", "13/203", "13/205"}));
    // A period inside the short history: the long ones that cover it, and its own day.
    const double day = kDay - 3650 + 30.0 * 60;
    EXPECT_EQ(keys(db().atividade("0001", "MULTI", kAll, day, day + 0.5)), (Strings{"13/201", "13/60"}));
}

// A date as the SQL of the database behind url: SQLite keeps the automation date, PostgreSQL
// a timestamp to the millisecond.
std::string dateSql(const std::string& url, double ole) {
    char buf[64];
    if (url.starts_with("sqlite:")) {
        std::snprintf(buf, sizeof buf, "%.17g", ole);
    } else {
        const wire::CivilDateTime c = wire::fromOleDate(ole);
        std::snprintf(buf, sizeof buf, "TIMESTAMP '%04d-%02d-%02d %02d:%02d:%02d.%03d'", c.year, c.month, c.day,
                      c.hour, c.minute, c.second, c.millisecond);
    }
    return buf;
}

// GetAtividade stays exact while other programs insert, lengthen, shorten and delete activities
// in the database it reads: a span that grows into the period is selected at the next call.
TEST_P(Selection, AtividadeFollowsSpansChangedInTheDatabase) {
    const std::string changed = freshDatabaseUrl(GetParam(), "changes");
    loadFixture(changed);
    const auto database = openDatabase(changed, 1);
    const auto selected = [&] { return keys(database->atividade("0001", "000123", kAll, kStart, kEnd)); };
    const Strings before = {"10/3", "10/6", "10/1", "11/3", "12/1", "12/2", "10/2"};
    ASSERT_EQ(selected(), before);
    const auto with = [&](Strings head) {
        head.insert(head.end(), before.begin(), before.end());
        return head;
    };

    plainExec(changed,
              "INSERT INTO ATIVTAREFA (CDFILIAL, NRTAREFA, NRPLATIVTARE, CDPROCESSO, CDOPERRESP, IDSITATIVTAR,"
              " DTINPATIVTAR, DTFIPATIVTAR) VALUES ('0001', 12, 7, 'VISITA', '000123', 'P', " +
                  dateSql(changed, kDay - 1500) + ", " + dateSql(changed, kDay + 12 * kHour) + ")");
    EXPECT_EQ(selected(), with({"12/7"})) << "inserted";

    plainExec(changed, "UPDATE ATIVTAREFA SET DTINPATIVTAR = " + dateSql(changed, kDay - 2000) +
                           ", DTFIPATIVTAR = " + dateSql(changed, kDay + 9 * kHour) +
                           " WHERE NRTAREFA = 10 AND NRPLATIVTARE = 4");
    EXPECT_EQ(selected(), with({"10/4", "12/7"})) << "lengthened";

    plainExec(changed, "DELETE FROM ATIVTAREFA WHERE NRTAREFA = 12 AND NRPLATIVTARE = 7");
    EXPECT_EQ(selected(), with({"10/4"})) << "deleted";

    plainExec(changed, "UPDATE ATIVTAREFA SET DTINPATIVTAR = " + dateSql(changed, kDay + 5 * kHour) +
                           ", DTFIPATIVTAR = " + dateSql(changed, kStart - 1.0 / 1440) +
                           " WHERE NRTAREFA = 10 AND NRPLATIVTARE = 4");
    EXPECT_EQ(selected(), before) << "shortened";
}

// GetAtividade: the row carries the names of the codes it refers to, and the dates exactly.
TEST_P(Selection, AtividadeRowCarriesNamesAndExactDates) {
    const wire::Packet p = db().atividade("0001", "000123", {"", "", "", "C"}, kStart, kEnd);
    ASSERT_EQ(keys(p), (Strings{"10/6", "12/2"}));
    const std::map<std::string, std::string> expected = {
        {"NMPROCESSO", "Visita técnica"},   {"CDFILIAL", "0001"},       {"IDSITATIVTAR", "C"},
        {"CDPROJETO", "PRJ1"},              {"NMPROJETO", "Implantação do ERP"},
        {"CDITEMTRAB", "IT1"},              {"NMITEMTRAB", "Parametrização"},
        {"CDOPERRESP", "000123"},           {"NMOPERADOR", "Bruno Lima"},
        {"CDCLIENTE", "11.111.111/0001-11"}, {"CDPROSPECT", "22.222.222/0001-22"},
        {"NMFANTPROS", "Hotel Estrela"},    {"NMMUNICIPIO", "Campinas"}, {"NMFANTCLIE", "Padaria Aurora"}};
    for (const auto& [field, value] : expected) EXPECT_EQ(column(p, field.c_str())[1], value) << field;
    EXPECT_TRUE(p.isNull(1, static_cast<std::size_t>(p.fieldIndex("CDFORNECED"))));
    EXPECT_TRUE(p.isNull(1, static_cast<std::size_t>(p.fieldIndex("NRREPETATIV"))));
    EXPECT_EQ(dates(p, "DTINPATIVTAR"), (std::vector<double>{kDay, kDay + 10 * kHour}));
    EXPECT_EQ(dates(p, "DTFIPATIVTAR"), (std::vector<double>{kDay + 1, kDay + 11 * kHour}));
    EXPECT_EQ(dates(p, "DTCONATIVTAR"), (std::vector<double>{kDay + 1, kDay + 11 * kHour}));
}

// GetAtividade and GetAtiviGeral: each situation argument holds its own letter or nothing;
// only the letters given select, and none given selects no row.
struct SituationCase {
    Situations situations;
    Strings activities;  // in the period
    std::vector<double> days;
};
TEST_P(Selection, SituationLettersSelectInTheirFixedPositions) {
    const SituationCase cases[] = {
        {{"", "", "", ""}, {}, {}},
        {{"P", "", "", ""}, {"10/1", "12/1"}, {kDay, kDay + 1, kDay + 2}},
        {{"", "A", "", ""}, {"11/3", "10/2"}, {kDay}},
        {{"", "", "I", ""}, {"10/3"}, {kDay - 1}},
        {{"", "", "", "C"}, {"10/6", "12/2"}, {kDay}},
        {{"", "A", "I", ""}, {"10/3", "11/3", "10/2"}, {kDay - 1, kDay}},
    };
    for (const SituationCase& c : cases) {
        const std::string label = c.situations[0] + c.situations[1] + c.situations[2] + c.situations[3];
        EXPECT_EQ(keys(db().atividade("0001", "000123", c.situations, kStart, kEnd)), c.activities) << label;
        EXPECT_EQ(dates(db().ativiGeral("0001", "000123", c.situations), "DTINPATIVTAR"), c.days) << label;
    }
}

// A letter in another letter's position, or any other text, is refused rather than ignored.
TEST_P(Selection, SituationOutOfPlaceIsASelectionError) {
    for (const Situations& s : {Situations{"C", "", "", ""}, Situations{"", "P", "", ""}, Situations{"p", "", "", ""},
                                Situations{"", "", "", "CC"}}) {
        EXPECT_THROW((void)db().atividade("0001", "000123", s, kStart, kEnd), SelectionError);
        EXPECT_THROW((void)db().ativiGeral("0001", "000123", s), SelectionError);
    }
}

// The operator code arrives padded with blanks to 12 characters; the padding is not part of it.
TEST_P(Selection, PaddedOperatorCodeMatchesItsOperator) {
    const auto plain = keys(db().atividade("0001", "000123", kAll, kStart, kEnd));
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(keys(db().atividade("0001", "000123      ", kAll, kStart, kEnd)), plain);
    EXPECT_EQ(db().ativiGeral("0001", "000123      ", kAll), db().ativiGeral("0001", "000123", kAll));
    EXPECT_EQ(db().diasAtividade("0001", "000123      ", kDay, kDay).rowCount(),
              db().diasAtividade("0001", "000123", kDay, kDay).rowCount());
    // Leading blanks are part of a code.
    EXPECT_EQ(db().atividade("0001", " 000123", kAll, kStart, kEnd).rowCount(), 0u);
}

// Another branch's activities never show, even for the same operator.
TEST_P(Selection, ActivitiesOfAnotherBranchAreNotSelected) {
    EXPECT_EQ(column(db().atividade("0002", "000123", kAll, kStart, kEnd), "CDFILIAL"), Strings{"0002"});
    for (const std::string& branch : column(db().atividade("0001", "000123", kAll, kStart, kEnd), "CDFILIAL"))
        EXPECT_EQ(branch, "0001");
    EXPECT_EQ(dates(db().ativiGeral("0002", "000123", kAll), "DTINPATIVTAR"), std::vector<double>{kDay});
}

// GetDiasAtividade: planned start on any day from the first to the last, both whole days
// included, in any situation; by planned start.
TEST_P(Selection, DiasAtividadeTakesWholeDaysBothIncluded) {
    const wire::Packet p = db().diasAtividade("0001", "000123", kDay, kDay + 1);
    EXPECT_EQ(column(p, "NRTAREFA"), (Strings{"10", "10", "10", "11", "12", "12", "10", "10", "11"}));
    EXPECT_EQ(column(p, "NRPLATIVTARE"), (Strings{"6", "4", "1", "3", "1", "2", "2", "5", "1"}));
    EXPECT_EQ(dates(p, "DTINPATIVTAR").back(), kDay + 1 + 23.5 * kHour);
    EXPECT_EQ(column(p, "DSREFETAREFA")[0], "Tarefa 10");
    EXPECT_EQ(column(p, "NMFANTCLIE")[0], "Padaria Aurora");
    // A time of day in the dates does not narrow the days.
    EXPECT_EQ(db().diasAtividade("0001", "000123", kDay + 0.9, kDay + 1.1), p);
    EXPECT_EQ(db().diasAtividade("0001", "000123", kDay + 2, kDay + 2).rowCount(), 1u);
    EXPECT_EQ(db().diasAtividade("0001", "000123", kDay + 1, kDay).rowCount(), 0u);
}

// GetAtiviGeral: each day once, at midnight, in order, over all time.
TEST_P(Selection, AtiviGeralListsDistinctDaysAtMidnight) {
    EXPECT_EQ(dates(db().ativiGeral("0001", "000123", kAll), "DTINPATIVTAR"),
              (std::vector<double>{kDay - 1, kDay, kDay + 1, kDay + 2}));
    EXPECT_EQ(db().ativiGeral("0001", "AB", kAll).rowCount(), 0u);
}

// GetAtiviGeral over a long history: every day that an activity starts on, ten years of them,
// including a start one minute before midnight.
TEST_P(Selection, AtiviGeralListsEveryDayOfALongHistory) {
    std::vector<double> expected = {kDay - 3650, kDay - 400, kDay - 300, kDay - 200, kDay - 1};
    for (int n = 1; n <= 120; ++n) expected.push_back(kDay - 3650 + 30.0 * n);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());  // two start on kDay - 200
    EXPECT_EQ(dates(db().ativiGeral("0001", "MULTI", kAll), "DTINPATIVTAR"), expected);
    EXPECT_EQ(dates(db().ativiGeral("0001", "MULTI", {"", "A", "", ""}), "DTINPATIVTAR"), std::vector<double>{});
}

// Dates that no calendar holds are refused with a clear message instead of reaching SQL.
TEST_P(Selection, DateOutsideTheCalendarIsASelectionError) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(), -1, 1e12};
    for (double d : bad) {
        EXPECT_THROW((void)db().atividade("0001", "000123", kAll, d, kEnd), SelectionError) << d;
        EXPECT_THROW((void)db().atividade("0001", "000123", kAll, kStart, d), SelectionError) << d;
        EXPECT_THROW((void)db().diasAtividade("0001", "000123", d, kDay), SelectionError) << d;
    }
}

// GetRespFiltroVor and GetRespFiltroKal: each list narrows unless it is "T"; Kal also matches
// a team through the memberships.
struct FilterCase {
    const char* label;
    std::string jobTitles, teams, departments;
    Strings vor, kal;
};
TEST_P(Selection, FiltersNarrowByTheThreeLists) {
    const Strings everyone = {"AB", "ZE", "000123", "MULTI", "MARIAEDUARDA"};
    const FilterCase cases[] = {
        {"all T", "T", "T", "T", everyone, everyone},
        {"job title", "'C2'", "T", "T", {"000123", "MARIAEDUARDA"}, {"000123", "MARIAEDUARDA"}},
        {"team by membership", "T", "'T2'", "T", {"000123"}, {"ZE", "000123"}},
        {"team with a comma", "T", "'A,B'", "T", {}, {"MULTI"}},
        {"own team", "T", "'T3'", "T", {"MULTI"}, {"MULTI"}},
        {"department with a quote", "T", "T", "'X''Y'", {"MULTI"}, {"MULTI"}},
        {"several codes and blanks", "'C1' , 'C2'", "T", "'D01','D02'", {"AB", "ZE", "000123", "MARIAEDUARDA"},
         {"AB", "ZE", "000123", "MARIAEDUARDA"}},
        {"all three", "'C1'", "'T2'", "'D01'", {}, {"ZE"}},
        {"empty list", "", "T", "T", {}, {}},
        {"code of no operator", "T", "T", "'ZZZ'", {}, {}},
        {"lower case is another code", "'c1'", "T", "T", {}, {}},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(column(db().respFiltro("0001", c.jobTitles, c.teams, c.departments, TeamMatch::OperatorTeam),
                         "CDOPERADOR"),
                  c.vor)
            << c.label;
        EXPECT_EQ(column(db().respFiltro("0001", c.jobTitles, c.teams, c.departments, TeamMatch::Membership),
                         "CDOPERADOR"),
                  c.kal)
            << c.label;
    }
    EXPECT_EQ(column(db().respFiltro("0002", "T", "T", "T", TeamMatch::Membership), "CDOPERADOR"), Strings{"B2OP"});
}

// A list that does not parse is refused, and the message names the list.
TEST_P(Selection, UnparseableListIsASelectionErrorNamingTheList) {
    struct Case {
        std::string jobTitles, teams, departments;
        const char* named;
    };
    const Case cases[] = {{"'C1", "T", "T", "job-title"},
                          {"T", "C1", "T", "team"},
                          {"T", "T", "'D01',", "department"},
                          {"T", "t", "T", "team"}};
    for (const Case& c : cases) {
        for (TeamMatch match : {TeamMatch::OperatorTeam, TeamMatch::Membership}) {
            try {
                (void)db().respFiltro("0001", c.jobTitles, c.teams, c.departments, match);
                ADD_FAILURE() << "accepted " << c.jobTitles << " " << c.teams << " " << c.departments;
            } catch (const SelectionError& e) {
                EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            }
        }
    }
}

// The lookup tables answer the client's own plain statements: departments by code, teams and
// job titles by name.
TEST_P(Selection, LookupTablesAnswerThePlainStatements) {
    EXPECT_EQ(plainQuery(url(), "SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO"),
              (std::vector<Strings>{{"D01", "Comercial"}, {"D02", "Engenharia"}, {"X'Y", "Qualidade"}}));
    EXPECT_EQ(plainQuery(url(), "SELECT CDEQUIPETRAB, NMEQUIPETRAB FROM EQUIPETRAB ORDER BY NMEQUIPETRAB"),
              (std::vector<Strings>{{"A,B", "Apoio"}, {"T2", "Desenvolvimento"}, {"T3", "Suporte"}, {"T1", "Vendas"}}));
    EXPECT_EQ(plainQuery(url(), "SELECT CDCARGO, NMCARGO FROM CARGO ORDER BY NMCARGO"),
              (std::vector<Strings>{{"C2", "Analista"}, {"C1", "Programador"}}));
}

// Every result carries the declared fields, names, kinds and sizes, in the declared order,
// also when it has no rows.
TEST_P(Selection, ResultsCarryTheDeclaredFields) {
    using wire::FieldKind;
    const auto S = [](const char* n, int size) { return wire::Field{n, FieldKind::String, size}; };
    const auto D = [](const char* n) { return wire::Field{n, FieldKind::DateTime, 0}; };
    const std::vector<wire::Field> resp = {S("IDRESP", 1), S("CDOPERADOR", 12), S("NMOPERADOR", 40)};
    const std::vector<wire::Field> atividade = {
        S("NRTAREFA", 10),   S("NRPLATIVTARE", 5), S("NMPROCESSO", 100), S("CDFILIAL", 4),    D("DTINPATIVTAR"),
        D("DTFIPATIVTAR"),   S("IDSITATIVTAR", 1), D("DTCONATIVTAR"),    S("NRREPETATIV", 10), S("CDPROJETO", 10),
        S("NMPROJETO", 100), S("CDITEMTRAB", 10),  S("NMITEMTRAB", 100), S("CDOPERRESP", 12), S("NMOPERADOR", 40),
        S("CDCLIENTE", 21),  S("CDPROSPECT", 21),  S("CDFORNECED", 21),  S("NMFANTPROS", 50), S("NMMUNICIPIO", 30),
        S("NMFANTCLIE", 50)};
    const std::vector<wire::Field> dias = {S("NRPLATIVTARE", 5), D("DTINPATIVTAR"),    S("NRTAREFA", 10),
                                           S("NMPROCESSO", 100), S("CDPROSPECT", 21),  S("DSREFETAREFA", 100),
                                           S("NMFANTPROS", 50),  S("NMFANTCLIE", 50)};
    EXPECT_EQ(db().horaServidor().fields(), std::vector<wire::Field>{D("SYSDATE")});
    EXPECT_EQ(db().resp("0001").fields(), resp);
    EXPECT_EQ(db().resp("9999").fields(), resp);
    EXPECT_EQ(db().respFiltro("0001", "T", "T", "T", TeamMatch::Membership).fields(), resp);
    EXPECT_EQ(db().atividade("0001", "000123", kAll, kStart, kEnd).fields(), atividade);
    EXPECT_EQ(db().atividade("0001", "000123", {"", "", "", ""}, kStart, kEnd).fields(), atividade);
    EXPECT_EQ(db().diasAtividade("0001", "000123", kDay, kDay).fields(), dias);
    EXPECT_EQ(db().ativiGeral("0001", "000123", kAll).fields(), std::vector<wire::Field>{D("DTINPATIVTAR")});
}

// GetHoraServidor: one row, the local date and time now.
TEST_P(Selection, HoraServidorIsLocalTimeNow) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const double expected = wire::toOleDate({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                             local.tm_min, local.tm_sec, 0});
    const wire::Packet p = db().horaServidor();
    ASSERT_EQ(p.rowCount(), 1u);
    EXPECT_NEAR(p.number(0, 0), expected, 5.0 / 86400);
}

// Calls from many threads at once share the pool and each gets its own, complete answer.
TEST_P(Selection, ConcurrentCallsGetCompleteAnswers) {
    const wire::Packet expected = db().atividade("0001", "000123", kAll, kStart, kEnd);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                if (db().atividade("0001", "000123", kAll, kStart, kEnd) != expected) ++wrong;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, Selection, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace vor::db::test
