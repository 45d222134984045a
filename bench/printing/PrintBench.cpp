// The week printout of a year, written as PDF, for a small and a large set of operators in one
// run: the large one has four times the pages. Prints pages, time per page and the process's
// peak memory after each, and the ratios of the large run to the small one (the reference): a
// layout that holds its pages would need about four times the memory. Asserts nothing.
//   vor_bench_printing [--operators N]   (N for the small run; the large one has 4N; default 25)
#include "printing/OccupancyDocument.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace vor::printing;

long peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// About fifteen activities a week for every operator, at every hour, some sharing one.
std::vector<Activity> activitiesOf(const Operator& who, double first, double last) {
    std::vector<Activity> out;
    unsigned seed = qHash(who.code);
    for (double day = first; day <= last; day += 1) {
        for (int k = 0; k < 2; ++k) {
            seed = seed * 1103515245u + 12345u;
            const int hour = 6 + static_cast<int>((seed >> 8) % 18);
            Activity a;
            a.situation = QStringLiteral("P");
            a.task = QString::number(seed % 100000);
            a.activity = QStringLiteral("1");
            a.process = QStringLiteral("Visita técnica de acompanhamento");
            a.start = day + hour / 24.0;
            a.end = day + (hour + 1) / 24.0;
            a.client = QStringLiteral("Padaria Aurora");
            a.prospect = QStringLiteral("Hotel Estrela");
            a.city = QStringLiteral("Campinas");
            a.workItem = QStringLiteral("Parametrização fiscal");
            a.reference = QStringLiteral("Revisão do contrato de manutenção %1").arg(seed % 997);
            out.push_back(a);
        }
    }
    return out;
}

struct Run {
    int pages = 0;
    double seconds = 0;
    long peak = 0;
};

Run writeYear(int operators, const QString& file) {
    DocumentOptions options;
    options.branch = QStringLiteral("0001");
    options.start = vor::fw::toDateTime(QDate(2024, 1, 1)) + 8 / 24.0;
    options.end = vor::fw::toDateTime(QDate(2024, 12, 31)) + 18 / 24.0;
    options.layout = Layout::Week;
    std::vector<Operator> ops;
    for (int i = 0; i < operators; ++i) ops.push_back({QStringLiteral("OP%1").arg(i), QStringLiteral("Operador %1").arg(i)});
    const double first = std::floor(options.start), last = std::floor(options.end);
    OccupancyDocument document(options, ops, [&](const Operator& o) { return activitiesOf(o, first, last); });
    const auto started = std::chrono::steady_clock::now();
    document.paginate();
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&out);
        writer.setResolution(1200);
        document.print(writer);
    }
    Run r;
    r.pages = document.pageCount();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.peak = peakKiB();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int operators = 25;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--operators") == 0) operators = std::atoi(argv[i + 1]);
    QTemporaryDir dir;
    const Run small = writeYear(operators, dir.filePath(QStringLiteral("small.pdf")));
    std::printf("reference: %d operators, %d pages, %.2f s (%.2f ms a page), peak memory %ld KiB\n", operators,
                small.pages, small.seconds, 1000 * small.seconds / small.pages, small.peak);
    const Run large = writeYear(4 * operators, dir.filePath(QStringLiteral("large.pdf")));
    std::printf("measured:  %d operators, %d pages, %.2f s (%.2f ms a page), peak memory %ld KiB\n", 4 * operators,
                large.pages, large.seconds, 1000 * large.seconds / large.pages, large.peak);
    std::printf("ratios: pages %.2fx, time per page %.2fx, peak memory %.2fx\n",
                static_cast<double>(large.pages) / small.pages,
                (large.seconds / large.pages) / (small.seconds / small.pages),
                static_cast<double>(large.peak) / small.peak);
    return 0;
}
