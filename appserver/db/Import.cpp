#include "appserver/db/Import.h"

#include "appserver/db/Backends.h"
#include "appserver/db/CsvFile.h"
#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "appserver/db/MergeSql.h"
#include "wire/DateTime.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

namespace vor::db {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kProgressEvery = 100'000;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::size_t charCount(std::string_view s) noexcept {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" ("T" also separates), as a date-time
// of the system's kind; nullopt for anything else.
std::optional<double> parseDate(std::string_view s) {
    const auto digits = [&](std::size_t at, std::size_t n, int& out) {
        if (at + n > s.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    wire::CivilDateTime dt;
    if (!(s.size() == 10 || s.size() == 16 || s.size() == 19)) return std::nullopt;
    if (!digits(0, 4, dt.year) || s[4] != '-' || !digits(5, 2, dt.month) || s[7] != '-' || !digits(8, 2, dt.day))
        return std::nullopt;
    if (!wire::isValidDate(dt.year, dt.month, dt.day) || dt.year < 1900) return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !digits(11, 2, dt.hour) || s[13] != ':' || !digits(14, 2, dt.minute))
            return std::nullopt;
        if (s.size() == 19 && (s[16] != ':' || !digits(17, 2, dt.second))) return std::nullopt;
        if (dt.hour > 23 || dt.minute > 59 || dt.second > 59) return std::nullopt;
    }
    return wire::toOleDate(dt);
}

// The references between tables: child columns (by position) that must name a key of parent.
struct Reference {
    Table child;
    std::array<std::size_t, 2> columns;
    std::size_t count;
    Table parent;
};
constexpr Reference kReferences[] = {
    {Table::Operador, {2, 0}, 1, Table::Filial},       {Table::Operador, {4, 0}, 1, Table::Departamento},
    {Table::Operador, {5, 0}, 1, Table::EquipeTrab},   {Table::Operador, {6, 0}, 1, Table::Cargo},
    {Table::EquipeOper, {0, 0}, 1, Table::Operador},   {Table::EquipeOper, {1, 0}, 1, Table::EquipeTrab},
    {Table::Cliente, {3, 0}, 1, Table::Municipio},     {Table::Prospect, {2, 0}, 1, Table::Municipio},
    {Table::Projeto, {2, 0}, 1, Table::Cliente},       {Table::ItemTrab, {2, 0}, 1, Table::Projeto},
    {Table::Tarefa, {0, 0}, 1, Table::Filial},         {Table::Tarefa, {3, 0}, 1, Table::ItemTrab},
    {Table::Tarefa, {4, 0}, 1, Table::Cliente},        {Table::Tarefa, {5, 0}, 1, Table::Prospect},
    {Table::AtivTarefa, {0, 1}, 2, Table::Tarefa},     {Table::AtivTarefa, {3, 0}, 1, Table::Processo},
    {Table::AtivTarefa, {4, 0}, 1, Table::Operador},
};

bool isParent(Table t) {
    return std::any_of(std::begin(kReferences), std::end(kReferences), [t](const Reference& r) { return r.parent == t; });
}

// A cell as key text, the form existingKeys gives: text as it is, integers in decimal.
std::string keyText(const Cell& cell) {
    return cell.kind == Cell::Kind::Integer ? std::to_string(cell.integer) : std::string(cell.text);
}

// The keys each parent table will hold after the import: those of its file, and those already
// in the database (read once, when a reference is not found among the file's).
class KnownKeys {
public:
    explicit KnownKeys(std::string url) : m_url(std::move(url)) {}
    void addFromFile(Table t, std::string key) { m_file[t].insert(std::move(key)); }
    // A replaced table will hold its file's rows only.
    void fileOnly(Table t) { m_fileOnly.insert(t); }
    [[nodiscard]] bool contains(Table t, const std::string& key) {
        if (m_file[t].count(key)) return true;
        if (m_fileOnly.count(t)) return false;
        auto it = m_database.find(t);
        if (it == m_database.end()) {
            std::unordered_set<std::string> keys;
            for (std::string& k : existingKeys(m_url, t, merge_sql::kKeyColumns[static_cast<std::size_t>(t)]))
                keys.insert(std::move(k));
            it = m_database.emplace(t, std::move(keys)).first;
        }
        return it->second.count(key) > 0;
    }

private:
    std::string m_url;
    std::map<Table, std::unordered_set<std::string>> m_file;
    std::map<Table, std::unordered_set<std::string>> m_database;
    std::set<Table> m_fileOnly;
};

std::string fileName(Table t) { return lower(tableLayout(t).name) + ".csv"; }

// One file's rows turned into cells in the table's column order, with every check that a row
// can fail on its own.
class TableReader {
public:
    TableReader(Table table, const fs::path& folder) : m_table(table), m_layout(tableLayout(table)), m_file(folder / fileName(table)) {
        std::vector<std::string> header;
        if (!m_file.next(header)) m_file.fail("the file is empty: its first line must name the columns");
        m_position.assign(m_layout.columns.size(), header.size());
        for (std::size_t h = 0; h < header.size(); ++h) {
            const std::string name = upper(header[h]);
            std::size_t c = 0;
            while (c < m_layout.columns.size() && m_layout.columns[c].name != name) ++c;
            if (c == m_layout.columns.size()) m_file.fail("no column " + header[h] + " in " + std::string(m_layout.name));
            if (m_position[c] != header.size()) m_file.fail("column " + name + " named twice");
            m_position[c] = h;
        }
        for (std::size_t c = 0; c < m_layout.columns.size(); ++c)
            if (m_position[c] == header.size())
                m_file.fail("column " + std::string(m_layout.columns[c].name) + " is missing from the first line");
        m_width = header.size();
    }

