// Two server instances over one PostgreSQL database, planners saving the same three activities
// through both at once: every save either wins or is refused as changed, no two saves win over
// the same version, each stored row is its last winning save, and the history holds exactly the
// winners. A few seconds here; bench/activity runs the long version.
#include "Contention.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace vor::activity_test {
namespace {

std::string historyText(double ole) {
    const wire::CivilDateTime c = wire::fromOleDate(ole);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

TEST(ActivityContention, EverySaveWinsOrIsRefusedAndTheStoreHoldsTheWinners) {
    const std::string url = db::test::freshDatabaseUrl(db::test::Backend::Postgres, "activity_contention");
    if (url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
    loadActivityFixture(url);
    Instance first(url, 4), second(url, 4);
    const ContentionResult r = contend(url, {&first, &second}, 12, 3, std::chrono::milliseconds(2500));
    std::printf("%zu saves won, %lld refused as changed, in %.1f s\n", r.wins.size(), r.refused, r.seconds);
    EXPECT_EQ(r.otherFailures, 0) << (r.failureTexts.empty() ? "" : r.failureTexts.front());
    ASSERT_FALSE(r.wins.empty());

    std::map<int, std::vector<Win>> byActivity;
    for (const Win& w : r.wins) byActivity[w.activity].push_back(w);
    for (auto& [activity, wins] : byActivity) {
        SCOPED_TRACE("activity " + std::to_string(activity));
        std::sort(wins.begin(), wins.end(), [](const Win& a, const Win& b) { return a.version < b.version; });
        // One winner per version, each on the one before: no save overwrote one it did not see.
        for (std::size_t i = 0; i < wins.size(); ++i) ASSERT_EQ(wins[i].version, static_cast<long long>(i) + 2);
        const std::string key = " WHERE CDFILIAL = '0001' AND NRTAREFA = 100 AND NRPLATIVTARE = " + std::to_string(activity);
        const auto row = db::test::plainQuery(
            url, "SELECT NRVERSAO, to_char(DTFIPATIVTAR, 'YYYY-MM-DD HH24:MI:SS') FROM ATIVTAREFA" + key);
        EXPECT_EQ(row, (std::vector<std::vector<std::string>>{
                           {std::to_string(wins.back().version), historyText(wins.back().end)}}));
        std::set<std::pair<std::string, std::string>> history, expected;
        for (const auto& h : db::test::plainQuery(url, "SELECT NRVERSAO, DSVALORNOVO FROM HISTATIVTAREFA" + key +
                                                           " AND NMCAMPO = 'DTFIPATIVTAR'"))
            history.insert({h[0], h[1]});
        for (const Win& w : wins) expected.insert({std::to_string(w.version), historyText(w.end)});
        EXPECT_EQ(history, expected);
    }
}

}  // namespace
}  // namespace vor::activity_test
