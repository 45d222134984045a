/*
 * Copies each table in kTables to its own CSV file. For one table, exportFolder opens a partial
 * file, writes the header and hands a row sink to readSqlite or readPostgres, which run the query
 * from selectOf on a connection of their own and push each row through the sink as optional text.
 * Both readers deliver values already in their final text form, so the sink only quotes and joins
 * them. The partial file takes its final name after the read and the write have both succeeded.
 */
#include "appserver/db/Export.h"

#include "appserver/db/Database.h"
#include "appserver/db/MergeSql.h"
#include "appserver/db/OwnerOnly.h"
#include "appserver/db/Tables.h"
#include "wire/DateTime.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>

namespace vor::db {

namespace {

using Value = std::optional<std::string>;
using RowSink = std::function<void(const std::vector<Value>&)>;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A value as the import reads it back: quoted where it holds a comma, a quote or a line break.
void appendCsv(std::string& line, const Value& v) {
    // Null becomes an empty field, as an empty string does; the import reads both back as null.
    if (!v) return;
    if (v->find_first_of(",\"\r\n") == std::string::npos) {
        line += *v;
        return;
    }
    // Quotes inside are doubled: a"b is written as "a""b".
    line += '"';
    for (char c : *v) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// For example, a day fraction of 0.2499999 is 21599.99 seconds, which rounds to 21600 and gives
// 06:00:00.
std::string dateText(double ole) {
    // Whole seconds, the finest the import takes; rounded so a stored time reads back the same.
    const wire::CivilDateTime c = wire::fromOleDate(std::round(ole * 86400.0) / 86400.0);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

// The key is the first keys columns of the layout; keys must be at least 1, or ORDER BY would have
// nothing after it. PostgreSQL converts the values to text itself, while SQLite's come raw and
// readSqlite converts them by column kind.
std::string selectOf(const TableLayout& t, std::size_t keys, bool postgres) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnLayout& c = t.columns[i];
        if (i) sql += ", ";
        const std::string name(c.name);
        if (postgres && c.kind == ColumnKind::Date) sql += "to_char(" + name + ", 'YYYY-MM-DD HH24:MI:SS')";
        else if (postgres) sql += name + "::text";
        else sql += name;
    }
    sql += " FROM " + std::string(t.name) + " ORDER BY ";
    for (std::size_t i = 0; i < keys; ++i) {
        if (i) sql += ", ";
        sql += std::string(t.columns[i].name);
        // Byte order on both databases, so both write the same file for the same rows.
        if (postgres && t.columns[i].kind == ColumnKind::Text) sql += " COLLATE \"C\"";
    }
    return sql;
}

void readSqlite(const std::string& path, const TableLayout& t, std::size_t keys, const RowSink& sink) {
    sqlite3* db = nullptr;
    // Read-only, so a wrong path fails instead of creating an empty database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw DatabaseError("database unavailable", path);
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = selectOf(t, keys, false);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        // Copied first, because the message belongs to the connection about to be closed.
        std::string detail = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        throw DatabaseError("query failed", detail);
    }
    // One row buffer serves the whole table, so the sink must be done with it when it returns.
    std::vector<Value> row(t.columns.size());
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            const int col = static_cast<int>(i);
            // Asked before any conversion: a null read as a number would come out as 0.
            if (sqlite3_column_type(stmt, col) == SQLITE_NULL) {
                row[i].reset();
            } else if (t.columns[i].kind == ColumnKind::Date) {
                row[i] = dateText(sqlite3_column_double(stmt, col));
            } else if (t.columns[i].kind == ColumnKind::Integer) {
                row[i] = std::to_string(sqlite3_column_int64(stmt, col));
            } else {
                // The text is fetched before its byte count, so that the count is for the UTF-8
                // form.
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
                row[i] = std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
            }
        }
        sink(row);
    }
    // The loop ends on an error as well as at the last row; the error text is taken before the
    // cleanup and thrown after it.
    const std::string detail = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    if (rc != SQLITE_DONE) throw DatabaseError("query failed", detail);
}

void readPostgres(const std::string& conninfo, const TableLayout& t, std::size_t keys, const RowSink& sink) {
    const char* names[] = {"connect_timeout", "application_name", "client_encoding", "dbname", nullptr};
    // dbname comes last and is expanded as a connection URL, so settings given in the URL override
    // those before it.
    const char* values[] = {"5", "vorserver", "UTF8", conninfo.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(names, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string detail = conn ? PQerrorMessage(conn) : "out of memory";
        // A failed connection still has to be released; a null one is accepted here.
        PQfinish(conn);
        throw DatabaseError("database unavailable", detail);
    }
    // The whole result is held in memory before the first row reaches the sink.
    PGresult* r = PQexec(conn, selectOf(t, keys, true).c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::string detail = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(conn);
        throw DatabaseError("query failed", detail);
    }
    std::vector<Value> row(t.columns.size());
    for (int i = 0; i < PQntuples(r); ++i) {
        // libpq returns an empty string for null, so null is tested separately.
        for (int c = 0; c < PQnfields(r); ++c)
            row[static_cast<std::size_t>(c)] =
                PQgetisnull(r, i, c) ? Value() : Value(std::string(PQgetvalue(r, i, c), static_cast<std::size_t>(PQgetlength(r, i, c))));
        sink(row);
    }
    PQclear(r);
    PQfinish(conn);
}

}  // namespace

// The scheme is checked before the folder is created, so a bad URL leaves nothing behind. If a
// later table fails, files already finished stay in place.
ExportReport exportFolder(const std::string& url, const std::string& folder) {
    const bool sqlite = url.starts_with("sqlite:");
    if (!sqlite && !url.starts_with("postgresql://") && !url.starts_with("postgres://"))
        throw std::invalid_argument("database URL must start with sqlite: or postgresql://");
    std::filesystem::create_directories(folder);
    ExportReport report;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        const TableLayout& t = kTables[i];
        const std::filesystem::path target = std::filesystem::path(folder) / (lower(t.name) + ".csv");
        const std::filesystem::path partial = target.string() + ".partial";
        // The company's data are as private as the database.
        createOwnerOnly(partial.string());
        // Binary mode keeps line ends as a bare \n on every platform.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) throw DatabaseError("cannot write " + target.string());
        std::string line;
        for (std::size_t c = 0; c < t.columns.size(); ++c) line += (c ? "," : "") + std::string(t.columns[c].name);
        out << line << '\n';
        const RowSink sink = [&](const std::vector<Value>& row) {
            line.clear();
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (c) line += ',';
                appendCsv(line, row[c]);
            }
            out << line << '\n';
            ++report.rows;
        };
        // kKeyColumns and kTables share the table index.
        const std::size_t keys = merge_sql::kKeyColumns[i];
        // SQLite gets the path after the seven characters of "sqlite:", so sqlite:data/a.db opens
        // data/a.db; libpq takes its URL whole.
        if (sqlite)
            readSqlite(url.substr(7), t, keys, sink);
        else
            readPostgres(url, t, keys, sink);
        // Closing flushes the buffer, so a full disk may show only now; the check must come before
        // the rename, or a cut-off file could replace a good one.
        out.close();
        if (!out) throw DatabaseError("cannot write " + target.string());
        std::filesystem::rename(partial, target);
        ++report.files;
    }
    return report;
}

}  // namespace vor::db
