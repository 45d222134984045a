#include "Packets.h"
#include "common/RecordingHost.h"
#include "framework/DBSortGrid.h"
#include "framework/Exceptions.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

using testing::codesPacket;

// A shown grid over three records, counting the data set's after-scroll runs.
struct GridFixture {
    TClientDataSet cds{nullptr, QStringLiteral("cdsResp")};
    TDataSource dts{nullptr, &cds, QStringLiteral("dtsResp")};
    TDBSortGrid grid{nullptr, QStringLiteral("dsgPadrao")};
    int scrolls = 0;
    GridFixture() {
        cds.AfterScroll.connect([this](TDataSet&) { ++scrolls; });
        grid.addColumn(QStringLiteral("CODE"), QString::fromUtf8("Código"));
        grid.addColumn(QStringLiteral("NAME"), QStringLiteral("Nome"), 120);
        grid.setDataSource(&dts);
        cds.loadPacket(codesPacket({{"001", "Ana"}, {"002", "Bruno"}, {"003", "Carla"}}));
        scrolls = 0;
        grid.resize(300, 200);
        grid.show();
        QApplication::setActiveWindow(&grid);
        grid.setFocus();
    }
    [[nodiscard]] bool editorOpen() const { return grid.isEditing(); }
};

// A cell editor opens only when dgEditing is in the options and the grid is not read-only:
// neither typing, nor F2, nor a double click starts an edit otherwise.
TEST(DBSortGrid, CellEditorOpensOnlyWithEditingOnAReadWriteGrid) {
    enum Trigger { Typing, F2, DoubleClick };
    const TDBGridOptions base = dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs;
    const struct {
        bool editing;
        bool readOnly;
        Trigger trigger;
        bool opens;
    } cases[] = {
        {false, false, Typing, false}, {false, false, F2, false}, {false, false, DoubleClick, false},
        {true, true, Typing, false},   {true, true, F2, false},   {true, true, DoubleClick, false},
        {false, true, Typing, false},  {true, false, Typing, true}, {true, false, F2, true},
        {true, false, DoubleClick, true},
    };
    for (const auto& c : cases) {
        GridFixture f;
        f.grid.setOptions(c.editing ? base | dgEditing : base);
        f.grid.setReadOnly(c.readOnly);
        switch (c.trigger) {
            case Typing: QTest::keyClick(&f.grid, Qt::Key_X); break;
            case F2: QTest::keyClick(&f.grid, Qt::Key_F2); break;
            case DoubleClick: {
                // A real double click: QTest's double click alone lacks the first click.
                const QPoint at = f.grid.cellRect(1, 0).center();
                QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, at);
                break;
            }
        }
        EXPECT_EQ(f.editorOpen(), c.opens) << "editing " << c.editing << " readOnly " << c.readOnly << " trigger "
                                           << c.trigger;
    }
}

// Taking dgEditing away while an editor is open closes it and keeps the record unchanged.
TEST(DBSortGrid, RemovingEditingClosesAnOpenEditor) {
    GridFixture f;
    f.grid.setOptions(f.grid.Options() | dgEditing);
    QTest::keyClick(&f.grid, Qt::Key_F2);
    ASSERT_TRUE(f.editorOpen());
    auto o = f.grid.Options();
    o.setFlag(dgEditing, false);
    f.grid.setOptions(o);
    EXPECT_FALSE(f.editorOpen());
    EXPECT_EQ(f.cds.cellText(0, 0), QStringLiteral("001"));
}

// The grid's row and the data set's record follow each other: a click moves the data set
// (running its after-scroll once), a move of the data set selects the row without the grid
// moving it a second time.
TEST(DBSortGrid, CurrentRowFollowsTheDataSetBothWays) {
    GridFixture f;
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.cellRect(2, 1).center());
    EXPECT_EQ(f.cds.RecNo(), 2);
    EXPECT_EQ(f.scrolls, 1);
    EXPECT_EQ(f.grid.SelectedIndex(), 1);
    EXPECT_EQ(f.grid.SelectedField().AsString(), QStringLiteral("Carla"));

    f.cds.MoveTo(0);
    EXPECT_EQ(f.scrolls, 2);
    EXPECT_EQ(f.grid.currentIndex().row(), 0);
    EXPECT_EQ(f.grid.SelectedIndex(), 1);

    f.cds.setIndexFieldNames(QStringLiteral("NAME"));  // reorders, stays on the same record
    EXPECT_EQ(f.grid.currentIndex().row(), f.cds.RecNo());
}

