#include "Packets.h"
#include "framework/DBControls.h"
#include "framework/StringGrid.h"
#include "framework/ToolBar.h"

#include <QTest>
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
