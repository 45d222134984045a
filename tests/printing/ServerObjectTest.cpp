// The printing screen's server object over the wire: it is served beside the occupancy object,
// narrows the operators by their codes and the criteria, and gives one operator's day-list rows
// with their task's reference.
#include "PrintFixture.h"

#include "appserver/printing/PrintingObject.h"
#include "framework/Exceptions.h"
#include "framework/NetConnection.h"

namespace vor::test {
namespace {

using wire::Argument;

class PrintingObject : public ::testing::Test {
protected:
    void SetUp() override {
        m_net.ServerName = QStringLiteral("VOR00224.rdmImpOcupacao");
        m_net.Port = printServer().port();
        m_net.Open();
    }
    // The operator codes that GetRespImpressao answers, or the failed result's text.
    QString respImpressao(const char* ops, const char* jobs, const char* teams, const char* depts) {
        const wire::Response r = m_net.Call(QStringLiteral("GetRespImpressao"),
                                            {Argument::string("0001"), Argument::string(ops), Argument::string(jobs),
                                             Argument::string(teams), Argument::string(depts)});
        if (const auto* failed = std::get_if<wire::FailedResult>(&r)) return QString::fromStdString(failed->message);
        const wire::Packet& p = std::get<wire::OkResult>(r).packet;
        QStringList codes;
        for (std::size_t i = 0; i < p.rowCount(); ++i)
            codes << QString::fromStdString(std::string(p.text(i, static_cast<std::size_t>(p.fieldIndex("CDOPERADOR")))));
        return codes.join(QLatin1Char(','));
    }
    fw::TNetConnection m_net;
};

// Rule: the server serves the printing object under its own name, beside the occupancy object;
// any other name is refused at open.
TEST_F(PrintingObject, IsServedBesideTheOccupancyObject) {
    for (const char* name : {"VOR00220.rdmPlanilhaOcup", "VOR00224.rdmImpOcupacao"}) {
        fw::TNetConnection net;
        net.ServerName = QLatin1String(name);
        net.Port = printServer().port();
        EXPECT_NO_THROW(net.Open()) << name;
    }
    fw::TNetConnection wrong;
    wrong.ServerName = QStringLiteral("VOR00224.rdmOutro");
    wrong.Port = printServer().port();
    EXPECT_THROW(wrong.Open(), fw::ENetError);
    // The occupancy object's methods are not the printing object's.
    const wire::Response r = m_net.Call(QStringLiteral("GetAtiviGeral"), {});
    ASSERT_TRUE(std::holds_alternative<wire::RpcError>(r));
    EXPECT_EQ(std::get<wire::RpcError>(r).code, wire::rpc::kMethodNotFound);
}

// Rule: the operators to print are the branch's responsible ones, narrowed by job title, team
// and department ("T" for all) and then to the chosen codes (blanks after a code ignored); a
// list that does not parse is a failed result that names it.
TEST_F(PrintingObject, NarrowsTheOperatorsByCodesAndCriteria) {
    struct Case {
        const char *ops, *jobs, *teams, *depts, *expected;
    };
    const Case cases[] = {
        {"T", "T", "T", "T", "OP1,OP2,OP3"},
        {"'OP3','OP1','XX'", "T", "T", "T", "OP1,OP3"},
        {"'OP2   '", "T", "T", "T", "OP2"},
        {"'NR'", "T", "T", "T", ""},
        {"T", "T", "T", "'D01'", "OP1,OP3"},
        {"'OP1','OP2'", "T", "T", "'D01'", "OP1"},
        {"T", "'C1'", "'T2'", "T", "OP3"},
        {"'OP1", "T", "T", "T", "the operator selection is not a valid code list"},
        {"T", "T", "'T1", "T", "the team selection is not a valid code list"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(respImpressao(c.ops, c.jobs, c.teams, c.depts), QString::fromLatin1(c.expected)) << c.ops << " " << c.teams;
}

// Rule: GetAtividadeImpressao answers GetAtividade's rows, in its order, each with its task's
// reference, an activity that began before the period included.
TEST_F(PrintingObject, GivesTheDayListRowsWithTheirReference) {
    const wire::Response r =
        m_net.Call(QStringLiteral("GetAtividadeImpressao"),
                   {Argument::string("0001"), Argument::string("OP1"), Argument::string("P"), Argument::string("A"),
                    Argument::string("I"), Argument::string(""), Argument::dateTime(at(2024, 3, 10, 8)),
                    Argument::dateTime(at(2024, 3, 20, 18))});
    ASSERT_TRUE(std::holds_alternative<wire::OkResult>(r));
    const wire::Packet& got = std::get<wire::OkResult>(r).packet;
    const wire::Packet plain =
        printServer().database().atividade("0001", "OP1", {"P", "A", "I", ""}, at(2024, 3, 10, 8), at(2024, 3, 20, 18));
    ASSERT_EQ(got.rowCount(), plain.rowCount());
    ASSERT_EQ(got.rowCount(), 44u);  // four of task 10 (not the concluded, not April's) and the forty
    const auto task = static_cast<std::size_t>(got.fieldIndex("NRTAREFA"));
    const auto reference = static_cast<std::size_t>(got.fieldIndex("DSREFETAREFA"));
    for (std::size_t i = 0; i < got.rowCount(); ++i) {
        for (std::size_t c = 0; c < plain.columnCount(); ++c) {
            EXPECT_EQ(got.fields()[c], plain.fields()[c]);
            if (plain.fields()[c].kind == wire::FieldKind::String)
                EXPECT_EQ(got.text(i, c), plain.text(i, c));
            else
                EXPECT_EQ(got.number(i, c), plain.number(i, c));
        }
        const std::string t(got.text(i, task));
        const std::string expected = t == "10" ? "Treinamento da equipe" : longText("Referência " + t, 100);
        EXPECT_EQ(got.text(i, reference), expected) << "task " << t;
    }
}

}  // namespace
}  // namespace vor::test
