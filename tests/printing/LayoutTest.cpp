// Cells and pages on paper: wrapping keeps every character, pages keep every line whole and
// once, and a tall row breaks between paragraphs where it can.
#include "printing/OccupancyDocument.h"
#include "printing/PrintLayout.h"

#include <QDateTime>

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace vor::printing {
namespace {

QString squeezed(const QString& s) {
    QString out;
    for (QChar c : s)
        if (!c.isSpace()) out += c;
    return out;
}

// Rule: a paragraph wraps into its column's width and loses no character, a word wider than
// the column included.
TEST(PrintLayout, WrappingKeepsEveryCharacterWithinTheColumn) {
    const CellStyle style;
    const double width = mm(20);
    const QString words = QStringLiteral("Acompanhamento pós-implantação do módulo fiscal em três filiais");
    const QString unbroken = QStringLiteral("Superlongapalavrasemespacosquenaocabenacoluna");
    const LaidOutRow row = layOutRow({{{words}, {unbroken}}}, {width}, style);
    QString joined;
    for (const TextLine& line : row.cells[0].lines) {
        joined += line.text;
        EXPECT_LE(QFontMetricsF(style.font).horizontalAdvance(line.text), width - 2 * style.padding + 1) << line.text.toStdString();
    }
    EXPECT_EQ(squeezed(joined), squeezed(words + unbroken));
    EXPECT_GT(row.cells[0].lines.size(), 3u);
    EXPECT_GE(row.height, row.cells[0].lines.back().y + row.cells[0].lines.back().height);
}

LaidOutRow rowOfHeight(double height) {
    LaidOutRow row;
    row.cells.resize(1);
    row.height = height;
    return row;
}

// Rule: whole rows fill a page while they fit; the next starts a new page; no rows, one page.
TEST(PrintLayout, RowsFillPagesWhole) {
    struct Case {
        std::vector<double> heights;
        std::vector<std::vector<int>> pages;  // rows per page
    };
    const Case cases[] = {
        {{}, {{}}},
        {{30, 30, 30}, {{0, 1, 2}}},
        {{60, 60}, {{0}, {1}}},
        {{50, 50, 1}, {{0, 1}, {2}}},
    };
    for (const Case& c : cases) {
        std::vector<LaidOutRow> rows;
        for (double h : c.heights) rows.push_back(rowOfHeight(h));
        const std::vector<PageRows> pages = paginate(rows, 100, CellStyle{});
        ASSERT_EQ(pages.size(), c.pages.size());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            ASSERT_EQ(pages[p].size(), c.pages[p].size());
            for (std::size_t i = 0; i < pages[p].size(); ++i) {
                EXPECT_EQ(pages[p][i].row, c.pages[p][i]);
                EXPECT_EQ(pages[p][i].height, c.heights[static_cast<std::size_t>(c.pages[p][i])]);
                EXPECT_TRUE(pages[p][i].first.empty());
            }
        }
    }
}

// Rule: a row taller than a page goes over several pages; every line of every cell is on
// exactly one page, each page's share fits its body, and a cell is cut before a paragraph that
// began on the page whenever that leaves the page half full (an activity stays whole).
TEST(PrintLayout, TallRowsGoOverPagesWithEveryLineWholeAndOnce) {
    CellStyle style;
    std::vector<Paragraph> left, right;
    for (int i = 0; i < 30; ++i) {
        left.push_back({QStringLiteral("Atividade %1 com um texto que ocupa algumas linhas da coluna estreita").arg(i)});
        if (i % 3 == 0) right.push_back({QStringLiteral("Outra coluna %1 de texto mais longo, em mais linhas, que cruza quebras").arg(i)});
    }
    const LaidOutRow row = layOutRow({left, right}, {mm(25), mm(18)}, style);
    const double body = mm(60);
    ASSERT_GT(row.height, 3 * body);
    const std::vector<PageRows> pages = paginate({row}, body, style);
    ASSERT_GT(pages.size(), 3u);
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const std::vector<TextLine>& lines = row.cells[c].lines;
        std::vector<int> shown(lines.size(), 0);
        for (const PageRows& page : pages) {
            ASSERT_EQ(page.size(), 1u);
            const RowFragment& f = page.front();
            EXPECT_LE(f.height, body);
            const auto first = static_cast<std::size_t>(f.first[c]);
            const auto end = static_cast<std::size_t>(f.end[c]);
            for (std::size_t i = first; i < end; ++i) {
                ++shown[i];
                EXPECT_LE(lines[i].y + lines[i].height - lines[first].y + 2 * style.padding, body + 1e-6);
            }
            if (end < lines.size() && end > first) {
                const bool atParagraph = lines[end].paragraphTop == lines[end].y;
                const bool paragraphTooLong = lines[end].paragraphTop <= lines[first].y ||
                                              lines[end].paragraphTop - lines[first].y < (body - 2 * style.padding) / 2;
                EXPECT_TRUE(atParagraph || paragraphTooLong) << "cell " << c << " cut inside " << lines[end].text.toStdString();
            }
        }
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(shown[i], 1) << lines[i].text.toStdString();
    }
}

// Rule: the week layout puts each activity in the day and hour it starts; nothing is dropped:
// hours before 8:00 go to the 8:00 row, after 22:59 to the 22:00 row, and an activity that
// began before the period's first day to that day's 8:00.
TEST(PrintLayout, WeekSlotsPlaceEveryActivity) {
    const auto at = [](int day, int hour, int minute) {
        return fw::toDateTime(QDateTime(QDate(2024, 3, day), QTime(hour, minute)));
    };
    const double first = fw::toDateTime(QDate(2024, 3, 10));
    struct Case {
        const char* name;
        std::optional<double> start;
        double day;
        int row;
    };
    const Case cases[] = {
        {"09:45 on the third day", at(12, 9, 45), first + 2, 1},
        {"08:00 sharp", at(10, 8, 0), first, 0},
        {"22:59", at(11, 22, 59), first + 1, 14},
        {"07:59, before the first hour", at(11, 7, 59), first + 1, 0},
        {"midnight", at(11, 0, 0), first + 1, 0},
        {"23:10, after the last hour", at(11, 23, 10), first + 1, 14},
        {"begun two days before the period", at(8, 15, 0), first, 0},
        {"no start", std::nullopt, first, 0},
    };
    for (const Case& c : cases) {
        Activity a;
        a.start = c.start;
        const WeekSlot slot = weekSlot(a, first);
        EXPECT_EQ(slot.day, c.day) << c.name;
        EXPECT_EQ(slot.row, c.row) << c.name;
    }
}

}  // namespace
}  // namespace vor::printing
