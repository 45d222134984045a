/*
 * Draws small pictures pixel by pixel into an in-memory image and hands each back as a pixmap. The
 * drawing functions share one path: canvas gives a filled image, prepare switches smoothing off,
 * shapes are painted back to front, and the result is converted. Nothing is cached, so a caller
 * that needs a picture often should keep it. Button glyphs start fully transparent, while
 * situation images start on opaque olive, which oliveMasked can later clear.
 */
#include "Glyphs.h"

#include <QImage>
#include <QPainter>

namespace vor::glyphs {

namespace {

// The sixteen colours of the standard palette that the images are drawn in.
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);
const QColor kGray(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kRed(255, 0, 0);
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kTeal(0, 128, 128);
const QColor kMaroon(128, 0, 0);

QImage canvas(int width, int height, QRgb background) {
    // A new QImage holds undefined pixels, so the fill must come before any painting; its alpha
    // byte decides between a transparent and an opaque ground.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(background);
    return image;
}

// A painter for exact pixels: no anti-aliasing, one-pixel pens.
void prepare(QPainter& p) {
    // Smoothed edges would blend with the olive ground into shades that oliveMasked's exact
    // comparison misses, leaving a fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
}

void drawTick(QPainter& p, const QColor& colour, QPoint start, QPoint bottom, QPoint end) {
    p.setPen(QPen(colour, 1));
    // The second pass repeats both strokes one pixel lower, making the tick two pixels thick: a
    // corner at (6, 9) also covers (6, 10).
    for (int dy = 0; dy < 2; ++dy) {
        p.drawLine(start + QPoint(0, dy), bottom + QPoint(0, dy));
        p.drawLine(bottom + QPoint(0, dy), end + QPoint(0, dy));
    }
}

}  // namespace

QColor yellowLight() { return kYellow; }
// The lamp is the bright lime (0, 255, 0); the darker kGreen is used for the tick of
// concludedSheet.
QColor greenLight() { return kLime; }
QColor redLight() { return kRed; }

QPixmap clockFace() {
    QImage image = canvas(15, 16, 0x00000000);
    QPainter p(&image);
    prepare(p);
    p.setPen(kBlack);
    // A one-pixel outline adds a pixel to the given size, so 14 by 14 from (0, 1) fills columns 0
    // to 14 and rows 1 to 15, centred on (7, 8).
    p.setBrush(kWhite);
    p.drawEllipse(0, 1, 14, 14);
    // Marks at twelve, three, six and nine.
    p.drawPoint(7, 2);
    p.drawPoint(13, 8);
    p.drawPoint(7, 14);
    p.drawPoint(1, 8);
    // Hands at three o'clock and a red second hand.
    p.drawLine(7, 8, 7, 4);
    p.drawLine(7, 8, 11, 8);
    p.setPen(kRed);
    p.drawLine(7, 9, 5, 12);
    return QPixmap::fromImage(image);
}

QPixmap funnelStrip() {
    QImage image = canvas(36, 18, 0x00000000);
    QPainter p(&image);
    prepare(p);
    const auto funnel = [&p](int left, const QColor& outline, const QColor& fill) {
        const QPoint shape[] = {QPoint(left + 1, 2),  QPoint(left + 16, 2), QPoint(left + 10, 9),
                                QPoint(left + 10, 15), QPoint(left + 7, 16), QPoint(left + 7, 9)};
        p.setPen(outline);
        p.setBrush(fill);
        p.drawPolygon(shape, 6);
    };
    funnel(0, kBlack, kTeal);
    // The offset equals half the strip's width, so each funnel stays within its own 18-pixel cell.
    funnel(18, kGray, kSilver);
    return QPixmap::fromImage(image);
}

QPixmap calendarLeaf() {
    QImage image = canvas(16, 16, 0x00000000);
    QPainter p(&image);
    prepare(p);
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(1, 1, 11, 10);
    p.fillRect(2, 2, 10, 2, kMaroon);
    p.setPen(kGray);
    for (int y = 5; y <= 9; y += 2)
        for (int x = 3; x <= 10; x += 2) p.drawPoint(x, y);
    p.setPen(kBlack);
    p.setBrush(kBlack);
    const QPoint arrow[] = {QPoint(9, 12), QPoint(15, 12), QPoint(12, 15)};
    p.drawPolygon(arrow, 3);
    return QPixmap::fromImage(image);
}

QPixmap checkBox(bool ticked) {
    QImage image = canvas(16, 16, kOlive);
    QPainter p(&image);
    prepare(p);
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(2, 2, 11, 11);
    if (ticked) drawTick(p, kBlack, QPoint(4, 7), QPoint(6, 9), QPoint(11, 4));
    return QPixmap::fromImage(image);
}

QPixmap signalLamp(QColor light) {
    QImage image = canvas(16, 16, kOlive);
    QPainter p(&image);
    prepare(p);
    // The head, a pole and its foot.
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    p.drawRoundedRect(3, 0, 10, 12, 3, 3);
    p.fillRect(7, 12, 2, 3, kBlack);
    p.fillRect(5, 15, 6, 1, kBlack);
    // The lamp inside a grey rim, with a white glint.
    p.setPen(kGray);
    p.setBrush(light);
    p.drawEllipse(4, 2, 7, 7);
    p.setPen(kWhite);
    p.drawPoint(6, 4);
    return QPixmap::fromImage(image);
}

QPixmap concludedSheet() {
    QImage image = canvas(16, 16, kOlive);
    QPainter p(&image);
    prepare(p);
    p.setPen(kNavy);
    p.setBrush(kWhite);
    p.drawRect(1, 0, 10, 14);
    p.setPen(kBlack);
    // Rows 5 and 9 leave remainder 1 and run to column 9; rows 3, 7 and 11 stop at column 7,
    // giving a ragged right edge.
    for (int y = 3; y <= 11; y += 2) p.drawLine(3, y, y % 4 == 1 ? 9 : 7, y);
    drawTick(p, kGreen, QPoint(6, 9), QPoint(9, 12), QPoint(15, 5));
    return QPixmap::fromImage(image);
}

QPixmap oliveMasked(const QPixmap& image) {
    // The conversion guarantees 32-bit pixels, which the QRgb cast below relies on; the caller's
    // pixmap stays unchanged.
    QImage out = image.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == (kOlive & 0xFFFFFFu)) line[x] = 0x00000000;
    }
    return QPixmap::fromImage(out);
}

}  // namespace vor::glyphs
