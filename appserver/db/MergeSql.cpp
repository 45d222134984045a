#include "appserver/db/MergeSql.h"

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
std::string onConflict(const TableLayout& t, std::size_t keyCount, const char* excluded) {
    std::string out = " ON CONFLICT (" + keys(t, keyCount) + ") DO ";
    if (keyCount == t.columns.size()) return out + "NOTHING";
    out += "UPDATE SET ";
    for (std::size_t i = keyCount; i < t.columns.size(); ++i) {
        if (i > keyCount) out += ", ";
        out += std::string(t.columns[i].name) + " = " + excluded + "." + std::string(t.columns[i].name);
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
            for (std::size_t c = 0; c < t.columns.size(); ++c) values += (c ? ", ?" : "?") + std::to_string(c + 1);
            out[i] = "INSERT INTO " + std::string(t.name) + " (" + columns(t) + ") VALUES (" + values + ")" +
                     onConflict(t, kKeyColumns[i], "excluded");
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
            const std::string staging = "VORIMPORT_" + std::string(t.name);
            out[i].stage = "CREATE TEMP TABLE " + staging + " (LIKE " + std::string(t.name) + ") ON COMMIT DROP";
            out[i].copy = "COPY " + staging + " (" + columns(t) + ") FROM STDIN";
            out[i].merge = "INSERT INTO " + std::string(t.name) + " (" + columns(t) + ") SELECT " + columns(t) +
                           " FROM " + staging + onConflict(t, kKeyColumns[i], "EXCLUDED");
        }
        return out;
    }();
    return statements;
}

}  // namespace vor::db::merge_sql
