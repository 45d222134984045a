#include "Packets.h"
#include "framework/DBControls.h"
#include "framework/StringGrid.h"
#include "framework/ToolBar.h"

#include <QTest>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <gtest/gtest.h>

namespace vor::fw {
namespace {

using testing::codesPacket;

// Each toggle changes state by itself (none is grouped with another) and its handler sees the
// state already flipped; setting the state from code runs no handler.
TEST(ToolButton, EachToggleFlipsAloneAndTheHandlerSeesTheNewState) {
    TToolBar bar(nullptr, QStringLiteral("tbtFiltro"));
    TImageList images(nullptr, QStringLiteral("imlListaImagens"));
    for (int i = 0; i < 4; ++i) {
        QPixmap pm(16, 16);
        pm.fill(QColor::fromHsv(i * 60, 200, 200));
        images.Add(pm);
    }
    bar.setImages(&images);
    QList<TToolButton*> buttons;
    for (const char* n : {"tbtPendente", "tbtAndamento", "tbtParalisada", "tbtConcluida"}) {
        if (!buttons.isEmpty()) bar.addSeparator(8);
        buttons << new TToolButton(&bar, QString::fromLatin1(n));
    }
    QStringList seen;
    for (TToolButton* b : buttons) {
        b->setDown(b != buttons[3]);
        b->OnClick.connect([&seen, b](QObject*) { seen << b->objectName() + (b->Down() ? " down" : " up"); });
    }
    bar.show();
    EXPECT_EQ(buttons[1]->x() - buttons[0]->x(), 31);  // 23-pixel buttons with 8-pixel gaps
    EXPECT_EQ(buttons[3]->x() - buttons[0]->x(), 93);
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTest::mouseClick(buttons[3], Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{"tbtConcluida down", "tbtPendente up", "tbtConcluida up"}));
    EXPECT_FALSE(buttons[0]->Down());
    EXPECT_TRUE(buttons[1]->Down());
    EXPECT_TRUE(buttons[2]->Down());
    buttons[1]->setDown(false);
    EXPECT_EQ(seen.size(), 3);
}

// A toggle that is down looks plainly down: clicked down and up again by the mouse, its painted
// background and border around the picture differ strongly from the same button's up state.
TEST(ToolButton, DownToggleIsPlainlyApartFromAnUpOne) {
    TToolBar bar(nullptr, QStringLiteral("tbtFiltro"));
    TImageList images(nullptr, QStringLiteral("imlListaImagens"));
    QPixmap pm(16, 16);
    pm.fill(Qt::yellow);
    images.Add(pm);
    bar.setImages(&images);
    auto* button = new TToolButton(&bar, QStringLiteral("tbtPendente"));
    button->setImageIndex(0);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The brightness of the button's border and of its background between the border and the
    // picture, as painted: the ring of pixels at insets 0 and 2.
    const auto rings = [&] {
        QTest::mouseMove(&bar, QPoint(bar.width() - 1, bar.height() - 1));  // no hover on the button
        const QImage shot = button->grab().toImage();
        std::vector<double> brightness;
        for (const int inset : {0, 2}) {
            for (int x = inset; x < shot.width() - inset; ++x)
                for (const int y : {inset, shot.height() - 1 - inset})
                    brightness.push_back(qGray(shot.pixel(x, y)));
            for (int y = inset; y < shot.height() - inset; ++y)
                for (const int x : {inset, shot.width() - 1 - inset})
                    brightness.push_back(qGray(shot.pixel(x, y)));
        }
        return brightness;
    };
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->Down());
    const auto down = rings();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_FALSE(button->Down());
    const auto up = rings();
    ASSERT_EQ(down.size(), up.size());
    // A shade of grey a little darker than the bar, as the platform style draws it, differs
    // by some 20 levels of 255; a border and background that stand out, by well over 60.
    double total = 0;
    for (std::size_t i = 0; i < down.size(); ++i) total += std::abs(down[i] - up[i]);
    EXPECT_GE(total / static_cast<double>(down.size()), 60.0);
}

// Cells keep their texts across the fixed row and column and the body, a resize keeps the
// texts of the cells that remain, and the fixed row's height is its own.
TEST(StringGrid, CellsSurviveResizesAndFixedCellsAreCells) {
    TStringGrid grid(nullptr, QStringLiteral("stgSemana"));
    grid.setDefaultColWidth(90);
    grid.setDefaultRowHeight(38);
    grid.setColCount(367);
    grid.setRowCount(16);
    for (int c = 0; c < grid.ColCount(); ++c)
        for (int r = 0; r < grid.RowCount(); ++r) grid.setCells(c, r, QStringLiteral("%1,%2").arg(c).arg(r));
    grid.setRowHeights(0, 30);
    EXPECT_EQ(grid.Cells(0, 0), QStringLiteral("0,0"));
    EXPECT_EQ(grid.Cells(366, 0), QStringLiteral("366,0"));
    EXPECT_EQ(grid.Cells(0, 15), QStringLiteral("0,15"));
    EXPECT_EQ(grid.Cells(200, 7), QStringLiteral("200,7"));
    EXPECT_EQ(grid.RowHeights(0), 30);
    EXPECT_EQ(grid.RowHeights(1), 38);
    EXPECT_EQ(grid.model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("5,0"));
    EXPECT_EQ(grid.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("0,3"));

    grid.setColCount(8);
    grid.setRowCount(12);
    EXPECT_EQ(grid.Cells(7, 11), QStringLiteral("7,11"));
    EXPECT_EQ(grid.Cells(8, 0), QString());
    grid.setColCount(10);
    EXPECT_EQ(grid.Cells(9, 3), QString());  // a new cell is empty, not an old text
    grid.setCells(50, 50, QStringLiteral("x"));  // outside: ignored
    EXPECT_EQ(grid.Cells(50, 50), QString());
}

