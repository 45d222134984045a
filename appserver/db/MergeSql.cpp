/*
 * Composes, as text, the SQL with which an import merges rows and records what it changed in
 * activities, once for SQLite and once for PostgreSQL. Column names and their order come from the
 * table layouts, so parameter numbers, COPY fields and key prefixes all depend on that order.
 * Shared helpers build the common clauses and take the words that differ between the dialects as
 * arguments. SQLite's statements bind one row at a time, while PostgreSQL's read a staging table
 * that must first be created and filled. The history statement has to run before the merge, which
 * overwrites the old values it compares.
 */
#include "appserver/db/MergeSql.h"

#include "appserver/db/ActivityStore.h"

namespace vor::db::merge_sql {
namespace {

std::string columns(const TableLayout& t, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < t.columns.size(); ++i) {
        if (!out.empty()) out += ", ";
        out += t.columns[i].name;
    }
    return out;
}

std::string keys(const TableLayout& t, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!out.empty()) out += ", ";
        out += t.columns[i].name;
    }
    return out;
}

// "ON CONFLICT (keys) DO UPDATE SET c = excluded.c, ..." or DO NOTHING when every column is key.
// An activity's version goes up with every change, and only with one.
std::string onConflict(const TableLayout& t, std::size_t keyCount, const char* excluded, const char* distinct) {
    std::string out = " ON CONFLICT (" + keys(t, keyCount) + ") DO ";
    // A table made up of key columns alone has nothing to update, and an empty SET list would be a
    // syntax error.
    if (keyCount == t.columns.size()) return out + "NOTHING";
    out += "UPDATE SET ";
    std::string mine, theirs;
    for (std::size_t i = keyCount; i < t.columns.size(); ++i) {
        const std::string c(t.columns[i].name);
        // The comma operators put all three appends under the one condition, so the SET list and
        // both comparison lists stay aligned column by column.
        if (i > keyCount) out += ", ", mine += ", ", theirs += ", ";
        out += c + " = " + excluded + "." + c;
        mine += std::string(t.name) + "." + c;
        theirs += std::string(excluded) + "." + c;
    }
    // The comparison must be null-safe, hence the operator passed in: with <>, a change from null
    // to a date would give null and the row would be skipped. A stored version 4 becomes 5 if at
    // least one non-key column differs.
    if (t.name == tableLayout(Table::AtivTarefa).name)
        out += ", NRVERSAO = ATIVTAREFA.NRVERSAO + 1 WHERE (" + mine + ") " + distinct + " (" + theirs + ")";
    return out;
}

// The history rows of the fields whose text differs between the stored row A and the new
// values, given per field as "text of A's value" and "text of the new value".
template <class TextOf>
std::string historySelects(const std::string& from, const std::string& now, TextOf textOf, const char* differs) {
    std::string out;
    for (const char* field : kHistoryFields) {
        const auto [before, after] = textOf(field);
        if (!out.empty()) out += " UNION ALL ";
        // The version is the one the merge is about to assign, so a stored 4 is recorded as 5. The
        // appended AND requires the caller's FROM text to end inside a WHERE clause.
        out += "SELECT A.CDFILIAL, A.NRTAREFA, A.NRPLATIVTARE, A.NRVERSAO + 1, '" + std::string(kImportLogin) + "', " +
               now + ", '" + field + "', " + before + ", " + after + from + " AND " + before + " " + differs + " " + after;
    }
    return out;
}

}  // namespace

const std::array<std::string, kTableCount>& sqliteUpserts() {
    static const auto statements = [] {
        std::array<std::string, kTableCount> out;
        for (std::size_t i = 0; i < kTableCount; ++i) {
            const TableLayout& t = kTables[i];
            std::string values;
            // Numbered from 1 in layout order, so three columns give "?1, ?2, ?3"; the history
            // statement relies on the same numbering.
            for (std::size_t c = 0; c < t.columns.size(); ++c) values += (c ? ", ?" : "?") + std::to_string(c + 1);
            out[i] = "INSERT INTO " + std::string(t.name) + " (" + columns(t) + ") VALUES (" + values + ")" +
                     onConflict(t, kKeyColumns[i], "excluded", "IS NOT");
        }
        return out;
    }();
    return statements;
}

