// How the database calls scale: every call on demo databases of 10k, 100k, 1M and 5M activities,
// over 1, 30 and 366 days, on SQLite and on a throw-away PostgreSQL, with each figure's ratio to
// the smallest database, and a busy operator beside one with ten years of history. Prints ratios;
// asserts nothing about time.
//
//   vor_bench_scale [--data DIR] [--sizes N,N,...] [--history-size N] [--runs N] [--no-postgres]
// The databases are generated once into DIR (default build/bench-data) and kept; the PostgreSQL
// cluster lives there too and runs only while the benchmark does.
#include "appserver/db/DataLoader.h"
#include "appserver/db/Database.h"
#include "appserver/db/DemoData.h"
#include "appserver/db/DemoGenerator.h"
#include "support/PostgresServer.h"
#include "wire/Packet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vor;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kSeed = 20240310;
// The demo data are placed around this day (10 March 2024), so every database, on either
// backend, holds the same rows and the periods below are fixed.
constexpr std::int64_t kToday = 45361;
constexpr double kSecond = 1.0 / 86400;
const db::Situations kAll = {"P", "A", "I", "C"};
// The operator whose history reaches ten years back to the measured day.
const std::string kHistoryOperator = "HIST10";
constexpr int kHistoryYears = 10;

struct Figure {
    double seconds = 0;  // median of the runs
    double first = 0;    // the warm-up call: on PostgreSQL, the one that reads the copies it needs
    std::size_t rows = 0;
};

// Median of runs calls after one warm-up call; rows of the last.
Figure measure(int runs, const std::function<std::size_t()>& call) {
    Figure f;
    const auto warm = Clock::now();
    f.rows = call();
    f.first = std::chrono::duration<double>(Clock::now() - warm).count();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f.rows = call();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    f.seconds = times[times.size() / 2];
    return f;
}

std::string padded(std::string code) {
    code.resize(12, ' ');
    return code;
}

// Adds an operator of branch 0001 with kHistoryYears years of activities before the measured
// day and half a year after it, perDay a day, spans like the demo's (15 minutes to 4 hours, one
// in fifty over one to three days).
void addHistoryOperator(db::DataLoader& loader, int perDay) {
    loader.add(db::OperatorRow{kHistoryOperator, "Otávio Prado Antunes", "0001", true, "ADM", std::nullopt,
                               std::nullopt});
    const std::int64_t first = kToday - 365 * kHistoryYears;
    const std::int64_t last = kToday + 183;
    std::int64_t task = 900000;
    for (std::int64_t day = first; day <= last; ++day)
        loader.add(db::TaskRow{"0001", ++task, "Rotina do dia", std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt});
    task = 900000;
    std::uint64_t n = 0;
    for (std::int64_t day = first; day <= last; ++day) {
        ++task;
        for (int j = 0; j < perDay; ++j, ++n) {
            db::ActivityRow a;
            a.branch = "0001";
            a.task = task;
            a.number = j + 1;
            a.process = "VISITA";
            a.responsible = kHistoryOperator;
            a.situation = "PAIC"[n % 4];
            const double minute = 6 * 60 + (17.0 * 60 * j) / perDay;
            a.plannedStart = static_cast<double>(day) + std::floor(minute) / 1440;
            const double length = n % 50 == 0 ? 1440.0 * static_cast<double>(1 + n % 3) : 15.0 * static_cast<double>(1 + n % 16);
            a.plannedEnd = a.plannedStart + length / 1440;
            loader.add(a);
        }
    }
}

// Fills url when it holds nothing yet: the demo's activities, and the history operator when
// perDay is given.
void ensureData(const std::string& shown, const std::string& url, std::int64_t activities, std::optional<int> perDay) {
    if (db::databaseHasData(url)) return;
    std::fprintf(stderr, "scale: generating %s (%lld activities%s)...\n", shown.c_str(),
                 static_cast<long long>(activities), perDay ? " and the ten-year operator" : "");
    const auto start = Clock::now();
    auto loader = db::openLoader(url);
    db::generateDemoData(*loader, db::DemoOptions{kSeed, activities}, kToday);
    if (perDay) addHistoryOperator(*loader, *perDay);
    loader->commit();
    std::fprintf(stderr, "scale: generated in %.1f s\n", std::chrono::duration<double>(Clock::now() - start).count());
}