    [[nodiscard]] const CsvFile& file() const noexcept { return m_file; }

    // The next row's cells (views into this reader's storage until the next call), or false.
    bool next(std::vector<Cell>& cells) {
        if (!m_file.next(m_fields)) return false;
        if (m_fields.size() != m_width)
            m_file.fail(std::to_string(m_fields.size()) + " values where the first line names " + std::to_string(m_width));
        cells.assign(m_layout.columns.size(), Cell{});
        for (std::size_t c = 0; c < m_layout.columns.size(); ++c) cells[c] = cell(c, m_fields[m_position[c]]);
        checkRow(cells);
        return true;
    }

    // The row's key as one text, to find keys given twice and to check references.
    [[nodiscard]] std::string key(const std::vector<Cell>& cells) const {
        std::string out;
        for (std::size_t c = 0; c < merge_sql::kKeyColumns[static_cast<std::size_t>(m_table)]; ++c) {
            out += keyText(cells[c]);
            out += '\x1f';
        }
        return out;
    }

private:
    Cell cell(std::size_t c, const std::string& value) {
        const ColumnLayout& col = m_layout.columns[c];
        const std::string name(col.name);
        if (value.empty()) {
            if (!col.nullable) m_file.fail(name + " is required");
            return Cell{};
        }
        switch (col.kind) {
            case ColumnKind::Text:
                // PostgreSQL's text cannot hold it, and no name or code has one.
                if (value.find('\0') != std::string::npos) m_file.fail(name + " holds a NUL character");
                if (charCount(value) > static_cast<std::size_t>(col.size))
                    m_file.fail(name + " is longer than " + std::to_string(col.size) + " characters");
                return Cell{Cell::Kind::Text, value, 0, 0};
            case ColumnKind::Integer: {
                std::int64_t v = 0;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
                if (ec != std::errc{} || end != value.data() + value.size()) m_file.fail(name + " must be a whole number");
                if (col.size == 32 && (v < INT32_MIN || v > INT32_MAX))
                    m_file.fail(name + " must be a whole number from -2147483648 to 2147483647");
                return Cell{Cell::Kind::Integer, {}, v, 0};
            }
            case ColumnKind::Date: {
                const auto d = parseDate(value);
                if (!d) m_file.fail(name + " must be a date YYYY-MM-DD or a date and time YYYY-MM-DD HH:MM[:SS]");
                return Cell{Cell::Kind::Date, {}, 0, *d};
            }
        }
        return Cell{};
    }

    // What the database's checks would refuse, found here with the line that holds it.
    void checkRow(const std::vector<Cell>& cells) const {
        if (m_table == Table::Operador && cells[3].text != "S" && cells[3].text != "N") m_file.fail("IDRESP must be S or N");
        if (m_table == Table::AtivTarefa) {
            const std::string_view s = cells[5].text;
            if (s != "P" && s != "A" && s != "I" && s != "C") m_file.fail("IDSITATIVTAR must be P, A, I or C");
            if (cells[7].date < cells[6].date) m_file.fail("DTFIPATIVTAR is before DTINPATIVTAR");
        }
    }

    Table m_table;
    const TableLayout& m_layout;
    CsvFile m_file;
    std::vector<std::size_t> m_position;  // column in table order -> position in the file
    std::size_t m_width = 0;
    std::vector<std::string> m_fields;
};

void report(const std::function<void(const std::string&)>& progress, const std::string& what, const CsvFile& f,
            std::size_t rows) {
    if (progress && rows % kProgressEvery == 0) progress(what + " " + f.name() + ": " + std::to_string(rows) + " rows");
}

}  // namespace

