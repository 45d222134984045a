/*
 * Turns table cells into positioned lines of text, shares the rows out over pages and paints one
 * page at a time. Text is measured and wrapped once, in layOutRow; paginate then works on the
 * stored heights and line tops alone, and paintTable draws from the same data. Fragments refer to
 * rows and lines by index, so paintTable needs the very rows that paginate was given, and one
 * style has to serve all three steps. Line tops count from the top of their cell, padding
 * included.
 */
#include "PrintLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cassert>
#include <cmath>

namespace vor::printing {

QFont paperFont(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // Points become whole dots, since a pixel size is an integer: 7 points give 7 * 1200 / 72 =
    // 116.67, rounded to 117. Sized this way the font ignores the device's own resolution, so the
    // painter's units must be dots of 1/1200 inch.
    font.setPixelSize(static_cast<int>(std::lround(points * kDotsPerInch / 72.0)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold(bold);
    // Unshaped, so without ligatures: with them a PDF's text layer holds "ﬁ" where the data
    // say "fi", and a search for the data's words would miss.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

namespace {

// Appends the wrapped lines of one paragraph below top; returns the bottom.
double wrap(const Paragraph& paragraph, const QFont& font, double width, double top, std::vector<TextLine>& out) {
    const QFontMetricsF metrics(font);
    if (paragraph.text.isEmpty()) return top;
    QTextLayout layout(paragraph.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    double y = top;
    const double paragraphTop = top;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what breaks the line, so it has to come before the line's start and
        // length are read. The floor of 1 covers a column narrower than its two paddings, whose
        // width would be zero or negative.
        line.setLineWidth(std::max(1.0, width));
        // The line's own text without the blanks it ends with: the break is the separator.
        QString text = paragraph.text.mid(line.textStart(), line.textLength());
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        // The top comes from adding up font heights, not from the layout, whose lines are never
        // given a position. All lines of a paragraph carry the same paragraphTop, which lets
        // splitRow recognise where a paragraph begins.
        out.push_back({text, y, paragraphTop, metrics.height(), metrics.ascent(), paragraph.color, paragraph.bold});
        y += metrics.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

LaidOutRow layOutRow(const std::vector<std::vector<Paragraph>>& cells, const std::vector<double>& widths,
                     const CellStyle& style) {
    assert(cells.size() == widths.size());
    LaidOutRow row;
    row.height = style.minRowHeight;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        LaidOutCell cell;
        double y = style.padding;
        bool first = true;
        for (const Paragraph& p : cells[c]) {
            // Skipped before the gap is added, so an empty paragraph takes up neither a line nor a
            // gap.
            if (p.text.isEmpty()) continue;
            if (!first) y += style.paragraphGap;
            first = false;
            y = wrap(p, p.bold ? style.bold : style.font, widths[c] - 2 * style.padding, y, cell.lines);
        }
        // Here y is the bottom of the last line. A cell without text still counts as two paddings,
        // so it gives the row that height even when minRowHeight is 0.
        row.height = std::max(row.height, y + style.padding);
        row.cells.push_back(std::move(cell));
    }
    return row;
}

namespace {

// The fragments of a row taller than a page, each at most bodyHeight high.
std::vector<RowFragment> splitRow(int r, const LaidOutRow& row, double bodyHeight, const CellStyle& style) {
    constexpr double eps = 1e-6;
    // Every fragment has its own top and bottom padding, so the lines get only what is left of the
    // body.
    const double budget = bodyHeight - 2 * style.padding;
    const std::size_t cells = row.cells.size();
    // The first line not yet placed, per cell. Cells advance independently, so a short one may be
    // finished pages before its neighbour.
    std::vector<int> next(cells, 0);
    std::vector<RowFragment> out;
    const auto remaining = [&] {
        for (std::size_t c = 0; c < cells; ++c)
            if (next[c] < static_cast<int>(row.cells[c].lines.size())) return true;
        return false;
    };
    while (remaining()) {
        // Both ranges start as next, so a cell that has run out of lines keeps an empty range and
        // paints only its box.
        RowFragment f{r, 0, next, next};
        double used = 0;
        for (std::size_t c = 0; c < cells; ++c) {
            const std::vector<TextLine>& lines = row.cells[c].lines;
            const int n = static_cast<int>(lines.size());
            const int start = next[c];
            if (start >= n) continue;
            const double base = lines[static_cast<std::size_t>(start)].y;
            int end = start;
            while (end < n && lines[static_cast<std::size_t>(end)].y + lines[static_cast<std::size_t>(end)].height - base <= budget + eps)
                ++end;
            if (end < n) {
                // Keep the paragraph of the line that does not fit whole on the next page, when
                // it began on this one and this page stays at least half full without it.
                int p = end;
                // Walks back from the line that does not fit to the first line of its paragraph,
                // the one whose top equals paragraphTop. It stops at start when the paragraph
                // began on an earlier page, and the cut then stays where it was.
                while (p > start && lines[static_cast<std::size_t>(p)].paragraphTop < lines[static_cast<std::size_t>(p)].y - eps &&
                       lines[static_cast<std::size_t>(p - 1)].paragraphTop == lines[static_cast<std::size_t>(p)].paragraphTop)
                    --p;
                // With a budget of 1000, a paragraph that begins 600 below base moves to the next
                // page whole; one that begins at 400 is cut between its lines.
                if (p > start && lines[static_cast<std::size_t>(p)].y - base >= budget / 2) end = p;
            }
            // Taking at least one line also guarantees that the loop ends, since each unfinished
            // cell moves forward on every pass.
            if (end == start) end = start + 1;  // a line taller than a page: it cannot be helped
            f.end[c] = end;
            const TextLine& last = lines[static_cast<std::size_t>(end - 1)];
            used = std::max(used, last.y + last.height - base);
            next[c] = end;
        }
        f.height = used + 2 * style.padding;
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

std::vector<PageRows> paginate(const std::vector<LaidOutRow>& rows, double bodyHeight, const CellStyle& style) {
    assert(bodyHeight > 0);
    // There is a page from the start, so pages.back() is valid throughout and an empty table still
    // has a page to paint.
    std::vector<PageRows> pages(1);
    double used = 0;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const LaidOutRow& row = rows[static_cast<std::size_t>(r)];
        // With a body of 1000 and rows of 400, 500 and 300, the first two use 900 and the third
        // opens a new page with used at 300. Empty line ranges mark a row as whole.
        if (used + row.height <= bodyHeight) {
            pages.back().push_back({r, row.height, {}, {}});
            used += row.height;
            continue;
        }
        if (row.height <= bodyHeight) {
            pages.push_back({{r, row.height, {}, {}}});
            used = row.height;
            continue;
        }
        // An empty current page is used as it is, so a table that opens with an oversized row does
        // not start with a blank page.
        if (!pages.back().empty()) pages.emplace_back();
        const std::vector<RowFragment> parts = splitRow(r, row, bodyHeight, style);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) pages.emplace_back();
            pages.back().push_back(parts[i]);
            // After the last part this is the height of that part alone, so the following rows
            // fill up the rest of its page.
            used = parts[i].height;
        }
    }
    return pages;
}

void drawLine(QPainter& painter, double x, double top, const TextLine& line, const CellStyle& style) {
    painter.setFont(line.bold ? style.bold : style.font);
    painter.setPen(line.color);
    // drawText places the baseline, hence the ascent added to the top.
    painter.drawText(QPointF(x, top + line.ascent), line.text);
}

namespace {

void paintFragment(QPainter& painter, QPointF origin, const std::vector<double>& widths, const LaidOutRow& row,
                   const RowFragment& f, const CellStyle& style) {
    double x = origin.x();
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const LaidOutCell& cell = row.cells[c];
        const QRectF box(x, origin.y(), widths[c], f.height);
        if (cell.background.isValid()) painter.fillRect(box, cell.background);
        // Set again for each cell because drawLine leaves the text's colour in the pen. drawRect
        // also fills with the painter's brush, so a caller that sets one would paint over the
        // background.
        painter.setPen(QPen(Qt::darkGray, mm(0.15)));
        painter.drawRect(box);
        const std::size_t n = cell.lines.size();
        const bool repeat = c == 0 && style.repeatFirstColumn;
        // A repeated first column ignores the fragment's range and shows its lines from 0, which
        // also leaves shift at 0.
        const std::size_t first = f.first.empty() || repeat ? 0 : static_cast<std::size_t>(f.first[c]);
        const std::size_t end = f.end.empty() || repeat ? n : static_cast<std::size_t>(f.end[c]);
        // Lines moved up so the first shown opens the cell; a whole row's stay where they are.
        const double shift = first < n && first > 0 ? cell.lines[first].y - style.padding : 0;
        // With padding 38 and a first line at y = 938, shift is 900: that line is drawn at 38 and
        // those after it keep their distances.
        for (std::size_t i = first; i < end && i < n; ++i)
            drawLine(painter, x + style.padding, origin.y() + cell.lines[i].y - shift, cell.lines[i], style);
        x += widths[c];
    }
}

}  // namespace

double paintTable(QPainter& painter, QPointF origin, const std::vector<double>& widths, const LaidOutRow& header,
                  const std::vector<LaidOutRow>& rows, const PageRows& page, const CellStyle& style) {
    // The header is painted on each page as a whole row, and its row index of 0 is not read. The
    // bodyHeight given to paginate must therefore already leave out header.height.
    paintFragment(painter, origin, widths, header, {0, header.height, {}, {}}, style);
    double y = origin.y() + header.height;
    for (const RowFragment& f : page) {
        paintFragment(painter, QPointF(origin.x(), y), widths, rows[static_cast<std::size_t>(f.row)], f, style);
        y += f.height;
    }
    return y - origin.y();
}

}  // namespace vor::printing