struct Period {
    const char* name;
    double start, end;
};
const Period kPeriods[] = {
    {"1 day", kToday, kToday + 1 - kSecond},
    {"30 days", kToday, kToday + 30 - kSecond},
    {"366 days", kToday - 183, kToday + 183 - kSecond},
};

// Every call of one database, by name, in print order.
using Figures = std::vector<std::pair<std::string, Figure>>;

// Every call of the benchmark, by name, in print order.
using Call = std::function<wire::Packet(db::Database&)>;
std::vector<std::pair<std::string, Call>> calls(const std::string& op) {
    std::vector<std::pair<std::string, Call>> out;
    out.emplace_back("GetResp", [](db::Database& d) { return d.resp("0001"); });
    out.emplace_back("GetRespFiltroVor T",
                     [](db::Database& d) { return d.respFiltro("0001", "T", "T", "T", db::TeamMatch::OperatorTeam); });
    out.emplace_back("GetRespFiltroKal", [](db::Database& d) {
        return d.respFiltro("0001", "T", "'DEV-ERP','IMPL-SE'", "T", db::TeamMatch::Membership);
    });
    for (const Period& p : kPeriods)
        out.emplace_back(std::string("GetAtividade ") + p.name,
                         [op, p](db::Database& d) { return d.atividade("0001", padded(op), kAll, p.start, p.end); });
    for (const Period& p : kPeriods)
        out.emplace_back(std::string("GetDiasAtividade ") + p.name,
                         [op, p](db::Database& d) { return d.diasAtividade("0001", op, p.start, p.end); });
    out.emplace_back("GetAtiviGeral", [op](db::Database& d) { return d.ativiGeral("0001", padded(op), kAll); });
    return out;
}

// A PostgreSQL database keeps its lookup copies once its listening connection listens, a moment
// after it opens; an instance that has served for a while is measured, not one just started.
std::unique_ptr<db::Database> openListening(const std::string& url) {
    auto d = db::openDatabase(url, 1);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!url.starts_with("sqlite:") && d->lookupWatch().connects == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return d;
}

Figures measureCalls(db::Database& d, const std::string& op, int runs) {
    Figures out;
    for (const auto& [name, call] : calls(op))
        out.emplace_back(name, measure(runs, [&, &call = call] { return call(d).rowCount(); }));
    return out;
}

// The answers of d against those of the statements that join every table at each call (a
// PostgreSQL database without its lookup copies): any row, order or value of difference is a
// fault. Returns the names of the calls that differ.
std::vector<std::string> differences(db::Database& d, const std::string& url, const std::string& op) {
    auto reference = db::openDatabase(url, 1, db::LookupMode::Statements);
    std::vector<std::string> out;
    for (const auto& [name, call] : calls(op))
        if (!(call(d) == call(*reference))) out.push_back(name);
    return out;
}

const Figure& find(const Figures& f, const std::string& name) {
    for (const auto& [n, fig] : f)
        if (n == name) return fig;
    throw std::logic_error("no figure " + name);
}

