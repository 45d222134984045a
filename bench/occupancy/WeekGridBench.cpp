// The week grid, built the fast way and by the cell-by-cell scan over all records that the grid
// was first built with, in the same run.
//
// 1. 366 days and 20,000 activities: the fast build of the body against the scan. The scan as
//    described converts each record's start to text at every visit, which makes a full run take
//    minutes: by default it is timed on its first columns and scaled to the whole grid (every
//    cell costs one full pass over the records, so its time is linear in the cells); --full runs
//    it over the whole grid. A second reference, the same scan with each start converted once,
//    runs in full and is the lower bound of any cell-by-cell scan.
// 2. The whole week page's build (the string grid sized and framed, the body filled and written
//    into it) for 366 days and for the period 01/01/1900 to 31/12/9999, both with 20,000
//    activities: time and memory of the long period as a ratio to the 366-day build. Its cost
//    must follow the activities, not the days.
#include "framework/StringGrid.h"
#include "occupancy/WeekGrid.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using vor::week::StartTexts;
using vor::week::WeekActivity;
using vor::week::WeekBody;
using vor::week::WeekFrame;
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

// The process's resident memory now, in bytes.
double residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() * 1024;
    return 0;
}

// activities records spread over days days from first: mostly working hours, some at
// midnight, some before 8:00 and after 22:59.
std::vector<WeekActivity> makeActivities(double first, int days, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<WeekActivity> activities;
    activities.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int day = std::uniform_int_distribution<int>(0, days - 1)(random);
        const int kind = std::uniform_int_distribution<int>(0, 19)(random);
        const int minute = kind == 0 ? 0 : kind == 1 ? std::uniform_int_distribution<int>(1, 479)(random)
                           : kind == 2 ? std::uniform_int_distribution<int>(1380, 1439)(random)
                                       : std::uniform_int_distribution<int>(480, 1379)(random);
        const QString n = QString::number(i);
        activities.push_back({first + day + minute / 1440.0, true, QStringLiteral("Cliente ") + n,
                              QStringLiteral("Prospect ") + n, QStringLiteral("Referência ") + n,
                              QStringLiteral("Processo ") + n, QStringLiteral("P") + n});
    }
    return activities;
}

bool sameColumns(const WeekBody& a, const WeekBody& b, int columns) {
    for (int c = 1; c <= columns; ++c)
        for (int r = 1; r <= a.rows(); ++r)
            if (a.cell(c, r) != b.cell(c, r)) return false;
    return true;
}

// What the week page does for a period: frame the grid, empty its body, fill it.
void buildPage(vor::fw::TStringGrid& grid, double first, double last, const std::vector<WeekActivity>& activities) {
    const WeekFrame frame(first, last);
    grid.setColCount(frame.columns() + 1);
    grid.setRowCount(vor::week::kHourRows + 1);
    grid.setFixedRowTexts([frame](int column) { return frame.header(column); });
    grid.setRowHeights(0, 30);
    for (int row = 1; row <= vor::week::kHourRows; ++row) grid.setCells(0, row, vor::week::hourLabel(row));
    grid.clearCellsFrom(1, 1);
    const WeekBody body = vor::week::fillWeekBody(frame, activities);
    for (const auto& [c, r] : body.filled()) grid.setCells(c, r, body.cell(c, r));
}

struct PageFigures {
    double seconds = 0;
    double bytes = 0;
    int columns = 0;
};

// One build of the page in a fresh grid, shown as the screen shows it: its time and the memory
// it added (the grid kept alive until measured).
PageFigures measurePage(double first, double last, const std::vector<WeekActivity>& activities) {
    auto grid = std::make_unique<vor::fw::TStringGrid>(nullptr, QStringLiteral("stgSemana"));
    grid->setDefaultColWidth(90);
    grid->setDefaultRowHeight(38);
    grid->resize(377, 380);
    grid->show();
    QApplication::processEvents();
    PageFigures figures;
    const double before = residentBytes();
    figures.seconds = seconds([&] {
        buildPage(*grid, first, last, activities);
        grid->repaint();
    });
    figures.bytes = std::max(0.0, residentBytes() - before);
    figures.columns = grid->ColCount();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    const std::vector<WeekActivity> activities = makeActivities(first, kDays, kActivities, 20240310);
    const WeekFrame frame(first, last);
    const int cells = frame.columns() * vor::week::kHourRows;

    WeekBody fast(0, 0);
    const double fastSeconds = median(7, [&] { fast = vor::week::fillWeekBody(frame, activities); });

    WeekBody once(0, 0);
    const double onceSeconds =
        seconds([&] { once = vor::week::fillWeekBodyByScan(frame, activities, StartTexts::OncePerRecord); });

    const int scanned = full ? frame.columns() : std::min(sampleColumns, frame.columns());
    WeekBody literal(0, 0);
    const double literalPart = seconds([&] {
        literal = vor::week::fillWeekBodyByScan(frame, activities, StartTexts::AtEachVisit, 1, scanned);
    });
    const double literalSeconds = literalPart * static_cast<double>(frame.columns()) / scanned;

    const bool onceSame = once == fast;
    const bool literalSame = sameColumns(literal, fast, scanned);

    std::printf("week grid body: %d days x %d hours = %d cells, %d activities\n", frame.columns(), vor::week::kHourRows,
                cells, kActivities);
    std::printf("  fast build (median of 7)                     %10.4f s\n", fastSeconds);
    std::printf("  scan, start converted once per record        %10.4f s   ratio %8.0fx   grid %s\n", onceSeconds,
                onceSeconds / fastSeconds, onceSame ? "identical" : "DIFFERENT");
    if (full)
        std::printf("  cell-by-cell scan, conversion at each visit %10.4f s   ratio %8.0fx   grid %s   (target at least 100x)\n", literalSeconds,
                    literalSeconds / fastSeconds, literalSame ? "identical" : "DIFFERENT");
    else
        std::printf("  cell-by-cell scan, conversion at each visit %10.4f s   ratio %8.0fx   (timed on %d of %d columns,"
                    " %.2f s, scaled; first columns %s; --full for all; target at least 100x)\n",
                    literalSeconds, literalSeconds / fastSeconds, scanned, frame.columns(), literalPart,
                    literalSame ? "identical" : "DIFFERENT");

    // The whole page, the year against 01/01/1900 to 31/12/9999, the same number of activities.
    const double centuryFirst = vor::fw::toDateTime(QDate(1900, 1, 1));
    const double centuryLast = vor::fw::toDateTime(QDate(9999, 12, 31));
    const int centuryDays = static_cast<int>(centuryLast - centuryFirst) + 1;
    const std::vector<WeekActivity> spread = makeActivities(centuryFirst, centuryDays, kActivities, 20240311);
    (void)measurePage(first, last, activities);  // warms the fonts and the style
    const PageFigures year = measurePage(first, last, activities);
    const PageFigures century = measurePage(centuryFirst, centuryLast, spread);
    std::printf("week page (grid framed, emptied, filled, painted), %d activities\n", kActivities);
    std::printf("  366 days        %9d columns  %8.4f s  %8.1f MB\n", year.columns, year.seconds, year.bytes / 1e6);
    std::printf("  1900 to 9999    %9d columns  %8.4f s  %8.1f MB   time %.2fx, memory %.2fx the 366-day build\n",
                century.columns, century.seconds, century.bytes / 1e6, century.seconds / year.seconds,
                year.bytes > 0 ? century.bytes / year.bytes : 0.0);
    return onceSame && literalSame ? 0 : 1;
}
