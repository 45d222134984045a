/*
 * Answers the calls of one server object: two are passed straight to the database, and the third
 * computes free time. That third one checks dates, hours, days and minimum length, then lists the
 * operators, reads each one's busy rows and hands plain millisecond intervals to computeFreeHours,
 * whose result is flattened into a packet. Dates arrive and leave as fractional days but are
 * compared only as whole milliseconds, with fromOle and toOle as the two crossings. Bad input
 * leaves through refuse, which throws, so no code after a failed check runs.
 */
#include "HorasLivres.h"

#include "wire/CodeList.h"
#include "wire/DateTime.h"
#include "wire/FreeHoursMethods.h"

#include <cassert>
#include <cmath>
#include <unordered_set>

namespace vor::appserver::freehours {

using ::vor::freehours::Interval;
using ::vor::freehours::Millis;
using ::vor::freehours::WorkingHours;
using wire::Packet;

namespace {

// ---- the arguments of GetHorasLivres ---------------------------------------------------------

// Client input that cannot be used; its message says which argument and why.
[[noreturn]] void refuse(const std::string& message) { throw db::SelectionError(message); }

Millis checkedDate(double value, const char* what) {
    // Checked before the conversion, because llround gives no usable result for a number beyond 64
    // bits.
    if (!wire::isSupportedOleDate(value)) refuse(std::string(what) + " is not a valid date");
    return fromOle(value);
}

// A time of day sent as the fraction of a day, to the minute.
int checkedMinuteOfDay(double value, const char* what) {
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (!(value >= 0.0 && value < 1.0)) refuse(std::string(what) + " must be a time of day");
    const Millis ms = fromOle(value);
    // The test is on rounded milliseconds, so the inexact fraction of a whole minute still passes:
    // 0.375 gives 32,400,000 ms, remainder 0, and returns 540, which is 09:00.
    if (ms % ::vor::freehours::kMsPerMinute != 0) refuse(std::string(what) + " must be a whole minute");
    return static_cast<int>(ms / ::vor::freehours::kMsPerMinute);
}

// The working days as digits 1 (Sunday) to 7 (Saturday), each at most once, in any order.
std::array<bool, 7> checkedDays(const std::string& text) {
    std::array<bool, 7> days{};
    for (char c : text) {
        if (c < '1' || c > '7') refuse("the working days must be digits from 1 (Sunday) to 7 (Saturday)");
        // Digit '1' lands on index 0, the Sunday-first order that WorkingHours::days expects.
        // Empty text leaves every day false, which yields no windows and so no free stretches.
        days[static_cast<std::size_t>(c - '1')] = true;
    }
    return days;
}

// When all is set, codes stays empty and is not consulted.
struct Chosen {
    bool all = false;
    std::unordered_set<std::string> codes;
};
Chosen checkedOperators(const std::string& text) {
    if (text == "T") return {true, {}};
    auto codes = wire::parseCodeList(text);
    if (!codes) refuse("the operator selection is not a valid code list");
    Chosen out;
    for (std::string& c : *codes) {
        const auto end = c.find_last_not_of(' ');
        // Trailing blanks go here and, through trimmed, from the database's codes as well; both
        // sides must be cut alike or a padded code would not match its pick.
        out.codes.insert(end == std::string::npos ? std::string() : c.substr(0, end + 1));
    }
    return out;
}

std::string trimmed(std::string_view code) {
    const auto end = code.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(code.substr(0, end + 1));
}

Packet horasLivres(const PreparedCall& c, db::Database& d) {
    const auto& p = c.request.params;
    const std::string& branch = p[0].text;
    const Chosen chosen = checkedOperators(p[1].text);
    const Millis start = checkedDate(p[5].number, "the period start");
    const Millis end = checkedDate(p[6].number, "the period end");
    // Equal dates pass and give an empty answer, since workingWindows returns nothing for an empty
    // period.
    if (end < start) refuse("the period ends before it starts");
    if (end - start > static_cast<Millis>(kMaxPeriodDays) * ::vor::freehours::kMsPerDay)
        refuse("the period is longer than " + std::to_string(kMaxPeriodDays) + " days");
    WorkingHours hours;
    hours.fromMinute = checkedMinuteOfDay(p[7].number, "the start of the working hours");
    hours.toMinute = checkedMinuteOfDay(p[8].number, "the end of the working hours");
    hours.days = checkedDays(p[9].text);
    const double minMinutes = p[10].number;
    // The negated form refuses NaN as well, and the upper bound keeps the multiplication below far
    // inside 64 bits.
    if (!(minMinutes >= 0 && minMinutes <= kMaxPeriodDays * 1440.0)) refuse("the minimum length is out of range");
    const Millis minLength = static_cast<Millis>(std::llround(minMinutes * 60'000.0));

    // The operators: the branch's responsible ones narrowed by job title, team and department,
    // then by the pick list.
    const Packet resp = d.respFiltro(branch, p[2].text, p[3].text, p[4].text, db::TeamMatch::OperatorTeam);
    const int codeCol = resp.fieldIndex("CDOPERADOR");
    const int nameCol = resp.fieldIndex("NMOPERADOR");
    assert(codeCol >= 0 && nameCol >= 0);
    std::vector<OperatorFree> operators;
    for (std::size_t row = 0; row < resp.rowCount(); ++row) {
        std::string code = trimmed(resp.text(row, static_cast<std::size_t>(codeCol)));
        if (!chosen.all && !chosen.codes.contains(code)) continue;
        operators.push_back({std::move(code), std::string(resp.text(row, static_cast<std::size_t>(nameCol))), {}});
    }

    // Their busy time: every activity that is not concluded, over the whole period.
    const db::Situations busySituations = {kBusySituations[0], kBusySituations[1], kBusySituations[2], ""};
    std::vector<std::vector<Interval>> busy;
    busy.reserve(operators.size());
    for (const OperatorFree& o : operators) {
        const Packet rows = d.atividade(branch, o.code, busySituations, p[5].number, p[6].number);
        const int from = rows.fieldIndex("DTINPATIVTAR");
        const int to = rows.fieldIndex("DTFIPATIVTAR");
        assert(from >= 0 && to >= 0);
        // An entry is added even for an operator without activities, so busy[i] belongs to
        // operators[i]; the loop that hands out the results relies on that.
        auto& mine = busy.emplace_back();
        mine.reserve(rows.rowCount());
        for (std::size_t row = 0; row < rows.rowCount(); ++row)
            mine.push_back({fromOle(rows.number(row, static_cast<std::size_t>(from))),
                            fromOle(rows.number(row, static_cast<std::size_t>(to)))});
    }

    auto result = ::vor::freehours::computeFreeHours(start, end, hours, minLength, busy);
    for (std::size_t i = 0; i < operators.size(); ++i) operators[i].free = std::move(result.perOperator[i]);
    return freeHoursPacket(result.common, operators);
}

// A method added to the table needs a branch here: without one, the assert stops a debug build and
// the throw covers builds where asserts are compiled out.
Packet dispatch(const PreparedCall& c, db::Database& d) {
    const std::string_view name = c.method->name;
    if (name == "GetHoraServidor") return d.horaServidor();
    if (name == "GetResp") return d.resp(c.request.params[0].text);
    if (name == "GetHorasLivres") return horasLivres(c, d);
    assert(false && "every method of the table is dispatched");
    throw std::logic_error("method without a handler");
}

}  // namespace

// Whole days and the remainder are converted separately: 129,600,000 ms is 1 day plus 43,200,000
// ms, giving 1.5.
double toOle(Millis ms) noexcept {
    const Millis days = ms / ::vor::freehours::kMsPerDay;
    const Millis rest = ms % ::vor::freehours::kMsPerDay;
    return static_cast<double>(days) + static_cast<double>(rest) / static_cast<double>(::vor::freehours::kMsPerDay);
}

// Rounds rather than truncates, because a time such as 08:00, a third of a day, has no exact
// double; truncation could land one millisecond short of 28,800,000 and fail the whole-minute
// check.
Millis fromOle(double ole) noexcept {
    return static_cast<Millis>(std::llround(ole * static_cast<double>(::vor::freehours::kMsPerDay)));
}

// An operator without a free stretch gets no row at all. The values in add are appended by
// position, so their order must follow the column list.
Packet freeHoursPacket(const std::vector<Interval>& common, const std::vector<OperatorFree>& operators) {
    Packet packet({{"CDOPERADOR", wire::FieldKind::String, 12},
                   {"NMOPERADOR", wire::FieldKind::String, 40},
                   {"DTINILIVRE", wire::FieldKind::DateTime, 0},
                   {"DTFIMLIVRE", wire::FieldKind::DateTime, 0},
                   {"QTMINUTOS", wire::FieldKind::Double, 0}});
    const auto add = [&](std::string_view code, std::string_view name, const Interval& i) {
        packet.appendText(code);
        packet.appendText(name);
        packet.appendNumber(toOle(i.start));
        packet.appendNumber(toOle(i.end));
        // Fractions of a minute are kept: 5,430,000 ms becomes 90.5.
        packet.appendNumber(static_cast<double>(i.end - i.start) / 60'000.0);
        packet.endRow();
    };
    for (const Interval& i : common) add("", "Todos", i);
    for (const OperatorFree& o : operators)
        for (const Interval& i : o.free) add(o.code, o.name, i);
    return packet;
}

const ServerObject& serverObject() {
    // Built once, on the first call, and alive until the program ends, so callers may keep the
    // reference.
    static const ServerObject object{kObjectName, &wire::freehours::methodTable, &dispatch, false};
    return object;
}

}  // namespace vor::appserver::freehours
