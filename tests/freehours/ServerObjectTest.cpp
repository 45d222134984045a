// The server object "VOR00223.rdmHorasLivres" as a client sees it over the wire, against the
// small branch of Fixture.h: which operators count, which activities make them busy, what one
// call answers, and what it refuses.
#include "Fixture.h"

#include "framework/NetConnection.h"
#include "wire/CodeList.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vor::test {
namespace {

using wire::Argument;

struct Row {
    std::string code;
    double start;
    double end;
    double minutes;
    friend bool operator==(const Row&, const Row&) = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    const auto t = [](double d) {
        const auto c = wire::fromOleDate(d);
        return std::to_string(c.day) + "/" + std::to_string(c.month) + " " + std::to_string(c.hour) + ":" +
               std::to_string(c.minute);
    };
    *os << "{" << (r.code.empty() ? "todos" : r.code) << " " << t(r.start) << "-" << t(r.end) << " " << r.minutes << "}";
}

struct Criteria {
    std::string operators = "T", jobTitles = "T", teams = "T", departments = "T";
    double start = march(11), end = march(13, 23, 59);
    double workFrom = 8.0 / 24, workTo = 18.0 / 24;
    std::string days = "23456";
    double minMinutes = 60;
};

class HorasLivresObject : public ::testing::Test {
protected:
    static FreeHoursServer& server() {
        static FreeHoursServer s;
        return s;
    }
    void SetUp() override {
        m_net.ServerName = QStringLiteral("VOR00223.rdmHorasLivres");
        m_net.Port = server().port();
        m_net.Open();
    }
    wire::Response call(const Criteria& c, const std::string& branch = "0001") {
        return m_net.Call(QStringLiteral("GetHorasLivres"),
                          {Argument::string(branch), Argument::string(c.operators, true),
                           Argument::string(c.jobTitles, true), Argument::string(c.teams, true),
                           Argument::string(c.departments, true), Argument::dateTime(c.start, true),
                           Argument::dateTime(c.end, true), Argument::dateTime(c.workFrom, true),
                           Argument::dateTime(c.workTo, true), Argument::string(c.days, true),
                           Argument::real(c.minMinutes, true)});
    }
    std::vector<Row> rows(const Criteria& c) {
        const wire::Response r = call(c);
        const auto* ok = std::get_if<wire::OkResult>(&r);
        if (!ok) {
            ADD_FAILURE() << "no ok result";
            return {};
        }
        const wire::Packet& p = ok->packet;
        std::vector<Row> out;
        for (std::size_t i = 0; i < p.rowCount(); ++i)
            out.push_back({std::string(p.text(i, 0)), p.number(i, 2), p.number(i, 3), p.number(i, 4)});
        return out;
    }
    fw::TNetConnection m_net;
};

Row all(double s, double e, double m) { return {"", s, e, m}; }
Row of(const char* code, double s, double e, double m) { return {code, s, e, m}; }

// The whole branch: the stretches all three responsible operators share come first, then each
// operator's in name order. Busy time is every activity not concluded: Ana's concluded
// afternoon is free, her overlapping morning one stretch, her halted night spans two days;
// Bruno's touching activities leave no gap and his early one covers the first half hour. The
// half hour that all share on Monday morning is under the 60 minutes asked for.
TEST_F(HorasLivresObject, AnswersEveryOperatorsFreeStretchesAndTheCommonOnesInOneCall) {
    const std::vector<Row> expected = {
        all(march(11, 12), march(11, 13), 60),          all(march(11, 15), march(11, 18), 180),
        all(march(12, 8), march(12, 16), 480),          all(march(13, 11), march(13, 18), 420),
        of("000101", march(11, 8), march(11, 9), 60),   of("000101", march(11, 12), march(11, 18), 360),
        of("000101", march(12, 8), march(12, 16), 480), of("000101", march(13, 11), march(13, 18), 420),
        of("000102", march(11, 8, 30), march(11, 13), 270), of("000102", march(11, 15), march(11, 18), 180),
        of("000102", march(12, 8), march(12, 18), 600), of("000102", march(13, 8), march(13, 18), 600),
        of("000103", march(11, 8), march(11, 18), 600), of("000103", march(12, 8), march(12, 18), 600),
        of("000103", march(13, 8), march(13, 18), 600),
    };
    EXPECT_EQ(rows(Criteria{}), expected);
}

// Narrowed by department, by the pick list, or by both; the operator of another branch and the
// one who is not responsible never appear.
TEST_F(HorasLivresObject, OperatorsAreTheBranchsNarrowedByTheCriteria) {
    const auto codes = [&](const Criteria& c) {
        std::set<std::string> out;
        for (const Row& r : rows(c)) out.insert(r.code);
        return out;
    };
    Criteria byDepartment;
    byDepartment.departments = wire::formatCodeList({"D02"});
    EXPECT_EQ(codes(byDepartment), (std::set<std::string>{"", "000103"}));
    Criteria picked;
    picked.operators = wire::formatCodeList({"000101", "000104", "000201"});
    EXPECT_EQ(codes(picked), (std::set<std::string>{"", "000101"}));
    Criteria none;
    none.operators = wire::formatCodeList({"000101"});
    none.departments = wire::formatCodeList({"D02"});
    EXPECT_TRUE(rows(none).empty()) << "nobody chosen: nothing free, not even in common";
}

// Working hours across midnight: from 22:00 to 06:00 every night of the week, Ana's halted
// activity (Tuesday 16:00 to Wednesday 11:00) takes the whole Tuesday night.
TEST_F(HorasLivresObject, NightHoursCrossMidnightAsOneStretch) {
    Criteria c;
    c.operators = wire::formatCodeList({"000101"});
    c.start = march(11, 22);
    c.end = march(13, 6);
    c.workFrom = 22.0 / 24;
    c.workTo = 6.0 / 24;
    c.days = "1234567";
    const std::vector<Row> expected = {all(march(11, 22), march(12, 6), 480), of("000101", march(11, 22), march(12, 6), 480)};
    EXPECT_EQ(rows(c), expected);
}

// Arguments that cannot be used are a failed result that says which, and the call after works.
TEST_F(HorasLivresObject, RefusesArgumentsItCannotUse) {
    const auto failure = [&](const Criteria& c) {
        const wire::Response r = call(c);
        const auto* failed = std::get_if<wire::FailedResult>(&r);
        return failed ? failed->message : std::string("(no failed result)");
    };
    struct BadCase {
        const char* what;
        Criteria criteria;
        const char* message;
    };
    Criteria days, operators, backwards, tooLong, hour, minimum, department;
    days.days = "28";
    operators.operators = "'000101";
    backwards.end = march(10);
    tooLong.end = march(11) + 3661;
    hour.workTo = 1.5;
    minimum.minMinutes = -1;
    department.departments = "D01";
    const BadCase cases[] = {
        {"a day number out of the week", days, "the working days must be digits from 1 (Sunday) to 7 (Saturday)"},
        {"an operator list that does not parse", operators, "the operator selection is not a valid code list"},
        {"a period that ends before it starts", backwards, "the period ends before it starts"},
        {"a period of more than ten years", tooLong, "the period is longer than 3660 days"},
        {"a working hour that is no time of day", hour, "the end of the working hours must be a time of day"},
        {"a negative minimum", minimum, "the minimum length is out of range"},
        {"a department list that does not parse", department, "the department selection is not a valid code list"},
    };
    for (const BadCase& c : cases) EXPECT_EQ(failure(c.criteria), c.message) << c.what;
    EXPECT_FALSE(rows(Criteria{}).empty());
}

// The object is found by its name, lists its methods, and checks a call's count of arguments.
TEST_F(HorasLivresObject, IsAServerObjectOfItsOwn) {
    const wire::Response r = m_net.Call(QStringLiteral("GetHorasLivres"), {Argument::string("0001")});
    const auto* error = std::get_if<wire::RpcError>(&r);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, wire::rpc::kInvalidParams);
    const wire::Response other = m_net.Call(QStringLiteral("GetAtividade"), {});
    ASSERT_NE(std::get_if<wire::RpcError>(&other), nullptr);
    EXPECT_EQ(std::get<wire::RpcError>(other).code, wire::rpc::kMethodNotFound);

    fw::TNetConnection wrong;
    wrong.ServerName = QStringLiteral("VOR00223.rdmNada");
    wrong.Port = server().port();
    EXPECT_ANY_THROW(wrong.Open());
}

}  // namespace
}  // namespace vor::test
