// Plain platform controls that carry behaviour the screens rely on: containers with enter and
// exit events, flat buttons, the message table.
#pragma once

#include "Event.h"
#include "Form.h"

#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QStringList>
#include <QToolButton>

namespace vor::fw {

// Colours as the system stores them: 0x00BBGGRR; top bit set: a system colour by index.
using TColor = quint32;
inline constexpr TColor clInfoBk = 0x80000018;
inline constexpr TColor clWindowText = 0x80000008;
inline constexpr TColor clGrayText = 0x80000011;
inline constexpr TColor clHighlight = 0x8000000D;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clOlive = 0x008080;
// The Qt colour of a stored colour (system colours through the application palette).
[[nodiscard]] QColor toQColor(TColor color);

// How a control sits in its parent (the desktop alignments).
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
// Places child as align says and keeps it there when the parent resizes. Controls aligned in
// the same parent are laid out in the order they were aligned, like the desktop forms.
void setAlign(QWidget* child, TAlign align);

// A panel: a container with enter and exit events and an optional caption.
class TPanel : public QFrame, public FocusEvents {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr, const QString& name = {});
    void setCaption(const QString& caption);
    [[nodiscard]] QString Caption() const;
    void setColor(TColor color);
    void setBold(bool bold, TColor fontColor = clWindowText);
    // Lowered inner bevel (a sunken frame) or none.
    void setBevelLowered(bool lowered);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_caption = nullptr;
};

// A flat button with a glyph and a hint. Its click runs OnClick inside the guard.
class TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr, const QString& name = {});
    void setHint(const QString& hint) { setToolTip(hint); }
    [[nodiscard]] QString Hint() const { return toolTip(); }
    // A glyph strip: one picture holding count images side by side (normal, disabled, ...).
    void setGlyph(const QPixmap& strip, int count = 1);
    // Clicks the button from code, as a user would (runs OnClick when enabled).
    void Click();
    Event<QObject*> OnClick;
};

// A message table: lines "key|text"; Msg gives the text of the first line with that key.
class TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject* owner = nullptr, const QString& name = {});
    void setMessages(const QStringList& lines);
    [[nodiscard]] const QStringList& Messages() const noexcept { return m_lines; }
    // The text for key; throws Exception naming the key when the table has no such line
    // (a missing line is a defect of the form description, not of the user's input).
    [[nodiscard]] QString Msg(const QString& key) const;

private:
    QStringList m_lines;
};

}  // namespace vor::fw
