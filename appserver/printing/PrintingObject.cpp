/*
 * Answers the printing object's calls: dispatch picks a handler by method name and hands it the
 * call's parameters by position. Two methods pass straight to the database. The other two work on
 * its result, one adding a column looked up with a second query, the other dropping rows that were
 * not chosen. Both rebuild rows cell by cell in field order through copyCell and close each with
 * endRow. Nothing is kept between calls.
 */
#include "PrintingObject.h"

#include "wire/CodeList.h"
#include "wire/PrintingMethods.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace vor::appserver::printing {

namespace {

// Copies cell (row, col) of from into the row under construction of to, whatever its kind.
void copyCell(const wire::Packet& from, std::size_t row, std::size_t col, wire::Packet& to) {
    // Null is tested before the kind, so a null stays null in the copy; every kind but String then
    // goes through number().
    if (from.isNull(row, col)) return to.appendNull();
    if (from.fields()[col].kind == wire::FieldKind::String) return to.appendText(from.text(row, col));
    to.appendNumber(from.number(row, col));
}

// Strips trailing blanks only: "12  " gives "12", " 12" keeps its leading blank, and an all-blank
// code becomes empty.
std::string trimmed(std::string_view code) {
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    return std::string(code);
}

// Neither accessor checks the index or the kind, so the positions used in dispatch must match the
// parameters declared in the method table.
const std::string& text(const PreparedCall& c, std::size_t i) { return c.request.params[i].text; }
double number(const PreparedCall& c, std::size_t i) { return c.request.params[i].number; }

wire::Packet dispatch(const PreparedCall& c, db::Database& d) {
    const std::string_view name = c.method->name;
    if (name == "GetHoraServidor") return d.horaServidor();
    if (name == "GetResp") return d.resp(text(c, 0));
    if (name == "GetRespImpressao") return respImpressao(d, text(c, 0), text(c, 1), text(c, 2), text(c, 3), text(c, 4));
    // Parameters 2 to 5 fill the Situations in member order; 6 and 7 are the period's start and
    // end.
    if (name == "GetAtividadeImpressao")
        return atividadeImpressao(d, text(c, 0), text(c, 1), {text(c, 2), text(c, 3), text(c, 4), text(c, 5)},
                                  number(c, 6), number(c, 7));
    // Reached when the table gains a method without a branch above; with asserts compiled out, the
    // throw still stops the call.
    assert(false && "every method of the table is dispatched");
    throw std::logic_error("method without a handler");
}

}  // namespace

const ServerObject& printingObject() {
    static const ServerObject object{wire::printing::kObjectName, &wire::printing::methodTable, &dispatch};
    return object;
}

wire::Packet atividadeImpressao(db::Database& database, const std::string& branch, const std::string& operatorCode,
                                const db::Situations& situations, double start, double end) {
    const wire::Packet rows = database.atividade(branch, operatorCode, situations, start, end);
    const int task = rows.fieldIndex("NRTAREFA");
    const int activity = rows.fieldIndex("NRPLATIVTARE");
    const int planned = rows.fieldIndex("DTINPATIVTAR");
    assert(task >= 0 && activity >= 0 && planned >= 0);

    // The reference is a field of the task, which the week grid's selection carries: read it
    // over the days from the earliest planned start among the rows (an activity may start
    // before the period it overlaps) to the period's last day.
    std::map<std::pair<std::string, std::string>, std::string> references;
    if (rows.rowCount() > 0) {
        // Starting from end, the minimum can only move earlier. With end 10.5 and planned starts
        // 8.75 and 9.25, first becomes 8.75 and the query below covers days 8 to 10.
        double first = end;
        for (std::size_t r = 0; r < rows.rowCount(); ++r)
            first = std::min(first, rows.number(r, static_cast<std::size_t>(planned)));
        const wire::Packet days = database.diasAtividade(branch, operatorCode, std::floor(first), std::floor(end));
        const auto dTask = static_cast<std::size_t>(days.fieldIndex("NRTAREFA"));
        const auto dActivity = static_cast<std::size_t>(days.fieldIndex("NRPLATIVTARE"));
        const auto dReference = static_cast<std::size_t>(days.fieldIndex("DSREFETAREFA"));
        // Keyed by task and activity together; when several days repeat a pair, the last row read
        // wins.
        for (std::size_t r = 0; r < days.rowCount(); ++r)
            references[{std::string(days.text(r, dTask)), std::string(days.text(r, dActivity))}] =
                std::string(days.text(r, dReference));
    }

    std::vector<wire::Field> fields = rows.fields();
    // Added as the last field, so each output row must append its reference after the copied
    // columns.
    fields.push_back({"DSREFETAREFA", wire::FieldKind::String, 100});
    wire::Packet out(std::move(fields));
    out.reserveRows(rows.rowCount());
    for (std::size_t r = 0; r < rows.rowCount(); ++r) {
        for (std::size_t c = 0; c < rows.columnCount(); ++c) copyCell(rows, r, c, out);
        const auto it = references.find({std::string(rows.text(r, static_cast<std::size_t>(task))),
                                         std::string(rows.text(r, static_cast<std::size_t>(activity)))});
        // An activity that the day query did not return keeps its row, with a null reference.
        if (it == references.end())
            out.appendNull();
        else
            out.appendText(it->second);
        out.endRow();
    }
    return out;
}

wire::Packet respImpressao(db::Database& database, const std::string& branch, const std::string& operators,
                           const std::string& jobTitles, const std::string& teams, const std::string& departments) {
    std::set<std::string> chosen;
    // "T" means no narrowing by operator: the list is not parsed and the database's rows are
    // returned unchanged.
    const bool all = operators == "T";
    if (!all) {
        const auto codes = wire::parseCodeList(operators);
        // Checked before the query, so a malformed list fails without reaching the database.
        if (!codes) throw db::SelectionError("the operator selection is not a valid code list");
        for (const std::string& code : *codes) chosen.insert(trimmed(code));
    }
    const wire::Packet narrowed = database.respFiltro(branch, jobTitles, teams, departments, db::TeamMatch::OperatorTeam);
    if (all) return narrowed;
    const auto code = static_cast<std::size_t>(narrowed.fieldIndex("CDOPERADOR"));
    wire::Packet out(narrowed.fields());
    for (std::size_t r = 0; r < narrowed.rowCount(); ++r) {
        // Both sides are trimmed, so a blank-padded "12  " matches a chosen "12". Rows keep the
        // database's order, and chosen codes without a row are ignored.
        if (!chosen.count(trimmed(narrowed.text(r, code)))) continue;
        for (std::size_t c = 0; c < narrowed.columnCount(); ++c) copyCell(narrowed, r, c, out);
        out.endRow();
    }
    return out;
}

}  // namespace vor::appserver::printing
