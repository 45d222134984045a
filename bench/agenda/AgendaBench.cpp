// Painting the agenda's week, in the same run as the reference: the empty week view painted
// the same way.
//
// 1. A week of 500 activities (working hours mostly, 15 minutes to 3 hours, many overlapping),
//    painted whole: the first paint after the activities arrive (their texts laid out) and
//    later paints (texts kept).
// 2. The feedback of a drag: one pointer move over a block being dragged and the paint it
//    causes, as the event loop runs them.
// Each is printed as milliseconds per frame beside the 16 ms of one frame at 60 Hz, and as a
// ratio to the empty view. Asserts nothing.
#include "agenda/AgendaView.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using vor::agenda::AgendaActivity;
using vor::agenda::AgendaView;
using Clock = std::chrono::steady_clock;

double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::vector<AgendaActivity> week(double sunday, int count) {
    std::mt19937 random(20240310);
    std::vector<AgendaActivity> out;
    static const char* const processes[] = {"Visita técnica", "Reunião de acompanhamento", "Instalação",
                                            "Treinamento", "Suporte remoto"};
    for (int i = 0; i < count; ++i) {
        AgendaActivity a;
        a.task = QString::number(1000 + i / 3);
        a.activity = QString::number(i % 3 + 1);
        const int day = std::uniform_int_distribution<int>(0, 6)(random);
        const int start = std::uniform_int_distribution<int>(7 * 4, 20 * 4)(random) * 15;
        const int length = std::uniform_int_distribution<int>(1, 12)(random) * 15;
        a.start = sunday + day + start / 1440.0;
        a.end = a.start + length / 1440.0;
        a.situation = QChar::fromLatin1("PAIC"[i % 4]);
        a.process = QString::fromUtf8(processes[i % 5]);
        a.client = QStringLiteral("Cliente %1 Ltda.").arg(i);
        a.reference = QStringLiteral("Pedido %1").arg(i * 7);
        out.push_back(a);
    }
    return out;
}

void paintNow(AgendaView& view) {
    view.viewport()->update();
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double sunday = 45361;  // Sunday 10 March 2024
    constexpr int kRuns = 60;

    AgendaView view;
    view.resize(1280, 900);
    view.setPeriod(AgendaView::Mode::Week, sunday);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    paintNow(view);
    const double empty = medianMs(kRuns, [&] { paintNow(view); });

    const std::vector<AgendaActivity> activities = week(sunday, 500);
    const double first = medianMs(15, [&] {
        view.setActivities(activities);
        paintNow(view);
    });
    const double again = medianMs(kRuns, [&] { paintNow(view); });

    // A block in sight, pressed on and dragged up and down a quarter hour at a time.
    int target = -1;
    for (int i = 0; i < static_cast<int>(activities.size()) && target < 0; ++i) {
        const QList<QRect> rects = view.pieceRects(i);
        if (!rects.isEmpty() && view.viewport()->rect().adjusted(0, 120, 0, -120).contains(rects.front().center()))
            target = i;
    }
    double drag = 0;
    if (target >= 0) {
        const QPoint from = view.pieceRects(target).front().center();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view.viewport(), from + QPoint(0, 20));
        QApplication::processEvents();
        int step = 0;
        drag = medianMs(kRuns, [&] {
            ++step;
            QTest::mouseMove(view.viewport(), from + QPoint(0, (step % 8 - 4) * view.hourHeight() / 4));
            QApplication::processEvents();
        });
        QTest::keyClick(view.viewport(), Qt::Key_Escape);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, from);
    }

    std::printf("agenda week view, 1280x900, offscreen; one frame at 60 Hz = 16.0 ms\n");
    std::printf("%-44s %9s %9s\n", "", "ms/frame", "x empty");
    std::printf("%-44s %9.3f %9.2f\n", "empty week (reference)", empty, 1.0);
    std::printf("%-44s %9.3f %9.2f\n", "500 activities, first paint (texts laid out)", first, first / empty);
    std::printf("%-44s %9.3f %9.2f\n", "500 activities, later paints", again, again / empty);
    if (target >= 0)
        std::printf("%-44s %9.3f %9.2f\n", "drag feedback: one move and its paint", drag, drag / empty);
    else
        std::printf("drag feedback: no block in sight to drag\n");
    return 0;
}