std::vector<Table> parseTableList(const std::string& text) {
    std::vector<Table> out;
    if (lower(text) == "all") {
        for (std::size_t i = 0; i < kTableCount; ++i) out.push_back(static_cast<Table>(i));
        return out;
    }
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string name = upper(text.substr(from, comma - from));
        std::size_t i = 0;
        while (i < kTableCount && tableLayout(static_cast<Table>(i)).name != name) ++i;
        if (i == kTableCount) throw ImportError("--replace: no table " + text.substr(from, comma - from) + " (FILIAL, OPERADOR, ..., or all)");
        if (std::find(out.begin(), out.end(), static_cast<Table>(i)) == out.end()) out.push_back(static_cast<Table>(i));
        from = comma + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

std::vector<std::string> splitKey(const std::string& joined) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = joined.find('\x1f', from)) != std::string::npos; from = at + 1)
        parts.push_back(joined.substr(from, at - from));
    return parts;
}

std::string shownKey(const std::string& joined) {
    std::string out;
    for (const std::string& part : splitKey(joined)) out += (out.empty() ? "" : " ") + part;
    return out;
}

// What --replace would delete: per replaced table, the keys in the database that its file lacks.
using Deletions = std::map<Table, std::unordered_set<std::string>>;

// Refuses deletions that rows staying in the database still refer to, naming a few of them.
// Rows of a replaced table stay only as their file gives them, and a row of a file replaces
// the stored one: both were checked against the files already.
void refuseReferencedDeletions(const std::string& url, const Deletions& deletions, const std::set<Table>& replaced,
                               const std::map<Table, std::unordered_set<std::string>>& fileKeys) {
    for (const Reference& ref : kReferences) {
        const auto gone = deletions.find(ref.parent);
        if (gone == deletions.end() || gone->second.empty() || replaced.count(ref.child)) continue;
        const std::size_t keyColumns = merge_sql::kKeyColumns[static_cast<std::size_t>(ref.child)];
        std::vector<std::size_t> columns;
        for (std::size_t i = 0; i < keyColumns; ++i) columns.push_back(i);
        for (std::size_t i = 0; i < ref.count; ++i) columns.push_back(ref.columns[i]);
        const auto inFile = fileKeys.find(ref.child);
        std::vector<std::string> holders;
        std::string parentKey;
        std::size_t count = 0;
        for (const std::string& row : existingValues(url, ref.child, columns)) {
            const std::vector<std::string> parts = splitKey(row);
            std::string key, wanted;
            for (std::size_t i = 0; i < parts.size(); ++i) (i < keyColumns ? key : wanted) += parts[i] + '\x1f';
            if (inFile != fileKeys.end() && inFile->second.count(key)) continue;
            if (!gone->second.count(wanted)) continue;
            if (holders.empty()) parentKey = wanted;
            if (++count <= 5) holders.push_back(shownKey(key));
        }
        if (count == 0) continue;
        std::string names;
        for (const std::string& h : holders) names += (names.empty() ? "" : ", ") + h;
        const std::string parent(tableLayout(ref.parent).name);
        throw ImportError(parent + " " + shownKey(parentKey) + " is not in " + fileName(ref.parent) +
                          " and would be deleted, but " + std::to_string(count) + " row(s) of " +
                          std::string(tableLayout(ref.child).name) + " still refer to it or to another row deleted so: " + names +
                          (count > holders.size() ? ", ..." : "") + " (replace " + std::string(tableLayout(ref.child).name) +
                          " too, or keep the rows in " + fileName(ref.parent) + "); nothing was imported");
    }
}

// A key as the cells of its columns, for the loader.
std::vector<Cell> keyCells(Table t, const std::vector<std::string>& parts) {
    const TableLayout& layout = tableLayout(t);
    std::vector<Cell> cells(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (layout.columns[i].kind == ColumnKind::Integer) {
            cells[i].kind = Cell::Kind::Integer;
            cells[i].integer = std::stoll(parts[i]);
        } else {
            cells[i].kind = Cell::Kind::Text;
            cells[i].text = parts[i];
        }
    }
    return cells;
}

}  // namespace

