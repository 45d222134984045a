// The agenda view as a planner uses it: presses, moves and releases on the blocks and their
// edges, and the keys.
#include "agenda/AgendaView.h"
#include "framework/DateTime.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>

namespace vor::agenda {
namespace {

using fw::TDateTime;

TDateTime march(int day, int hour = 0, int minute = 0) {
    return fw::EncodeDate(2024, 3, day) + (hour * 60 + minute) / 1440.0;
}

AgendaActivity activity(const char* number, TDateTime start, TDateTime end, char situation = 'P') {
    AgendaActivity a;
    a.task = QStringLiteral("000042");
    a.activity = QString::fromLatin1(number);
    a.start = start;
    a.end = end;
    a.situation = QChar::fromLatin1(situation);
    a.process = QStringLiteral("Visita");
    a.client = QStringLiteral("Padaria Estrela");
    a.reference = QStringLiteral("Contrato 7");
    return a;
}

class AgendaViewTest : public ::testing::Test {
protected:
    // Monday 11 March 2024, 09:00-10:00, 11:00-12:30 and, on Tuesday, 14:00-15:00.
    void SetUp() override {
        view = std::make_unique<AgendaView>();
        view->resize(900, 800);
        view->setPeriod(AgendaView::Mode::Day, march(11));
        view->setActivities({activity("1", march(11, 11), march(11, 12, 30)), activity("2", march(11, 9), march(11, 10)),
                             activity("3", march(12, 14), march(12, 15))});
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        changed = std::make_unique<QSignalSpy>(view.get(), &AgendaView::activityChanged);
        opened = std::make_unique<QSignalSpy>(view.get(), &AgendaView::openRequested);
    }

