// Tables on paper: text wrapped into cells, rows split into pages, pages painted. Lengths are
// dots of 1/1200 inch on every device, and fonts have a size in dots, so a page breaks at the
// same places on the screen's preview, in a PDF and on a printer; each wrapped line is drawn
// as a text of its own, unclipped, so no device cuts a text off.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <vector>

class QPainter;

namespace vor::printing {

inline constexpr double kDotsPerInch = 1200;
[[nodiscard]] constexpr double mm(double millimetres) { return millimetres * kDotsPerInch / 25.4; }

// A font of size points (1/72 inch) for paper: its size in dots, no hinting, so that its
// metrics are the same on every device.
[[nodiscard]] QFont paperFont(double points, bool bold = false);

// A paragraph of a cell: its text and colour; bold in the cell's bold font.
struct Paragraph {
    QString text;
    QColor color = Qt::black;
    bool bold = false;
};

// A wrapped line: its text, where its top lies in the cell, its height and baseline.
struct TextLine {
    QString text;
    double y = 0;
    double paragraphTop = 0;  // where the paragraph of this line begins
    double height = 0;
    double ascent = 0;
    QColor color = Qt::black;
    bool bold = false;
};

struct LaidOutCell {
    std::vector<TextLine> lines;
    QColor background;  // invalid: none
};

// A row: its cells in column order and its height (the tallest cell, padding included).
struct LaidOutRow {
    std::vector<LaidOutCell> cells;
    double height = 0;
};

// The fonts, paddings and the least height of the rows of one table.
struct CellStyle {
    QFont font = paperFont(7);
    QFont bold = paperFont(7, true);
    double padding = mm(0.8);
    double paragraphGap = mm(0.6);
    double minRowHeight = 0;
    // A row that goes on over pages shows its first cell again on each (the week's hour).
    bool repeatFirstColumn = false;
};

// Wraps each cell's paragraphs into its column's width (at word boundaries, inside a word
// that is wider than the column) and gives the row its height. Every character of every
// paragraph ends up in some line.
[[nodiscard]] LaidOutRow layOutRow(const std::vector<std::vector<Paragraph>>& cells, const std::vector<double>& widths,
                                   const CellStyle& style);

// The part of a row that a page shows. A whole row shows every line where the row puts it; a
// row taller than a page shows, in each cell, the lines from first to end (one past the last),
// moved up so that the first of them opens the cell.
struct RowFragment {
    int row = 0;
    double height = 0;        // the room it takes on the page
    std::vector<int> first;   // per cell; empty for a whole row
    std::vector<int> end;
};
using PageRows = std::vector<RowFragment>;

// Splits rows over pages whose body is bodyHeight high: whole rows while they fit, the next
// row on a new page; a row taller than a whole page goes on over pages from a fresh one, each
// cell cut between two of its lines (never through one), before a paragraph that began on the
// page when that leaves the page at least half full. No rows give one empty page.
[[nodiscard]] std::vector<PageRows> paginate(const std::vector<LaidOutRow>& rows, double bodyHeight,
                                             const CellStyle& style);

// Paints a header row and the fragments of one page at origin, with grid lines; returns the
// height painted. Lines of a fragment are drawn where they fall inside it.
double paintTable(QPainter& painter, QPointF origin, const std::vector<double>& widths, const LaidOutRow& header,
                  const std::vector<LaidOutRow>& rows, const PageRows& page, const CellStyle& style);

// Draws one line of text with its top at (x, top).
void drawLine(QPainter& painter, double x, double top, const TextLine& line, const CellStyle& style);

}  // namespace vor::printing
