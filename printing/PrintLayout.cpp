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
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        // The line's own text without the blanks it ends with: the break is the separator.
        QString text = paragraph.text.mid(line.textStart(), line.textLength());
        while (text.endsWith(QLatin1Char(' '))) text.chop(1);
        out.push_back({text, y, metrics.height(), metrics.ascent(), paragraph.color, paragraph.bold});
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
            if (p.text.isEmpty()) continue;
            if (!first) y += style.paragraphGap;
            first = false;
            y = wrap(p, p.bold ? style.bold : style.font, widths[c] - 2 * style.padding, y, cell.lines);
        }
        row.height = std::max(row.height, y + style.padding);
        row.cells.push_back(std::move(cell));
    }
    return row;
}

std::vector<PageRows> paginate(const std::vector<LaidOutRow>& rows, double bodyHeight) {
    assert(bodyHeight > 0);
    std::vector<PageRows> pages(1);
    double used = 0;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const LaidOutRow& row = rows[static_cast<std::size_t>(r)];
        if (used + row.height <= bodyHeight) {
            pages.back().push_back({r, 0, row.height});
            used += row.height;
            continue;
        }
        if (row.height <= bodyHeight) {
            pages.push_back({{r, 0, row.height}});
            used = row.height;
            continue;
        }
        // Taller than a page: from a fresh page on, cut it where no line of any cell crosses.
        if (!pages.back().empty()) pages.emplace_back();
        double from = 0;
        while (from < row.height) {
            double to = std::min(row.height, from + bodyHeight);
            for (bool moved = true; moved && to < row.height;) {
                moved = false;
                for (const LaidOutCell& cell : row.cells)
                    for (const TextLine& line : cell.lines)
                        if (line.y < to && line.y + line.height > to && line.y > from) {
                            to = line.y;
                            moved = true;
                        }
            }
            pages.back().push_back({r, from, to});
            used = to - from;
            from = to;
            if (from < row.height) pages.emplace_back();
        }
    }
    return pages;
}

void drawLine(QPainter& painter, double x, double top, const TextLine& line, const CellStyle& style) {
    painter.setFont(line.bold ? style.bold : style.font);
    painter.setPen(line.color);
    painter.drawText(QPointF(x, top + line.ascent), line.text);
}

namespace {

void paintFragment(QPainter& painter, QPointF origin, const std::vector<double>& widths, const LaidOutRow& row,
                   double from, double to, const CellStyle& style) {
    double x = origin.x();
    const double height = to - from;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
        const LaidOutCell& cell = row.cells[c];
        const QRectF box(x, origin.y(), widths[c], height);
        if (cell.background.isValid()) painter.fillRect(box, cell.background);
        painter.setPen(QPen(Qt::darkGray, mm(0.15)));
        painter.drawRect(box);
        for (const TextLine& line : cell.lines)
            if (line.y >= from && line.y < to) drawLine(painter, x + style.padding, origin.y() + line.y - from, line, style);
        x += widths[c];
    }
}

}  // namespace

double paintTable(QPainter& painter, QPointF origin, const std::vector<double>& widths, const LaidOutRow& header,
                  const std::vector<LaidOutRow>& rows, const PageRows& page, const CellStyle& style) {
    paintFragment(painter, origin, widths, header, 0, header.height, style);
    double y = origin.y() + header.height;
    for (const RowFragment& f : page) {
        paintFragment(painter, QPointF(origin.x(), y), widths, rows[static_cast<std::size_t>(f.row)], f.from, f.to, style);
        y += f.to - f.from;
    }
    return y - origin.y();
}

}  // namespace vor::printing
