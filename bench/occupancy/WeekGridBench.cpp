// The week grid for a 366-day period and 20,000 activities, built the fast way and by the
// cell-by-cell scan over all records that the grid was first built with, in the same run.
//
// That scan converts each record's start to text at every visit, which makes a full
// run take minutes: by default it is timed on its first columns and scaled to the whole grid
// (every cell costs one full pass over the records, so its time is linear in the cells); --full
// runs it over the whole grid. A second reference, the same scan with each start converted once,
// runs in full and is the lower bound of any cell-by-cell scan.
#include "occupancy/WeekGrid.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using vor::week::WeekActivity;
using vor::week::WeekBody;
using Clock = std::chrono::steady_clock;

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(seconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The scan with each record's start text made once; the visits and comparisons unchanged.
WeekBody scanWithTextsOnce(const QStringList& headers, const QStringList& labels,
                           const std::vector<WeekActivity>& activities) {
    std::vector<QString> starts;
    starts.reserve(activities.size());
    for (const WeekActivity& a : activities) starts.push_back(vor::week::startText(a));
    WeekBody body(static_cast<int>(headers.size()), static_cast<int>(labels.size()));
    for (int c = 1; c <= body.columns(); ++c)
        for (int r = 1; r <= body.rows(); ++r)
            for (std::size_t i = 0; i < activities.size(); ++i) {
                const QString& t = starts[i];
                if (vor::week::activityHour(t) != vor::week::labelHour(labels[r - 1])) continue;
                if (t.left(10) != headers[c - 1].mid(4, 10)) continue;
                QString& cell = body.cell(c, r);
                cell = cell.isEmpty() ? vor::week::firstActivityText(activities[i])
                                      : cell + vor::week::furtherActivityText(activities[i]);
            }
    return body;
}

bool sameColumns(const WeekBody& a, const WeekBody& b, int columns) {
    for (int c = 1; c <= columns; ++c)
        for (int r = 1; r <= a.rows(); ++r)
            if (a.cell(c, r) != b.cell(c, r)) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    int sampleColumns = 6;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) full = true;
        else if (std::strcmp(argv[i], "--sample") == 0 && i + 1 < argc) sampleColumns = std::max(1, std::atoi(argv[++i]));
    }
    constexpr int kDays = 366;
    constexpr int kActivities = 20000;
    const double first = vor::fw::toDateTime(QDate(2024, 1, 1));
    const double last = first + kDays - 1;

    std::mt19937 random(20240310);
    std::vector<WeekActivity> activities;
    activities.reserve(kActivities);
    for (int i = 0; i < kActivities; ++i) {
        const int day = std::uniform_int_distribution<int>(0, kDays - 1)(random);
        // Mostly working hours, some at midnight, some before 8:00 and after 22:59.
        const int kind = std::uniform_int_distribution<int>(0, 19)(random);
        const int minute = kind == 0 ? 0 : kind == 1 ? std::uniform_int_distribution<int>(1, 479)(random)
                           : kind == 2 ? std::uniform_int_distribution<int>(1380, 1439)(random)
                                       : std::uniform_int_distribution<int>(480, 1379)(random);
        const QString n = QString::number(i);
        activities.push_back({first + day + minute / 1440.0, true, QStringLiteral("Cliente ") + n,
                              QStringLiteral("Prospect ") + n, QStringLiteral("Referência ") + n,
                              QStringLiteral("Processo ") + n, QStringLiteral("P") + n});
    }
    QStringList headers, labels;
    for (double d = first; d <= last; d += 1) headers << vor::week::headerText(d);
    for (int r = 1; r <= vor::week::kHourRows; ++r) labels << vor::week::hourLabel(r);
    const int cells = static_cast<int>(headers.size()) * vor::week::kHourRows;

    WeekBody fast(0, 0);
    const double fastSeconds = median(7, [&] { fast = vor::week::fillWeekBody(headers, labels, activities); });

    WeekBody once(0, 0);
    const double onceSeconds = seconds([&] { once = scanWithTextsOnce(headers, labels, activities); });

    const int scanned = full ? static_cast<int>(headers.size()) : std::min(sampleColumns, static_cast<int>(headers.size()));
    WeekBody literal(0, 0);
    const double literalPart = seconds([&] {
        literal = vor::week::fillWeekBodyByScan(headers.mid(0, scanned), labels, activities);
    });
    const double literalSeconds = literalPart * static_cast<double>(headers.size()) / scanned;

    const bool onceSame = once == fast;
    const bool literalSame = sameColumns(literal, fast, scanned);

    std::printf("week grid: %d days x %d hours = %d cells, %d activities\n", static_cast<int>(headers.size()),
                vor::week::kHourRows, cells, kActivities);
    std::printf("  fast build (median of 7)                     %10.4f s\n", fastSeconds);
    std::printf("  scan, start converted once per record        %10.4f s   ratio %8.0fx   grid %s\n", onceSeconds,
                onceSeconds / fastSeconds, onceSame ? "identical" : "DIFFERENT");
    if (full)
        std::printf("  cell-by-cell scan, conversion at each visit %10.4f s   ratio %8.0fx   grid %s\n", literalSeconds,
                    literalSeconds / fastSeconds, literalSame ? "identical" : "DIFFERENT");
    else
        std::printf("  cell-by-cell scan, conversion at each visit %10.4f s   ratio %8.0fx   (timed on %d of %d columns,"
                    " %.2f s, scaled; first columns %s; --full for all)\n",
                    literalSeconds, literalSeconds / fastSeconds, scanned, static_cast<int>(headers.size()), literalPart,
                    literalSame ? "identical" : "DIFFERENT");
    return onceSame && literalSame ? 0 : 1;
}