std::string sizeName(std::int64_t n) {
    if (n >= 1'000'000 && n % 1'000'000 == 0) return std::to_string(n / 1'000'000) + "M";
    if (n >= 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

std::string verdict(double ratio, double goal) { return ratio <= goal ? "met" : "missed"; }

struct Backend {
    std::string name;
    std::function<std::string(std::int64_t, bool)> url;  // size, with the history operator
    std::map<std::int64_t, Figures> figures;
    Figures history;       // the history database: the plain operator
    Figures historyOwn;    // the history database: the ten-year operator
    Figure sameRowsOn100k; // GetAtividade on 100k over as many rows as 1 day on 5M
    std::vector<std::string> wrong;  // calls whose answer differs from the joining statements'
};

}  // namespace

int main(int argc, char** argv) {
    fs::path data = "build/bench-data";
    std::vector<std::int64_t> sizes = {10'000, 100'000, 1'000'000, 5'000'000};
    std::int64_t historySize = 1'000'000;
    int runs = 7;
    bool postgres = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc) data = argv[++i];
        else if (a == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::stringstream ss(argv[++i]);
            for (std::string part; std::getline(ss, part, ',');) sizes.push_back(std::stoll(part));
        } else if (a == "--history-size" && i + 1 < argc) historySize = std::stoll(argv[++i]);
        else if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
        else if (a == "--no-postgres") postgres = false;
        else {
            std::fprintf(stderr,
                         "usage: vor_bench_scale [--data DIR] [--sizes N,N,...] [--history-size N] [--runs N] "
                         "[--no-postgres]\n");
            return 2;
        }
    }
    std::sort(sizes.begin(), sizes.end());
    fs::create_directories(data);

    std::unique_ptr<testsupport::PostgresServer> server;
    std::vector<Backend> backends;
    backends.push_back({"SQLite", [&](std::int64_t n, bool history) {
                            return "sqlite:" + (data / ("scale-" + std::to_string(n) + (history ? "-history" : "") + ".db")).string();
                        }});
    if (postgres && testsupport::postgresAvailable()) {
        server = std::make_unique<testsupport::PostgresServer>(data / "postgres");
        backends.push_back({"PostgreSQL", [&](std::int64_t n, bool history) {
                                return server->ensureDatabase("scale_" + std::to_string(n) + (history ? "_history" : ""));
                            }});
    } else if (postgres) {
        std::fprintf(stderr, "scale: PostgreSQL is not installed; SQLite only\n");
    }

    // The measured operator: the first of branch 0001's list, the same in every database (the
    // operators are drawn before the activities).
    std::string op;
    int perDay = 0;
    for (Backend& b : backends) {
        for (std::int64_t n : sizes) {
            const std::string url = b.url(n, false);
            ensureData(b.name + " " + sizeName(n), url, n, std::nullopt);
            auto d = openListening(url);
            if (op.empty()) {
                const wire::Packet resp = d->resp("0001");
                op = std::string(resp.text(0, static_cast<std::size_t>(resp.fieldIndex("CDOPERADOR"))));
            }
            b.figures[n] = measureCalls(*d, op, runs);
            for (const std::string& name : differences(*d, url, op)) b.wrong.push_back(sizeName(n) + " " + name);
            if (n == historySize && perDay == 0)
                perDay = std::max<int>(1, static_cast<int>(find(b.figures[n], "GetAtividade 366 days").rows / 366));
        }
        // On 100k, the period from the measured day that holds as many rows as one day on 5M.
        if (std::find(sizes.begin(), sizes.end(), 100'000) != sizes.end() && b.figures.count(5'000'000)) {
            const std::size_t wanted = find(b.figures[5'000'000], "GetAtividade 1 day").rows;
            auto d = openListening(b.url(100'000, false));
            double end = kToday + 1 - kSecond;
            while (d->atividade("0001", padded(op), kAll, kToday, end).rowCount() < wanted && end < kToday + 400) end += 1;
            b.sameRowsOn100k = measure(runs, [&] { return d->atividade("0001", padded(op), kAll, kToday, end).rowCount(); });
        }
        if (std::find(sizes.begin(), sizes.end(), historySize) != sizes.end()) {
            const std::string url = b.url(historySize, true);
            ensureData(b.name + " " + sizeName(historySize) + " with history", url, historySize, perDay);
            auto d = openListening(url);
            b.history = measureCalls(*d, op, runs);
            b.historyOwn = measureCalls(*d, kHistoryOperator, runs);
            for (const std::string& who : {op, kHistoryOperator})
                for (const std::string& name : differences(*d, url, who))
                    b.wrong.push_back(sizeName(historySize) + " with history, " + who + ": " + name);
        }
    }

    std::printf("scale: each call in-process, median of %d runs, operator %s of branch 0001 (ms, rows, µs per row;\n"
                "       ratio: time ÷ the same call on the smallest database)\n",
                runs, op.c_str());
    for (const Backend& b : backends) {
        std::printf("\n== %s\n  %-24s", b.name.c_str(), "call");
        for (std::int64_t n : sizes) std::printf(" | %30s", (sizeName(n) + " activities").c_str());
        std::printf("\n");
        const Figures& smallest = b.figures.at(sizes.front());
        for (std::size_t c = 0; c < smallest.size(); ++c) {
            std::printf("  %-24s", smallest[c].first.c_str());
            for (std::int64_t n : sizes) {
                const Figure& f = b.figures.at(n)[c].second;
                const double perRow = f.rows ? f.seconds * 1e6 / static_cast<double>(f.rows) : 0;
                std::printf(" | %8.3f ms %6zu %6.2f %5.1fx", f.seconds * 1e3, f.rows, perRow,
                            f.seconds / smallest[c].second.seconds);
            }
            std::printf("\n");
        }
    }

    std::printf("\n== The figures held to a goal\n");
    for (const Backend& b : backends) {
        std::printf("-- %s\n", b.name.c_str());
        if (!b.history.empty()) {
            const Figure& plain = find(b.history, "GetAtividade 1 day");
            const Figure& own = find(b.historyOwn, "GetAtividade 1 day");
            const double perRowPlain = plain.seconds / static_cast<double>(std::max<std::size_t>(plain.rows, 1));
            const double perRowOwn = own.seconds / static_cast<double>(std::max<std::size_t>(own.rows, 1));
            std::printf("  GetAtividade 1 day, %s: %s %.3f ms for %zu rows; %s (%d years of history) %.3f ms for %zu rows:"
                        " per row %.2fx (goal: in proportion to the rows, about 1x)\n",
                        sizeName(historySize).c_str(), op.c_str(), plain.seconds * 1e3, plain.rows,
                        kHistoryOperator.c_str(), kHistoryYears, own.seconds * 1e3, own.rows, perRowOwn / perRowPlain);
            for (const auto* set : {&b.history, &b.historyOwn}) {
                const Figure& day = find(*set, "GetAtividade 1 day");
                const Figure& month = find(*set, "GetAtividade 30 days");
                const double ratio = (day.seconds / static_cast<double>(std::max<std::size_t>(day.rows, 1))) /
                                     (month.seconds / static_cast<double>(std::max<std::size_t>(month.rows, 1)));
                std::printf("  GetAtividade per row, 1 day ÷ 30 days, %s, %s: %.2fx (goal ≤ 1.5x: %s)\n",
                            set == &b.history ? op.c_str() : kHistoryOperator.c_str(), sizeName(historySize).c_str(),
                            ratio, verdict(ratio, 1.5).c_str());
            }
        }
        if (b.sameRowsOn100k.rows) {
            const Figure& big = find(b.figures.at(5'000'000), "GetAtividade 1 day");
            const double ratio = big.seconds / b.sameRowsOn100k.seconds;
            std::printf("  GetAtividade 1 day on 5M (%zu rows) %.3f ms ÷ 100k over as many rows (%zu) %.3f ms: %.2fx"
                        " (goal ≤ 3x: %s)\n",
                        big.rows, big.seconds * 1e3, b.sameRowsOn100k.rows, b.sameRowsOn100k.seconds * 1e3, ratio,
                        verdict(ratio, 3).c_str());
        }
    }
    if (backends.size() == 2) {
        std::printf("-- PostgreSQL ÷ SQLite, same call and data (goal ≤ 1.5x on every call)\n");
        for (std::int64_t n : sizes) {
            std::printf("  %-4s", sizeName(n).c_str());
            const Figures& s = backends[0].figures.at(n);
            const Figures& p = backends[1].figures.at(n);
            for (std::size_t c = 0; c < s.size(); ++c)
                std::printf(" %s %.2fx%s", s[c].first.c_str(), p[c].second.seconds / s[c].second.seconds,
                            c + 1 < s.size() ? ";" : "\n");
        }
        // The first call of each, in print order, after the database was opened: on PostgreSQL the
        // one that reads the lookup copies (GetResp) or the tasks its rows reach first.
        const std::int64_t n = sizes.back();
        std::printf("  first calls, %s:", sizeName(n).c_str());
        const Figures& s = backends[0].figures.at(n);
        const Figures& p = backends[1].figures.at(n);
        for (std::size_t c = 0; c < s.size(); ++c)
            std::printf(" %s %.2fx (%.3f ms)%s", s[c].first.c_str(), p[c].second.first / s[c].second.first,
                        p[c].second.first * 1e3, c + 1 < s.size() ? ";" : "\n");
    }
    bool exact = true;
    std::printf("\n== Answers against the statements that join every table at each call\n");
    for (const Backend& b : backends) {
        std::printf("  %s: %s\n", b.name.c_str(), b.wrong.empty() ? "identical, every call and database" : "DIFFERENT:");
        for (const std::string& w : b.wrong) std::printf("    %s\n", w.c_str());
        exact = exact && b.wrong.empty();
    }
    return exact ? 0 : 1;
}