ImportReport importFolder(const std::string& url, const std::string& folder,
                          const std::function<void(const std::string&)>& progress, const ImportOptions& options) {
    const fs::path dir(folder);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw ImportError(folder + ": no such folder");
    std::vector<Table> present;
    for (std::size_t i = 0; i < kTableCount; ++i)
        if (fs::exists(dir / fileName(static_cast<Table>(i)), ec)) present.push_back(static_cast<Table>(i));
    // A misspelt file name would otherwise be skipped without a word.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (lower(entry.path().extension().string()) != ".csv") continue;
        const bool known = std::any_of(present.begin(), present.end(), [&](Table t) { return fileName(t) == name; });
        if (!known) throw ImportError(name + ": no table of that name (files are named for tables: filial.csv, operador.csv, ...)");
    }
    if (present.empty()) throw ImportError(folder + ": no table files (filial.csv, operador.csv, ...) in it");
    const std::set<Table> replaced(options.replace.begin(), options.replace.end());
    {
        std::string missing;
        for (Table t : replaced)
            if (std::find(present.begin(), present.end(), t) == present.end()) missing += (missing.empty() ? "" : ", ") + fileName(t);
        // Without its file every row of the table would go: never by a missing file.
        if (!missing.empty()) throw ImportError("--replace: no " + missing + " in " + folder + "; nothing was imported");
    }
    // The keys of the files that decide what is deleted: those of the replaced tables, and
    // those of tables that refer to them (a row of such a file stands in for the stored one).
    std::set<Table> keep(replaced);
    for (const Reference& ref : kReferences)
        if (replaced.count(ref.parent)) keep.insert(ref.child);
    std::map<Table, std::unordered_set<std::string>> fileKeys;

    // First every file in full, so that a bad row anywhere changes nothing.
    ImportReport result;
    std::vector<Cell> cells;
    KnownKeys known(url);
    for (Table t : replaced) known.fileOnly(t);
    std::vector<std::size_t> fileRows;
    for (Table t : present) {
        TableReader reader(t, dir);
        std::unordered_set<std::string> keys;
        const bool parent = isParent(t);
        std::size_t rows = 0;
        while (reader.next(cells)) {
            std::string key = reader.key(cells);
            if (!keys.insert(key).second) reader.file().fail("the key of this row is on an earlier line too");
            if (parent) known.addFromFile(t, std::move(key));
            for (const Reference& ref : kReferences) {
                if (ref.child != t) continue;
                std::string wanted, shown;
                bool none = false;
                for (std::size_t i = 0; i < ref.count; ++i) {
                    const Cell& c = cells[ref.columns[i]];
                    none = none || c.kind == Cell::Kind::Null;
                    wanted += keyText(c) + '\x1f';
                    shown += (i ? " " : "") + keyText(c);
                }
                if (none || known.contains(ref.parent, wanted)) continue;
                const TableLayout& layout = tableLayout(t);
                std::string columns;
                for (std::size_t i = 0; i < ref.count; ++i) columns += (i ? ", " : "") + std::string(layout.columns[ref.columns[i]].name);
                if (replaced.count(ref.parent))
                    reader.file().fail(columns + " " + shown + " is not in " + fileName(ref.parent) + ", which replaces " +
                                       std::string(tableLayout(ref.parent).name));
                reader.file().fail(columns + " " + shown + " is in neither " + fileName(ref.parent) +
                                   " nor the database's " + std::string(tableLayout(ref.parent).name));
            }
            report(progress, "checked", reader.file(), ++rows);
            if (keep.count(t)) fileKeys[t].insert(reader.key(cells));
        }
        result.rows += rows;
        ++result.files;
        fileRows.push_back(rows);
    }

    Deletions deletions;
    for (Table t : replaced) {
        auto& gone = deletions[t];
        const auto& inFile = fileKeys[t];
        for (std::string& key : existingKeys(url, t, merge_sql::kKeyColumns[static_cast<std::size_t>(t)]))
            if (!inFile.count(key)) gone.insert(std::move(key));
        result.deleted += gone.size();
    }
    refuseReferencedDeletions(url, deletions, replaced, fileKeys);
    if (progress)
        for (std::size_t i = 0; i < present.size(); ++i) {
            const Table t = present[i];
            std::string line = std::string(tableLayout(t).name) + ": " + std::to_string(fileRows[i]) + " rows in " + fileName(t);
            if (replaced.count(t)) line += ", " + std::to_string(deletions[t].size()) + " to delete";
            progress(line);
        }
    if (options.dryRun) return result;

    // Then all of them in one transaction, parents before children.
    auto loader = openLoader(url, LoadMode::Merge);
    for (Table t : present) {
        TableReader reader(t, dir);
        std::size_t rows = 0;
        while (reader.next(cells)) {
            try {
                loader->add(t, cells);
            } catch (const std::invalid_argument& e) {
                reader.file().fail(e.what());
            }
            // A DatabaseError goes on as it is: PostgreSQL refuses a table's rows when the next
            // table begins, so this file's line would be the wrong one to name.
            report(progress, "loaded", reader.file(), ++rows);
        }
    }
    // Children before parents: a row goes only after the rows that referred to it.
    for (auto it = deletions.rbegin(); it != deletions.rend(); ++it)
        for (const std::string& key : it->second) {
            const std::vector<std::string> parts = splitKey(key);
            const std::vector<Cell> cells = keyCells(it->first, parts);
            loader->remove(it->first, cells);
        }
    loader->commit();
    result.written = true;
    return result;
}

}  // namespace vor::db
