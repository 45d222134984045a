/*
 * Paints a two-image magnifier strip in code and installs it when the button is constructed, so no
 * image file has to be loaded.
 */
#include "SearchButton.h"

#include "DataSet.h"
#include "RadioButton.h"

#include <QPainter>

namespace vor::fw {

QPixmap TBtnPesquisa::defaultGlyph() {
    QPixmap strip(32, 16);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[2] = {QColor(0x20, 0x40, 0x90), QColor(0x90, 0x90, 0x90)};
    // Image i starts at x = i * 16: the blue one fills columns 0 to 15, the grey one 16 to 31.
    for (int i = 0; i < 2; ++i) {
        const int x = i * 16;
        p.setPen(QPen(colours[i], 2));
        p.setBrush(i == 0 ? QColor(0xE0, 0xF0, 0xFF) : QColor(0xF0, 0xF0, 0xF0));
        p.drawEllipse(QRectF(x + 2, 2, 8, 8));
        p.setPen(QPen(colours[i], 3, Qt::SolidLine, Qt::RoundCap));
        // The ring is centred on (6, 6) with radius 4, so its lower right edge lies near 8.8 and a
        // handle from 9.5 meets the stroke.
        p.drawLine(QPointF(x + 9.5, 9.5), QPointF(x + 14, 14));
    }
    return strip;
}

TBtnPesquisa::TBtnPesquisa(QWidget* parent, const QString& name) : TButtonFlat(parent, name) {
    setFixedSize(21, 21);
    setHint(QStringLiteral("Pesquisar"));
    setGlyph(defaultGlyph(), 2);
}

}  // namespace vor::fw