// The fixed row's texts can be made from the column on demand, for millions of columns; a text
// of its own is dropped for them. Clearing from a cell empties the cells from there on and
// leaves the others, and a column's width stays the grid's default after every resize.
TEST(StringGrid, FixedRowMadeOnDemandAndClearingFromACell) {
    TStringGrid grid(nullptr, QStringLiteral("stgSemana"));
    grid.setDefaultColWidth(90);
    grid.setColCount(4);
    grid.setRowCount(3);
    grid.setCells(2, 0, QStringLiteral("own"));
    grid.setCells(0, 1, QStringLiteral("8:00"));
    grid.setCells(1, 1, QStringLiteral("a"));
    grid.setCells(3, 2, QStringLiteral("b"));
    grid.setColCount(3'000'001);
    grid.setFixedRowTexts([](int col) { return QStringLiteral("day %1").arg(col); });
    EXPECT_EQ(grid.Cells(2, 0), QStringLiteral("day 2"));
    EXPECT_EQ(grid.Cells(3'000'000, 0), QStringLiteral("day 3000000"));
    EXPECT_EQ(grid.model()->headerData(2'999'999, Qt::Horizontal).toString(), QStringLiteral("day 3000000"));
    EXPECT_TRUE(grid.Cells(0, 0).isEmpty());
    EXPECT_TRUE(grid.Cells(3'000'001, 0).isEmpty());
    EXPECT_EQ(grid.ColWidths(2'999'999), 90);
    grid.clearCellsFrom(1, 1);
    EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("8:00"));
    EXPECT_TRUE(grid.Cells(1, 1).isEmpty());
    EXPECT_TRUE(grid.Cells(3, 2).isEmpty());
    EXPECT_EQ(grid.Cells(5, 0), QStringLiteral("day 5"));
    grid.setFixedRowTexts(nullptr);
    EXPECT_TRUE(grid.Cells(2, 0).isEmpty());
}

// A cell or header cut off at its edge shows its whole text as a hint when the mouse rests on it.
TEST(StringGrid, HintShowsTheWholeText) {
    TStringGrid grid(nullptr, QStringLiteral("stgSemana"));
    grid.setDefaultColWidth(40);
    grid.setColCount(3);
    grid.setRowCount(3);
    const QString longText = QStringLiteral("Cliente Um - Prospect Um - Referência - Processo // P2 - Ref - Proc");
    grid.setCells(1, 1, longText);
    grid.setCells(2, 0, QStringLiteral("Dom 20/12/2026"));
    grid.resize(300, 200);
    grid.show();
    QApplication::setActiveWindow(&grid);
    const auto hintAt = [](QWidget* w, QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &help);
        const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return text;
    };
    EXPECT_TRUE(hintAt(grid.viewport(), grid.visualRect(grid.model()->index(1, 1)).center()).isEmpty());
    EXPECT_EQ(hintAt(grid.viewport(), grid.visualRect(grid.model()->index(0, 0)).center()), longText);
    QHeaderView* header = grid.horizontalHeader();
    EXPECT_EQ(hintAt(header->viewport(), QPoint(header->sectionViewportPosition(1) + 5, 5)),
              QStringLiteral("Dom 20/12/2026"));
}

// The navigator moves the data set and enables only the moves that are possible; the
// data-aware text shows the current record's field.
TEST(DBNavigator, MovesTheDataSetAndTheTextFollows) {
    TClientDataSet cds(nullptr, QStringLiteral("cdsResp"));
    TDataSource dts(nullptr, &cds, QStringLiteral("dtsResp"));
    TDBNavigator nav(nullptr, QStringLiteral("dbnPadrao"));
    TDBText text(nullptr, QStringLiteral("dbtNome"));
    nav.setDataSource(&dts);
    text.setDataSource(&dts);
    text.setDataField(QStringLiteral("NAME"));
    EXPECT_FALSE(nav.button(TNavigateBtn::nbNext)->isEnabled());
    EXPECT_TRUE(text.text().isEmpty());

    cds.loadPacket(codesPacket({{"1", "Ana"}, {"2", "Bruno"}, {"3", "Carla"}}));
    EXPECT_EQ(text.text(), QStringLiteral("Ana"));
    EXPECT_FALSE(nav.button(TNavigateBtn::nbPrior)->isEnabled());
    const struct {
        TNavigateBtn button;
        const char* name;
    } steps[] = {{TNavigateBtn::nbNext, "Bruno"}, {TNavigateBtn::nbLast, "Carla"}, {TNavigateBtn::nbNext, "Carla"},
                 {TNavigateBtn::nbPrior, "Bruno"}, {TNavigateBtn::nbFirst, "Ana"}};
    for (const auto& s : steps) {
        nav.BtnClick(s.button);
        EXPECT_EQ(text.text(), QString::fromLatin1(s.name));
    }
    nav.BtnClick(TNavigateBtn::nbLast);
    EXPECT_FALSE(nav.button(TNavigateBtn::nbNext)->isEnabled());
    EXPECT_TRUE(nav.button(TNavigateBtn::nbFirst)->isEnabled());
    nav.setHints({});
    EXPECT_EQ(nav.button(TNavigateBtn::nbFirst)->toolTip(), QStringLiteral("Primeiro"));
}

}  // namespace
}  // namespace vor::fw
