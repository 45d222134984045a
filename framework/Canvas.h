// The drawing surface a cell-painting handler gets: a brush and a font colour, rectangle
// fills, clipped text and the transparent bitmap copy the day list uses for its icons. It
// can log what it draws so tests can check a handler's painting without reading pixels.
#pragma once

#include "Components.h"

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QStringList>

namespace vor::fw {

struct TBrush {
    TColor Color = clWhite;
};
struct TFont {
    TColor Color = clWindowText;
};

class TCanvas {
public:
    // Draws with painter (not owned; may be nullptr for a canvas that only logs). log, when
    // given, receives one line per drawing call.
    explicit TCanvas(QPainter* painter, QStringList* log = nullptr) : m_painter(painter), m_log(log) {}

    // Fills rect with the brush colour.
    void FillRect(const QRect& rect);
    // Writes text with its top left at (x, y) in the font colour, cut off at rect's edges.
    void TextRect(const QRect& rect, int x, int y, const QString& text);
    // Copies the src part of bitmap to dest, one pixel for one (no scaling; the parts of src
    // outside the bitmap draw nothing), with every pixel of the transparent colour replaced by
    // the brush colour. An empty bitmap draws nothing.
    void Draw(const QRect& dest, const QPixmap& bitmap, const QRect& src, TColor transparent);
    // The same as Draw: the desktop canvas's name for the transparent copy.
    void BrushCopy(const QRect& dest, const QPixmap& bitmap, const QRect& src, TColor transparent) {
        Draw(dest, bitmap, src, transparent);
    }

    TBrush Brush;
    TFont Font;

private:
    void log(const QString& line);
    QPainter* m_painter = nullptr;
    QStringList* m_log = nullptr;
};

// A colour as a log writes it: a stored colour in hex (0x00BBGGRR or a system colour).
[[nodiscard]] QString colorName(TColor color);

}  // namespace vor::fw
