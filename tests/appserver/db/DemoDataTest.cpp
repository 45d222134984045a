// The demo data: the same seed gives the same rows, and the rows exercise the screen.
#include "Backends.h"

#include "appserver/db/Database.h"
#include "appserver/db/DemoGenerator.h"
#include "appserver/db/Tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vor::db::test {
namespace {

// Each test fills a fresh database with generated rows, reads them back with plain SQL or through
// the database layer, and compares the results. The direct calls to the generator go through one
// helper that fixes the day, so their rows depend on the seed and the activity count and not on
// the date of the run. The value counts days, and 45361 is 10 March 2024.
constexpr std::int64_t kToday = 45361;  // the generator's "today", pinned

using Rows = std::vector<std::vector<std::string>>;

void generate(const std::string& url, std::uint64_t seed, std::int64_t activities) {
    // Nothing reaches the database until the commit below; a loader destroyed before it leaves the
    // old content in place.
    auto loader = openLoader(url);
    generateDemoData(*loader, DemoOptions{seed, activities}, kToday);
    loader->commit();
}

// Every row of every table, in key order.
Rows dump(const std::string& url) {
    Rows all;
    for (const TableLayout& t : kTables) {
        // Sorting by every column position makes the order independent of how rows are stored: a
        // table of three columns gets "ORDER BY 1, 2, 3". The layout must not list more columns
        // than the table has, or the statement fails.
        std::string sql = "SELECT * FROM " + std::string(t.name) + " ORDER BY 1";
        for (std::size_t i = 2; i <= t.columns.size(); ++i) sql += ", " + std::to_string(i);
        Rows rows = plainQuery(url, sql);
        // A heading row with the table's name and row count keeps the tables apart in the flat
        // list and makes a difference in size show up first.
        all.push_back({std::string(t.name), std::to_string(rows.size())});
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

std::string one(const std::string& url, const std::string& sql) {
    const Rows rows = plainQuery(url, sql);
    // Any result other than a single value becomes "?", which no check expects, so a wrongly
    // shaped answer fails the comparison instead of reading out of range.
    return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "?";
}

// The same seed gives the same rows; another seed gives others.
TEST(DemoData, SameSeedGivesTheSameRows) {
    const std::string a = freshDatabaseUrl(Backend::Sqlite, "demo_a");
    const std::string b = freshDatabaseUrl(Backend::Sqlite, "demo_b");
    const std::string c = freshDatabaseUrl(Backend::Sqlite, "demo_c");
    generate(a, 7, 3000);
    generate(b, 7, 3000);
    // Only the seed differs from the two calls above, so a difference in the dump comes from it
    // alone.
    generate(c, 8, 3000);
    const Rows first = dump(a);
    EXPECT_EQ(first, dump(b));
    EXPECT_NE(first, dump(c));
}

// The demo shows what the screen must cope with: three branches, some forty operators of whom
// some are not responsible, codes shorter than 12, operators in several teams, activities in
// every situation around today at every hour from early morning to late night, some at
// midnight, some sharing a start.
TEST(DemoData, RowsExerciseTheScreen) {
    const std::string url = freshDatabaseUrl(Backend::Sqlite, "demo_cover");
    generate(url, DemoOptions{}.seed, 5000);
    struct Check {
        const char* what;
        std::string sql, expected;
    };
    // These statements are written for SQLite, where a comparison yields 1 or 0, hence the
    // expected "1". In the hour check, 1e-9 keeps a product just under a whole hour from being cut
    // to the hour before; fractions from 0.25 (06:00) up leave the 18 hours 6 to 23. The literal
    // 45361 repeats kToday and must change with it.
    const Check checks[] = {
        {"branches", "SELECT GROUP_CONCAT(CDFILIAL) FROM (SELECT CDFILIAL FROM FILIAL ORDER BY 1)", "0001,0002,0003"},
        {"about forty operators", "SELECT COUNT(*) BETWEEN 35 AND 45 FROM OPERADOR", "1"},
        {"some not responsible", "SELECT COUNT(*) > 0 FROM OPERADOR WHERE IDRESP = 'N'", "1"},
        {"every branch has responsible operators",
         "SELECT COUNT(DISTINCT CDFILIAL) FROM OPERADOR WHERE IDRESP = 'S'", "3"},
        {"codes shorter than 12", "SELECT COUNT(*) > 10 FROM OPERADOR WHERE LENGTH(CDOPERADOR) < 12", "1"},
        {"several teams", "SELECT COUNT(*) > 5 FROM (SELECT CDOPERADOR FROM EQUIPEOPER GROUP BY 1 HAVING COUNT(*) > 1)",
         "1"},
        {"all activities", "SELECT COUNT(*) FROM ATIVTAREFA", "5000"},
        {"every situation", "SELECT GROUP_CONCAT(S) FROM (SELECT DISTINCT IDSITATIVTAR S FROM ATIVTAREFA ORDER BY 1)",
         "A,C,I,P"},
        {"every hour from 06 to 23",
         "SELECT COUNT(DISTINCT CAST((DTINPATIVTAR - CAST(DTINPATIVTAR AS INTEGER)) * 24 + 1e-9 AS INTEGER))"
         " FROM ATIVTAREFA WHERE DTINPATIVTAR - CAST(DTINPATIVTAR AS INTEGER) >= 0.25",
         "18"},
        {"some at midnight", "SELECT COUNT(*) > 20 FROM ATIVTAREFA WHERE DTINPATIVTAR = CAST(DTINPATIVTAR AS INTEGER)",
         "1"},
        {"some sharing a day and hour",
         "SELECT COUNT(*) > 20 FROM (SELECT 1 FROM ATIVTAREFA GROUP BY CDOPERRESP, DTINPATIVTAR HAVING COUNT(*) > 1)",
         "1"},
        {"months around today", "SELECT MIN(DTINPATIVTAR) < 45361 - 90 AND MAX(DTINPATIVTAR) > 45361 + 90"
                                " AND MIN(DTINPATIVTAR) > 45361 - 200 AND MAX(DTINPATIVTAR) < 45361 + 200 FROM ATIVTAREFA",
         "1"},
        {"concluded ones have a conclusion date",
         "SELECT COUNT(*) FROM ATIVTAREFA WHERE (IDSITATIVTAR = 'C') <> (DTCONATIVTAR IS NOT NULL)", "0"},
        {"tasks with clients and with prospects",
         "SELECT COUNT(CDCLIENTE) > 0 AND COUNT(CDPROSPECT) > 0 FROM TAREFA", "1"},
    };
    for (const Check& c : checks) EXPECT_EQ(one(url, c.sql), c.expected) << c.what;
    // The filter dialog's plain statements read the lookups.
    EXPECT_EQ(plainQuery(url, "SELECT CDDEPTO, NMDEPTO FROM DEPARTAMENTO ORDER BY CDDEPTO").size(), 8u);
    EXPECT_EQ(plainQuery(url, "SELECT CDEQUIPETRAB, NMEQUIPETRAB FROM EQUIPETRAB ORDER BY NMEQUIPETRAB").size(), 10u);
    EXPECT_EQ(plainQuery(url, "SELECT CDCARGO, NMCARGO FROM CARGO ORDER BY NMCARGO").size(), 10u);
}

// Both databases give the same answers on the same demo data.
TEST(DemoData, BothDatabasesAnswerAlike) {
    if (!testsupport::postgresAvailable()) GTEST_SKIP() << "PostgreSQL is not installed";
    const std::string lite = freshDatabaseUrl(Backend::Sqlite, "demo_alike");
    const std::string pg = freshDatabaseUrl(Backend::Postgres, "demo_alike");
    // Seed, count and day are the same for both, so any difference below comes from the databases
    // or their queries.
    generate(lite, 11, 2000);
    generate(pg, 11, 2000);
    auto a = openDatabase(lite);
    auto b = openDatabase(pg);
    const Situations all = {"P", "A", "I", "C"};
    for (const char* branch : {"0001", "0002", "0003"}) {
        const wire::Packet resp = a->resp(branch);
        ASSERT_EQ(resp, b->resp(branch)) << branch;
        // Without this, an empty list would skip the loop and the branch would pass with nothing
        // compared.
        ASSERT_GT(resp.rowCount(), 0u);
        for (std::size_t r = 0; r < resp.rowCount(); ++r) {
            std::string code(resp.text(r, 1));
            // Codes are padded with spaces to 12 characters, so "JSOUZA" gets six.
            code.resize(12, ' ');
            EXPECT_EQ(a->atividade(branch, code, all, kToday - 60, kToday + 60),
                      b->atividade(branch, code, all, kToday - 60, kToday + 60))
                << code;
            EXPECT_EQ(a->diasAtividade(branch, code, kToday - 7, kToday + 7),
                      b->diasAtividade(branch, code, kToday - 7, kToday + 7))
                << code;
            EXPECT_EQ(a->ativiGeral(branch, code, all), b->ativiGeral(branch, code, all)) << code;
        }
        // The first two filters are lists of quoted codes; "T" in the third sets no restriction.
        EXPECT_EQ(a->respFiltro(branch, "'PROG','AN01'", "'DEV-ERP','QA'", "T", TeamMatch::Membership),
                  b->respFiltro(branch, "'PROG','AN01'", "'DEV-ERP','QA'", "T", TeamMatch::Membership));
    }
}

// fillDemoData replaces what the database held, and databaseHasData sees it.
TEST(DemoData, FillingReplacesTheContent) {
    const std::string url = freshDatabaseUrl(Backend::Sqlite, "demo_refill");
    EXPECT_FALSE(databaseHasData(url));
    fillDemoData(url, DemoOptions{1, 300});
    EXPECT_TRUE(databaseHasData(url));
    // The second fill is smaller on purpose: had the first 300 activities stayed, the count would
    // exceed 120.
    fillDemoData(url, DemoOptions{2, 120});
    EXPECT_EQ(one(url, "SELECT COUNT(*) FROM ATIVTAREFA"), "120");
    EXPECT_THROW(fillDemoData(url, DemoOptions{2, -1}), std::invalid_argument);
    // The refused negative count must leave the earlier 120 activities in place.
    EXPECT_EQ(one(url, "SELECT COUNT(*) FROM ATIVTAREFA"), "120");
}

}  // namespace
}  // namespace vor::db::test
