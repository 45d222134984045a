// Names in the order Portuguese readers expect, on both databases, whatever locale the
// database was made with (the throw-away PostgreSQL has none): letters first with accents and
// case ignored, then accents, then case, then the code.
#include "Backends.h"

#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vor::db::test {
namespace {

using Strings = std::vector<std::string>;

// The names as a reader lists them: "Ação" before "Angela" (c before n), the unaccented
// "angela" and "Angela" before "Ângela" and lower case before upper, "Élcio" among the E's,
// and two operators of one name by code.
const Strings kReadersOrder = {"Ação Silva", "angela", "Angela", "Ângela", "Araújo Neto", "Élcio Rocha",
                               "Eva Lima",   "Ôscar",  "Otávio", "Vitória", "Vitória", "Zuleica"};

Strings column(const wire::Packet& p, const char* name) {
    Strings out;
    const auto c = static_cast<std::size_t>(p.fieldIndex(name));
    for (std::size_t r = 0; r < p.rowCount(); ++r) out.emplace_back(p.text(r, c));
    return out;
}

class NameOrder : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        const std::string url = freshDatabaseUrl(GetParam(), "nameorder");
        if (url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        {
            auto l = openLoader(url);
            l->add(BranchRow{"0001", "Matriz"});
            l->add(DepartmentRow{"D1", "Comercial"});
            l->add(JobTitleRow{"C1", "Programador"});
            // Loaded in an order that is none of the orders checked.
            const Strings loaded = {"Zuleica", "Vitória", "Élcio Rocha", "Ângela", "Otávio", "Araújo Neto",
                                    "Angela",  "Eva Lima", "Ação Silva", "Ôscar",  "angela", "Vitória"};
            for (std::size_t i = 0; i < loaded.size(); ++i) {
                const std::string code = "T" + std::to_string(100 - i);
                l->add(TeamRow{code, loaded[i]});
                l->add(JobTitleRow{"J" + std::to_string(100 - i), loaded[i]});
                // The second "Vitória" has the smaller code: it comes first of the two.
                l->add(OperatorRow{"OP" + std::to_string(50 - i), loaded[i], "0001", true, "D1", code, "C1"});
            }
            l->commit();
        }
        m_db = openDatabase(url, 1);
    }

    std::unique_ptr<Database> m_db;
};

TEST_P(NameOrder, ResponsibleListsAndLookupsSortNamesAsReadersDo) {
    const wire::Packet resp = m_db->resp("0001");
    EXPECT_EQ(column(resp, "NMOPERADOR"), kReadersOrder);
    // The two of one name: the smaller code first.
    const Strings codes = column(resp, "CDOPERADOR");
    EXPECT_EQ((Strings{codes[9], codes[10]}), (Strings{"OP39", "OP49"}));
    EXPECT_EQ(column(m_db->respFiltro("0001", "T", "T", "T", TeamMatch::OperatorTeam), "NMOPERADOR"), kReadersOrder);
    EXPECT_EQ(column(m_db->respFiltro("0001", "T", "T", "T", TeamMatch::Membership), "NMOPERADOR"), kReadersOrder);
    EXPECT_EQ(column(m_db->lookup(Lookup::Teams), "NMEQUIPETRAB"), kReadersOrder);
    Strings titles = column(m_db->lookup(Lookup::JobTitles), "NMCARGO");
    std::erase(titles, "Programador");
    EXPECT_EQ(titles, kReadersOrder);
}

INSTANTIATE_TEST_SUITE_P(Backends, NameOrder, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace vor::db::test
