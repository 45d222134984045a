// What both database implementations share: the checks on client input, the result layouts and
// the conversions at the boundary. Internal to the database layer.
#pragma once

#include "appserver/db/Database.h"
#include "wire/Packet.h"

#include <string>
#include <string_view>
#include <vector>

namespace vor::db::detail {

// The operator code without the trailing blanks that the client pads it with.
[[nodiscard]] std::string_view trimOperator(std::string_view code) noexcept;

// Checks that each situation argument is its own letter (P, A, I, C in this order) or empty.
// Returns whether any letter is given. Throws SelectionError naming the argument at fault.
[[nodiscard]] bool checkSituations(const Situations& situations);

// A date sent by the client, checked to be one that the system can hold (finite, from the
// epoch to the year 9999) and rounded to the millisecond, as stored dates are, so that a period
// boundary equal to a stored time compares equal. Throws SelectionError naming what.
[[nodiscard]] double checkedDate(double value, std::string_view what);

// One filter selection: "T" (all) or the codes of a code list.
struct CodeFilter {
    bool all = false;
    std::vector<std::string> codes;
};
// Parses a selection. Throws SelectionError naming what when it is neither "T" nor a code list.
[[nodiscard]] CodeFilter parseSelection(const std::string& text, std::string_view what);

// The automation date of a count of milliseconds since 1970, computed as wire::toOleDate does,
// so both databases hand out identical values for the same stored time.
[[nodiscard]] double oleFromUnixMs(long long ms) noexcept;
// "YYYY-MM-DD HH:MM:SS.mmm" of an automation date that checkedDate accepted.
[[nodiscard]] std::string timestampText(double ole);

// The server's local date and time now, as an automation date to the millisecond.
[[nodiscard]] double localNow();

// Empty packets with the declared fields of each result, in declared order.
[[nodiscard]] wire::Packet horaServidorPacket();
[[nodiscard]] wire::Packet respPacket();
[[nodiscard]] wire::Packet atividadePacket();
[[nodiscard]] wire::Packet diasAtividadePacket();
[[nodiscard]] wire::Packet ativiGeralPacket();
[[nodiscard]] wire::Packet lookupPacket(Lookup which);

// The one row of GetHoraServidor.
[[nodiscard]] wire::Packet horaServidor();

}  // namespace vor::db::detail
