/*
 * Both backends pass client input through here before binding it to a query: operator codes lose
 * their padding, situations, dates and selections are checked, and bad input ends in a
 * SelectionError. Dates are handled as automation dates, a day count with the time as its
 * fraction, with conversions from Unix milliseconds and to timestamp text. The packet functions
 * return empty results with their fields declared, which a backend then fills from its rows. The
 * functions keep no state between calls, so threads may call them at the same time.
 */
#include <stdexcept>
#include "appserver/db/Selections.h"

#include "wire/CodeList.h"
#include "wire/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vor::db::detail {
namespace {
constexpr long long kMsPerDay = 86'400'000;
// Days from 30 December 1899, day 0 of automation dates, to 1 January 1970.
constexpr long long kUnixEpochAsOle = 25569;
// 31 December 9999, the last day that the client's date fields can show.
const double kLastDate = static_cast<double>(wire::daysFromCivil(9999, 12, 31)) + 1.0;

wire::Field text(const char* name, int size) { return {name, wire::FieldKind::String, size}; }
wire::Field date(const char* name) { return {name, wire::FieldKind::DateTime, 0}; }
}  // namespace

// The result is a view into the caller's text, so it must not outlive it. "ANA  " gives "ANA"; a
// code of blanks alone gives an empty view.
std::string_view trimOperator(std::string_view code) noexcept {
    const auto end = code.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : code.substr(0, end + 1);
}

bool checkSituations(const Situations& situations) {
    // Position matters: "P" in the second slot is refused even though it is a valid letter in the
    // first.
    static constexpr const char* kLetters[] = {"P", "A", "I", "C"};
    bool any = false;
    for (std::size_t i = 0; i < situations.size(); ++i) {
        if (situations[i].empty()) continue;
        if (situations[i] != kLetters[i])
            throw SelectionError(std::string("situation argument ") + std::to_string(i + 1) +
                                 " must be \"" + kLetters[i] + "\" or empty");
        any = true;
    }
    return any;
}

double checkedDate(double value, std::string_view what) {
    // NaN and the infinities are refused first. The upper bound is the midnight after the last
    // day, so times during that day still pass.
    if (!std::isfinite(value) || value < 0 || value >= kLastDate)
        throw SelectionError(std::string(what) + " is not a valid date");
    return wire::toOleDate(wire::fromOleDate(value));
}

CodeFilter parseSelection(const std::string& text, std::string_view what) {
    // For "T" the code list stays empty, so a query must look at the flag before the codes.
    if (text == "T") return {true, {}};
    auto codes = wire::parseCodeList(text);
    if (!codes) throw SelectionError(std::string("the ") + std::string(what) + " selection is not a valid code list");
    return {false, std::move(*codes)};
}

double oleFromUnixMs(long long ms) noexcept {
    long long days = ms / kMsPerDay;
    long long rest = ms % kMsPerDay;
    // C++ division rounds towards zero, so times before 1970 need a correction. For -1 ms, days is
    // 0 and rest is -1; they become -1 and 86,399,999, the last millisecond of day 25568.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    return static_cast<double>(days + kUnixEpochAsOle) +
           static_cast<double>(rest) / static_cast<double>(kMsPerDay);
}

std::string timestampText(double ole) {
    const wire::CivilDateTime c = wire::fromOleDate(ole);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second, c.millisecond);
    return buf;
}

double localNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Seconds and milliseconds come from one clock reading, so the fraction belongs to the second
    // it is joined to.
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    wire::CivilDateTime c;
    c.year = local.tm_year + 1900;
    c.month = local.tm_mon + 1;
    c.day = local.tm_mday;
    c.hour = local.tm_hour;
    c.minute = local.tm_min;
    c.second = local.tm_sec;
    c.millisecond = static_cast<int>(ms % 1000);
    return wire::toOleDate(c);
}

wire::Packet horaServidorPacket() { return wire::Packet({date("SYSDATE")}); }

wire::Packet respPacket() {
    return wire::Packet({text("IDRESP", 1), text("CDOPERADOR", 12), text("NMOPERADOR", 40)});
}

// The fields stand in the column order of kAtividade; change both together. Task, activity and
// repetition numbers travel as text.
wire::Packet atividadePacket() {
    return wire::Packet({text("NRTAREFA", 10),   text("NRPLATIVTARE", 5), text("NMPROCESSO", 100),
                         text("CDFILIAL", 4),    date("DTINPATIVTAR"),    date("DTFIPATIVTAR"),
                         text("IDSITATIVTAR", 1), date("DTCONATIVTAR"),   text("NRREPETATIV", 10),
                         text("CDPROJETO", 10),  text("NMPROJETO", 100),  text("CDITEMTRAB", 10),
                         text("NMITEMTRAB", 100), text("CDOPERRESP", 12), text("NMOPERADOR", 40),
                         text("CDCLIENTE", 21),  text("CDPROSPECT", 21),  text("CDFORNECED", 21),
                         text("NMFANTPROS", 50), text("NMMUNICIPIO", 30), text("NMFANTCLIE", 50)});
}

wire::Packet diasAtividadePacket() {
    return wire::Packet({text("NRPLATIVTARE", 5), date("DTINPATIVTAR"), text("NRTAREFA", 10),
                         text("NMPROCESSO", 100), text("CDPROSPECT", 21), text("DSREFETAREFA", 100),
                         text("NMFANTPROS", 50), text("NMFANTCLIE", 50)});
}

// The client sees DTINPATIVTAR, although kAtiviGeral on PostgreSQL calls its column DIA.
wire::Packet ativiGeralPacket() { return wire::Packet({date("DTINPATIVTAR")}); }

wire::Packet lookupPacket(Lookup which) {
    switch (which) {
        case Lookup::Departments: return wire::Packet({text("CDDEPTO", 3), text("NMDEPTO", 30)});
        case Lookup::Teams: return wire::Packet({text("CDEQUIPETRAB", 10), text("NMEQUIPETRAB", 50)});
        case Lookup::JobTitles: return wire::Packet({text("CDCARGO", 4), text("NMCARGO", 30)});
    }
    // Reached only by a value outside the enumeration's cases above.
    throw std::logic_error("lookup without a layout");
}

// The row counts as complete once endRow has closed it.
wire::Packet horaServidor() {
    wire::Packet p = horaServidorPacket();
    p.appendNumber(localNow());
    p.endRow();
    return p;
}

}  // namespace vor::db::detail
