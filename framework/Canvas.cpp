/*
 * Each drawing call does up to two independent things: it adds a line to the log if there is one,
 * and paints if there is a painter. Colours come from the public Brush and Font at the moment of
 * the call, so a handler sets them before it draws. Painter state changed here is restored before
 * returning.
 */
#include "Canvas.h"

#include <QImage>

namespace vor::fw {

QString colorName(TColor color) {
    // Padded to eight digits, so clBlue (0xFF0000) gives 0x00FF0000.
    return QStringLiteral("0x") + QString::number(color, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

namespace {
QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}
}  // namespace

void TCanvas::log(const QString& line) {
    if (m_log) m_log->append(line);
}

void TCanvas::FillRect(const QRect& rect) {
    // The line is written only for a log: every cell of a grid paints through here.
    if (m_log) log(QStringLiteral("FillRect %1 brush=%2").arg(rectText(rect), colorName(Brush.Color)));
    if (m_painter) m_painter->fillRect(rect, toQColor(Brush.Color));
}

void TCanvas::TextRect(const QRect& rect, int x, int y, const QString& text) {
    if (m_log)
        log(QStringLiteral("TextRect %1 at=%2,%3 font=%4 text=%5")
                .arg(rectText(rect)).arg(x).arg(y).arg(colorName(Font.Color), text));
    if (!m_painter) return;
    m_painter->save();
    // IntersectClip narrows the clip already in force instead of replacing it.
    m_painter->setClipRect(rect, Qt::IntersectClip);
    m_painter->setPen(toQColor(Font.Color));
    const QFontMetrics fm = m_painter->fontMetrics();
    // drawText places the baseline, not the top: with y 10 and an ascent of 12 it gets 22.
    m_painter->drawText(QPoint(x, y + fm.ascent()), text);
    m_painter->restore();
}

void TCanvas::Draw(const QRect& dest, const QPixmap& bitmap, const QRect& src, TColor transparent) {
    if (m_log)
        log(QStringLiteral("Draw dest=%1 src=%2 bitmap=%3x%4 transparent=%5 brush=%6")
                .arg(rectText(dest), rectText(src)).arg(bitmap.width()).arg(bitmap.height())
                .arg(colorName(transparent), colorName(Brush.Color)));
    if (!m_painter || bitmap.isNull()) return;
    const QRect part = src.intersected(bitmap.rect());
    if (part.isEmpty()) return;
    QImage image = bitmap.copy(part).toImage().convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked out of the comparison below, so pixels match by colour alone.
    const QRgb from = toQColor(transparent).rgb();
    const QRgb to = toQColor(Brush.Color).rgb();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == (from & 0xFFFFFFu)) line[x] = to;
    }
    // Shifts by what was cut off src: src starting at x -4 with dest at 100 draws from 104.
    const QPoint at = dest.topLeft() + (part.topLeft() - src.topLeft());
    m_painter->save();
    m_painter->setClipRect(dest, Qt::IntersectClip);
    m_painter->drawImage(at, image);
    m_painter->restore();
}

}  // namespace vor::fw