const std::array<PostgresMerge, kTableCount>& postgresMerges() {
    static const auto statements = [] {
        std::array<PostgresMerge, kTableCount> out;
        for (std::size_t i = 0; i < kTableCount; ++i) {
            const TableLayout& t = kTables[i];
            // postgresActivityHistory spells out this name for the activities, so the prefix must
            // change in both places.
            const std::string staging = "VORIMPORT_" + std::string(t.name);
            // Defaults come along: a column the files do not carry (an activity's version) is filled.
            out[i].stage = "CREATE TEMP TABLE " + staging + " (LIKE " + std::string(t.name) +
                           " INCLUDING DEFAULTS) ON COMMIT DROP";
            out[i].copy = "COPY " + staging + " (" + columns(t) + ") FROM STDIN";
            // PostgreSQL refuses an ON CONFLICT update that touches the same row twice, so the
            // staged rows must not repeat a key.
            out[i].merge = "INSERT INTO " + std::string(t.name) + " (" + columns(t) + ") SELECT " + columns(t) +
                           " FROM " + staging + onConflict(t, kKeyColumns[i], "EXCLUDED", "IS DISTINCT FROM");
        }
        return out;
    }();
    return statements;
}

}  // namespace vor::db::merge_sql

namespace vor::db::merge_sql {

namespace {
constexpr const char* kHistoryInsert =
    "INSERT INTO HISTATIVTAREFA (CDFILIAL, NRTAREFA, NRPLATIVTARE, NRVERSAO, DSLOGIN, DTALTERACAO, NMCAMPO,"
    " DSVALORANT, DSVALORNOVO) ";

// The parameter of a field in the import's column order (Tables.h), as ?N.
std::string sqliteParam(std::string_view field) {
    const TableLayout& t = tableLayout(Table::AtivTarefa);
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].name == field) return "?" + std::to_string(i + 1);
    // A field outside the layout then compares as an empty new value.
    return "NULL";
}
// The name's prefix alone decides whether a history field is formatted as a date.
bool isDate(std::string_view field) { return field.starts_with("DT"); }
}  // namespace

const std::string& sqliteActivityHistory() {
    static const std::string sql = [] {
        const auto textOf = [](const char* field) {
            const std::string mine = std::string("A.") + field;
            const std::string theirs = sqliteParam(field);
            if (!isDate(field)) return std::make_pair("COALESCE(" + mine + ", '')", "COALESCE(" + theirs + ", '')");
            const auto text = [](const std::string& v) {
                // The offset turns the stored day count into the Julian day strftime expects:
                // 25569 becomes 2440587.5, which is 1970-01-01 00:00:00. Null becomes an empty
                // string.
                return "COALESCE(strftime('%Y-%m-%d %H:%M:%S', " + v + " + 2415018.5), '')";
            };
            return std::make_pair(text(mine), text(theirs));
        };
        // The first three parameters are the activity's key. A new activity matches no stored row
        // and so gets no history.
        return std::string(kHistoryInsert) +
               historySelects(" FROM ATIVTAREFA A WHERE A.CDFILIAL = ?1 AND A.NRTAREFA = ?2 AND A.NRPLATIVTARE = ?3",
                              "julianday('now', 'localtime') - 2415018.5", textOf, "IS NOT");
    }();
    return sql;
}

const std::string& postgresActivityHistory() {
    static const std::string sql = [] {
        const auto textOf = [](const char* field) {
            const std::string mine = std::string("A.") + field;
            const std::string theirs = std::string("S.") + field;
            if (!isDate(field))
                return std::make_pair("COALESCE(" + mine + "::text, '')", "COALESCE(" + theirs + "::text, '')");
            const auto text = [](const std::string& v) { return "COALESCE(to_char(" + v + ", 'YYYY-MM-DD HH24:MI:SS'), '')"; };
            return std::make_pair(text(mine), text(theirs));
        };
        // WHERE TRUE gives the appended AND something to attach to. LOCALTIMESTAMP is fixed at the
        // transaction's start, so all rows written here carry the same time.
        return std::string(kHistoryInsert) +
               historySelects(" FROM VORIMPORT_ATIVTAREFA S JOIN ATIVTAREFA A ON A.CDFILIAL = S.CDFILIAL"
                              " AND A.NRTAREFA = S.NRTAREFA AND A.NRPLATIVTARE = S.NRPLATIVTARE WHERE TRUE",
                              "LOCALTIMESTAMP(3)", textOf, "IS DISTINCT FROM");
    }();
    return sql;
}

}  // namespace vor::db::merge_sql
