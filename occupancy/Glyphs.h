// The screen's pictures, drawn at run time: the button glyphs and the 16-colour situation
// images. Every image of 16 by 16 is drawn without anti-aliasing in the sixteen colours of the
// standard palette on an olive background (red 128, green 128, blue 0), the colour that the
// day list's cell painting takes as transparent.
#pragma once

#include <QColor>
#include <QPixmap>

namespace vor::glyphs {

// The background of the situation images.
inline constexpr QRgb kOlive = 0xFF808000;

// 15 by 16 clock face (free hours button), transparent background.
[[nodiscard]] QPixmap clockFace();
// 36 by 18 strip of two funnels, normal then disabled (filter button), transparent background.
[[nodiscard]] QPixmap funnelStrip();
// 16 by 16 calendar leaf with a small down arrow (date edits' button), transparent background.
[[nodiscard]] QPixmap calendarLeaf();

// 16 by 16 on olive: a white box with a black frame, with a black tick when ticked.
[[nodiscard]] QPixmap checkBox(bool ticked);
// 16 by 16 on olive: a black signal head whose circular lamp is lit in light.
[[nodiscard]] QPixmap signalLamp(QColor light);
// 16 by 16 on olive: a white sheet with a dark-blue outline, black lines of writing and a
// green tick.
[[nodiscard]] QPixmap concludedSheet();

// The lamp colours of the pending, in-progress and halted situations.
[[nodiscard]] QColor yellowLight();
[[nodiscard]] QColor greenLight();
[[nodiscard]] QColor redLight();

// image with its olive pixels made transparent, for places that show it on a button.
[[nodiscard]] QPixmap oliveMasked(const QPixmap& image);

}  // namespace vor::glyphs
