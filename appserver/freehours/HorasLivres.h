// The free-hours screen's server object "VOR00223.rdmHorasLivres", whose methods the client and
// the server read from one table (wire/FreeHoursMethods.h). GetHorasLivres answers the free
// stretches inside the working hours of every chosen operator, and those in which all of them
// are free at once, in one answer (see freeHoursPacket).
#pragma once

#include "appserver/Methods.h"
#include "appserver/freehours/FreeIntervals.h"
#include "wire/FreeHoursMethods.h"

#include <string>
#include <vector>

namespace vor::appserver::freehours {

using wire::freehours::kObjectName;

// The longest period one call may ask for, in days: the answer grows with days times operators.
inline constexpr int kMaxPeriodDays = 3660;

// The situations that make an operator busy: every one but concluded ("C").
inline constexpr const char* kBusySituations[] = {"P", "A", "I"};

[[nodiscard]] const ServerObject& serverObject();

// What GetHorasLivres answers, one row per free stretch: CDOPERADOR (12), NMOPERADOR (40),
// DTINILIVRE and DTFIMLIVRE (date-times), QTMINUTOS (double, the length in minutes). The rows
// of the stretches common to all operators come first, with an empty CDOPERADOR and
// NMOPERADOR "Todos"; then each operator's, in the order of the operator list.
struct OperatorFree {
    std::string code;
    std::string name;
    std::vector<::vor::freehours::Interval> free;
};
[[nodiscard]] wire::Packet freeHoursPacket(const std::vector<::vor::freehours::Interval>& common,
                                           const std::vector<OperatorFree>& operators);

// The system's date-time of a count of milliseconds since its epoch, and back (rounded to the
// millisecond), computed as the database's dates are.
[[nodiscard]] double toOle(::vor::freehours::Millis ms) noexcept;
[[nodiscard]] ::vor::freehours::Millis fromOle(double ole) noexcept;

}  // namespace vor::appserver::freehours
