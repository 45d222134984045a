// How long vorserver import takes for the demo data's rows, against the demo generator writing
// the same rows into an empty database in the same run: the generator is the fastest way this
// program knows to fill a database, so the ratio says what checking and merging CSV files cost.
// A second import of the same files (every row an update) is measured too.
//
// Run on SQLite, and on a throw-away PostgreSQL when its server programs are installed.
//
//   vor_bench_import [--activities N] [--dir FOLDER]     (default 1,000,000 activities)
#include "appserver/db/DemoData.h"
#include "appserver/db/Import.h"
#include "appserver/db/Tables.h"
#include "support/PostgresServer.h"
#include "wire/DateTime.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void csvValue(std::ofstream& out, std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
        out << text;
        return;
    }
    out << '"';
    for (char c : text) {
        if (c == '"') out << '"';
        out << c;
    }
    out << '"';
}

// Writes every table of the SQLite database at path as the CSV files import reads.
void exportCsv(const std::string& path, const fs::path& folder) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    fs::create_directories(folder);
    for (const vor::db::TableLayout& t : vor::db::kTables) {
        std::string name(t.name), columns;
        for (const auto& c : t.columns) columns += (columns.empty() ? "" : ",") + std::string(c.name);
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::ofstream out(folder / (lower + ".csv"));
        out << columns << '\n';
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = "SELECT " + columns + " FROM " + name;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                if (i) out << ',';
                const int col = static_cast<int>(i);
                if (sqlite3_column_type(stmt, col) == SQLITE_NULL) continue;
                if (t.columns[i].kind == vor::db::ColumnKind::Date) {
                    const auto d = vor::wire::fromOleDate(sqlite3_column_double(stmt, col));
                    char text[32];
                    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
                    out << text;
                } else {
                    csvValue(out, reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)));
                }
            }
            out << '\n';
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    std::int64_t activities = 1'000'000;
    fs::path dir = fs::temp_directory_path() / "vor-bench-import";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--activities") activities = std::atoll(argv[i + 1]);
        else if (a == "--dir") dir = argv[i + 1];
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    const vor::db::DemoOptions demo{20240310, activities};
    const std::string demoDb = (dir / "demo.db").string();
    const double fill = seconds([&] { vor::db::fillDemoData("sqlite:" + demoDb, demo); });
    exportCsv(demoDb, dir / "csv");
    const std::string target = "sqlite:" + (dir / "imported.db").string();
    vor::db::ImportReport report;
    const double first = seconds([&] { report = vor::db::importFolder(target, (dir / "csv").string()); });
    const double again = seconds([&] { (void)vor::db::importFolder(target, (dir / "csv").string()); });
    const auto print = [&](const char* kind, double reference, double fresh, double updates) {
        std::printf("%lld activities, %zu rows in %zu files (%s)\n", static_cast<long long>(activities), report.rows,
                    report.files, kind);
        std::printf("  demo fill (reference)         %8.2f s\n", reference);
        std::printf("  import into an empty database %8.2f s   %.2fx the demo fill\n", fresh, fresh / reference);
        std::printf("  import again (all updates)    %8.2f s   %.2fx the demo fill\n", updates, updates / reference);
    };
    print("SQLite", fill, first, again);
    if (vor::testsupport::postgresAvailable()) {
        vor::testsupport::PostgresServer pg;
        const std::string reference = pg.createDatabase("bench_fill");
        const std::string imported = pg.createDatabase("bench_import");
        const double pgFill = seconds([&] { vor::db::fillDemoData(reference, demo); });
        const double pgFirst = seconds([&] { (void)vor::db::importFolder(imported, (dir / "csv").string()); });
        const double pgAgain = seconds([&] { (void)vor::db::importFolder(imported, (dir / "csv").string()); });
        print("PostgreSQL", pgFill, pgFirst, pgAgain);
    }
    fs::remove_all(dir);
    return 0;
}