    QWidget* surface() const { return view->viewport(); }
    // Presses at from, moves there in steps as a hand does and releases at to.
    void drag(QPoint from, QPoint to, bool release = true) {
        QTest::mousePress(surface(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(surface(), from + (to - from) * i / 4);
        if (release) QTest::mouseRelease(surface(), Qt::LeftButton, {}, to);
    }
    int pixelsOf(int minutes) const { return minutes * view->hourHeight() / 60; }
    QRect block(int index) const { return view->pieceRects(index).value(0); }
    static std::int64_t minutes(TDateTime t) { return minutesOf(t); }

    std::unique_ptr<AgendaView> view;
    std::unique_ptr<QSignalSpy> changed;
    std::unique_ptr<QSignalSpy> opened;
};

// The day opens at 07:00, with the 09:00 block two hours below the top of the axis.
TEST_F(AgendaViewTest, OpensWithSevenAtTheTop) {
    EXPECT_EQ(view->topMinute(), 7 * 60);
    EXPECT_EQ(block(1).top() - view->yOfMinute(7 * 60), pixelsOf(120) + 1);
}

// A block dragged by its middle moves start and end by the distance dragged, in quarter hours.
TEST_F(AgendaViewTest, DraggingTheMiddleMovesStartAndEndBySnappedQuarters) {
    struct Case {
        int dragMinutes, movedMinutes;
    };
    for (const Case& c : {Case{120, 120}, Case{50, 45}, Case{-37, -30}, Case{5, 0}}) {
        view->setActivities({activity("1", march(11, 11), march(11, 12, 30))});
        changed->clear();
        const QPoint from = block(0).center();
        drag(from, from + QPoint(0, pixelsOf(c.dragMinutes)));
        const AgendaActivity& a = view->activities()[0];
        EXPECT_EQ(minutes(a.start) - minutes(march(11, 11)), c.movedMinutes) << c.dragMinutes;
        EXPECT_EQ(minutes(a.end) - minutes(march(11, 12, 30)), c.movedMinutes) << c.dragMinutes;
        ASSERT_EQ(changed->count(), c.movedMinutes == 0 ? 0 : 1) << c.dragMinutes;
        if (c.movedMinutes != 0) {
            EXPECT_EQ(minutes(changed->at(0).at(1).toDouble()), minutes(march(11, 11)));
            EXPECT_EQ(minutes(changed->at(0).at(2).toDouble()), minutes(march(11, 12, 30)));
        }
    }
}

// The top edge changes the start alone, the bottom edge the end alone; neither goes past the
// other, a quarter hour stays between them.
TEST_F(AgendaViewTest, DraggingAnEdgeChangesThatEndAlone) {
    const QRect r = block(0);  // 11:00-12:30
    drag(QPoint(r.center().x(), r.top() + 1), QPoint(r.center().x(), r.top() + 1 - pixelsOf(60)));
    EXPECT_EQ(minutes(view->activities()[0].start), minutes(march(11, 10)));
    EXPECT_EQ(minutes(view->activities()[0].end), minutes(march(11, 12, 30)));

    const QRect r2 = block(0);  // 10:00-12:30
    drag(QPoint(r2.center().x(), r2.bottom() - 1), QPoint(r2.center().x(), r2.bottom() - 1 + pixelsOf(30)));
    EXPECT_EQ(minutes(view->activities()[0].start), minutes(march(11, 10)));
    EXPECT_EQ(minutes(view->activities()[0].end), minutes(march(11, 13)));

    const QRect r3 = block(0);  // 10:00-13:00; the end dragged far above the start
    drag(QPoint(r3.center().x(), r3.bottom() - 1), QPoint(r3.center().x(), r3.bottom() - 1 - pixelsOf(300)));
    EXPECT_EQ(minutes(view->activities()[0].end), minutes(march(11, 10, 15)));
    EXPECT_EQ(changed->count(), 3);
}

// Escape during a drag puts the block back and changes nothing; the next drag works again.
TEST_F(AgendaViewTest, EscapeDuringADragPutsTheBlockBack) {
    const QPoint from = block(0).center();
    drag(from, from + QPoint(0, pixelsOf(90)), false);
    EXPECT_TRUE(view->dragging());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->dragging());
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, from + QPoint(0, pixelsOf(90)));
    EXPECT_EQ(changed->count(), 0);
    EXPECT_EQ(minutes(view->activities()[0].start), minutes(march(11, 11)));
    EXPECT_EQ(block(0).center().y(), from.y());
}

// In the week a block dragged sideways moves by whole days, the hour kept.
TEST_F(AgendaViewTest, InTheWeekABlockMovesAcrossDays) {
    view->setPeriod(AgendaView::Mode::Week, march(10));  // Sunday
    const QPoint from = block(2).center();                // Tuesday 14:00
    drag(from, QPoint(view->columnCentre(4), from.y()));  // Thursday
    EXPECT_EQ(minutes(view->activities()[2].start), minutes(march(14, 14)));
    EXPECT_EQ(minutes(view->activities()[2].end), minutes(march(14, 15)));
}

// A user who may only read selects and opens, but neither the mouse nor the keys move a block.
TEST_F(AgendaViewTest, AReadOnlyViewMovesNothing) {
    view->setReadOnly(true);
    const QPoint from = block(0).center();
    drag(from, from + QPoint(0, pixelsOf(120)));
    QTest::keyClick(surface(), Qt::Key_Down);
    QTest::keyClick(surface(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(changed->count(), 0);
    EXPECT_EQ(minutes(view->activities()[0].start), minutes(march(11, 11)));
    EXPECT_EQ(view->selected(), 0);
    QTest::keyClick(surface(), Qt::Key_Return);
    EXPECT_EQ(opened->count(), 1);
}

// Tab walks the blocks in time order; Up and Down move the selected one a quarter hour,
// Shift with them its end alone, Left and Right a day in the week; Enter opens it.
TEST_F(AgendaViewTest, TheKeysDoWhatTheMouseDoes) {
    view->setFocus();
    QTest::keyClick(surface(), Qt::Key_Tab);
    EXPECT_EQ(view->selected(), 1);  // 09:00 first, though listed second
    QTest::keyClick(surface(), Qt::Key_Tab);
    EXPECT_EQ(view->selected(), 0);  // 11:00
    QTest::keyClick(surface(), Qt::Key_Backtab);
    EXPECT_EQ(view->selected(), 1);

    QTest::keyClick(surface(), Qt::Key_Down);
    QTest::keyClick(surface(), Qt::Key_Down);
    QTest::keyClick(surface(), Qt::Key_Up);
    EXPECT_EQ(minutes(view->activities()[1].start), minutes(march(11, 9, 15)));
    EXPECT_EQ(minutes(view->activities()[1].end), minutes(march(11, 10, 15)));
    QTest::keyClick(surface(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(minutes(view->activities()[1].start), minutes(march(11, 9, 15)));
    EXPECT_EQ(minutes(view->activities()[1].end), minutes(march(11, 10, 30)));
    for (int i = 0; i < 8; ++i) QTest::keyClick(surface(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(minutes(view->activities()[1].end), minutes(march(11, 9, 30)));  // a quarter after the start

    QTest::keyClick(surface(), Qt::Key_Right);  // the day view has no other day
    EXPECT_EQ(minutes(view->activities()[1].start), minutes(march(11, 9, 15)));
    view->setPeriod(AgendaView::Mode::Week, march(10));
    QTest::keyClick(surface(), Qt::Key_Right);
    EXPECT_EQ(minutes(view->activities()[1].start), minutes(march(12, 9, 15)));
    QTest::keyClick(surface(), Qt::Key_Left);
    QTest::keyClick(surface(), Qt::Key_Left);
    EXPECT_EQ(minutes(view->activities()[1].start), minutes(march(10, 9, 15)));

    QTest::keyClick(surface(), Qt::Key_Return);
    ASSERT_EQ(opened->count(), 1);
    EXPECT_EQ(opened->at(0).at(0).toInt(), 1);
    // Each key that moved something, once: three moves, five ends of which four moved, three days.
    EXPECT_EQ(changed->count(), 3 + 1 + 4 + 3);
}

// A double click on a block asks to open that activity.
TEST_F(AgendaViewTest, DoubleClickOpensTheBlock) {
    QTest::mouseDClick(surface(), Qt::LeftButton, {}, block(0).center());
    ASSERT_EQ(opened->count(), 1);
    EXPECT_EQ(opened->at(0).at(0).toInt(), 0);
    EXPECT_EQ(changed->count(), 0);
}

// The tooltip gives the whole text, dates included for an activity over midnight.
TEST_F(AgendaViewTest, TheTooltipHoldsTheWholeText) {
    view->setActivities({activity("9", march(11, 16), march(12, 1, 30))});
    const QPoint at = block(0).topLeft() + QPoint(30, 20);
    QHelpEvent help(QEvent::ToolTip, at, surface()->mapToGlobal(at));
    QApplication::sendEvent(surface(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("11/03/2024 16:00–12/03/2024 01:30 Visita · Padaria Estrela · Contrato 7"));
    EXPECT_EQ(blockText(view->activities()[0]), QStringLiteral("16:00–01:30 Visita · Padaria Estrela · Contrato 7"));
}

// A week of 500 activities stays readable: every block at least a lane wide and a quarter hour
// tall, and no block of a day covers another.
TEST_F(AgendaViewTest, AWeekOfFiveHundredStaysReadable) {
    std::vector<AgendaActivity> many;
    for (int i = 0; i < 500; ++i) {
        const int day = i % 7;
        const int start = (i * 37) % (22 * 60);
        many.push_back(activity(std::to_string(i).c_str(), march(10 + day) + start / 1440.0,
                                march(10 + day) + (start + 30 + (i % 5) * 20) / 1440.0, "PAIC"[i % 4]));
    }
    view->setPeriod(AgendaView::Mode::Week, march(10));
    view->setActivities(many);
    const int quarter = view->hourHeight() / 4;
    std::vector<QRect> rects;
    for (int i = 0; i < 500; ++i) {
        const QList<QRect> pieces = view->pieceRects(i);
        ASSERT_FALSE(pieces.isEmpty()) << i;
        for (const QRect& r : pieces) {
            EXPECT_GE(r.width(), 60) << i;
            EXPECT_GE(r.height(), quarter - 3) << i;
            for (const QRect& other : rects) ASSERT_FALSE(r.intersects(other)) << i;
            rects.push_back(r);
        }
    }
}

}  // namespace
}  // namespace vor::agenda