// Column changes run OnColExit then OnColEnter, with SelectedIndex already the new column
// when OnColEnter runs; clicks on a cell and on a title name their column.
TEST(DBSortGrid, ColumnEventsNameTheirColumns) {
    GridFixture f;
    QStringList log;
    f.grid.OnColExit.connect([&](QObject*) { log << QStringLiteral("exit %1").arg(f.grid.SelectedIndex()); });
    f.grid.OnColEnter.connect([&](QObject*) { log << QStringLiteral("enter %1").arg(f.grid.SelectedIndex()); });
    f.grid.OnCellClick.connect([&](TColumn& c) { log << QStringLiteral("cell ") + c.FieldName(); });
    f.grid.OnTitleClick.connect([&](TColumn& c) { log << QStringLiteral("title ") + c.FieldName(); });
    QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.cellRect(0, 1).center());
    const QHeaderView* header = f.grid.horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(log, (QStringList{QStringLiteral("exit 0"), QStringLiteral("enter 1"), QStringLiteral("cell NAME"),
                                QStringLiteral("title CODE")}));
}

// The cell-painting handler runs for every painted data cell with the data set on the
// painted row, and painting moves no record and runs no after-scroll.
TEST(DBSortGrid, PaintingHandlerReadsThePaintedRowWithoutScrolling) {
    GridFixture f;
    f.cds.MoveTo(1);
    f.scrolls = 0;
    QStringList painted;
    f.grid.OnDrawColumnCell.connect(
        [&](QObject*, const QRect&, int dataCol, const TColumn& column, TGridDrawState state) {
            painted << QStringLiteral("%1 %2 %3%4")
                           .arg(column.FieldName(), f.cds.FieldByName(column.FieldName()).AsString())
                           .arg(dataCol)
                           .arg(state.testFlag(gdSelected) ? QStringLiteral(" selected") : QString());
        });
    (void)f.grid.grab();
    painted.removeDuplicates();
    painted.sort();
    EXPECT_EQ(painted, (QStringList{QStringLiteral("CODE 001 0"), QStringLiteral("CODE 002 0 selected"),
                                    QStringLiteral("CODE 003 0"), QStringLiteral("NAME Ana 1"),
                                    QStringLiteral("NAME Bruno 1"), QStringLiteral("NAME Carla 1")}));
    EXPECT_EQ(f.cds.RecNo(), 1);
    EXPECT_EQ(f.cds.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Bruno"));
    EXPECT_EQ(f.scrolls, 0);
}

// A handler paints through the grid's canvas, which starts each cell with the grid's colours
// (the highlight on the selected cell) and draws into the painted cell's rectangle.
TEST(DBSortGrid, HandlerPaintsThroughTheCanvasOfTheCell) {
    GridFixture f;
    f.grid.setColor(clInfoBk);
    f.grid.setOptions(f.grid.Options() | dgAlwaysShowSelection);
    f.cds.MoveTo(1);
    QStringList log;
    f.grid.setCanvasLog(&log);
    QStringList brushes;
    f.grid.OnDrawColumnCell.connect([&](QObject*, const QRect& rect, int, const TColumn& column, TGridDrawState) {
        if (column.FieldName() != QStringLiteral("CODE")) return;
        TCanvas& canvas = f.grid.Canvas();
        brushes << colorName(canvas.Brush.Color);
        if (f.cds.FieldByName(QStringLiteral("CODE")).AsString() == QStringLiteral("003")) canvas.Brush.Color = clRed;
        canvas.FillRect(rect);
    });
    const QImage shot = f.grid.viewport()->grab().toImage();
    brushes.removeDuplicates();
    brushes.sort();
    EXPECT_EQ(brushes, (QStringList{colorName(clHighlight), colorName(clInfoBk)}));
    const QRect third = f.grid.cellRect(2, 0);
    EXPECT_EQ(QColor(shot.pixel(third.center())), toQColor(clRed));
    EXPECT_NE(QColor(shot.pixel(f.grid.cellRect(2, 1).center())), toQColor(clRed));
    EXPECT_TRUE(log.contains(QStringLiteral("FillRect %1,%2,%3,%4 brush=%5")
                                 .arg(third.left()).arg(third.top()).arg(third.width() - 1).arg(third.height() - 1)
                                 .arg(colorName(clRed))));
}

// A handler that fails while painting is reported once, after the paint, and painting goes
// on without it; nothing escapes the paint event.
TEST(DBSortGrid, PaintingFailureIsReportedOnceAfterThePaint) {
    test::RecordingHost host;
    GridFixture f;
    f.grid.OnDrawColumnCell.connect([](QObject*, const QRect&, int, const TColumn&, TGridDrawState) {
        throw Exception("campo inexistente");
    });
    (void)f.grid.grab();
    (void)f.grid.grab();
    EXPECT_TRUE(host.reports.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(host.reports, QStringList{QStringLiteral("campo inexistente")});
}

// A grid that leaves its cells to the handler draws no standard text under it; once the
// handler has failed, the cells get their standard text again instead of staying blank.
TEST(DBSortGrid, WithoutDefaultDrawingOnlyAFailedHandlerBringsTheStandardTextBack) {
    test::RecordingHost host;
    GridFixture f;
    f.grid.setDefaultDrawing(false);
    bool fail = false;
    f.grid.OnDrawColumnCell.connect([&](QObject*, const QRect& rect, int, const TColumn&, TGridDrawState) {
        if (fail) throw Exception("campo inexistente");
        f.grid.Canvas().FillRect(rect);
    });
    QStringList log;
    f.grid.setCanvasLog(&log);
    const auto standardTexts = [&] {
        log.clear();
        (void)f.grid.viewport()->grab();
        return log.filter(QStringLiteral("TextRect")).filter(QStringLiteral("text=Bruno")).size();
    };
    EXPECT_EQ(standardTexts(), 0);
    fail = true;
    (void)standardTexts();  // the failing paint
    EXPECT_GT(standardTexts(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.reports, QStringList{QStringLiteral("campo inexistente")});
}

// The transparent copy puts the brush colour in place of the transparent colour and keeps
// every other pixel; it copies one pixel for one and never outside the destination.
TEST(Canvas, DrawReplacesTheTransparentColourWithTheBrush) {
    QPixmap icon(4, 4);
    icon.fill(toQColor(clOlive));
    {
        QPainter p(&icon);
        p.fillRect(1, 1, 2, 2, Qt::black);
    }
    QImage target(10, 10, QImage::Format_ARGB32);
    target.fill(Qt::white);
    QStringList log;
    {
        QPainter p(&target);
        TCanvas canvas(&p, &log);
        canvas.Brush.Color = clRed;
        canvas.Draw(QRect(3, 3, 4, 6), icon, QRect(0, 0, 4, 6), clOlive);
    }
    EXPECT_EQ(QColor(target.pixel(3, 3)), QColor(Qt::red));
    EXPECT_EQ(QColor(target.pixel(4, 4)), QColor(Qt::black));
    EXPECT_EQ(QColor(target.pixel(6, 6)), QColor(Qt::red));
    EXPECT_EQ(QColor(target.pixel(3, 7)), QColor(Qt::white));  // below the 4-pixel bitmap
    EXPECT_EQ(QColor(target.pixel(7, 3)), QColor(Qt::white));  // right of the destination
    EXPECT_EQ(QColor(target.pixel(2, 3)), QColor(Qt::white));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Draw dest=3,3,4,6"))) << log[0].toStdString();
}

}  // namespace
}  // namespace vor::fw
