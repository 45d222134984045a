// The hour field's masked edit. The system's mask "!99:99;1; " keeps an empty position as a
// blank where it stands, and the screens read the hour digits by position (" 8:30" is not
// "8:30 "), so the text is always exactly five characters: two digits or blanks, the colon,
// two digits or blanks. Qt's inputMask drops and shifts blanks, hence this edit of our own.
#pragma once

#include "Components.h"
#include "Form.h"

#include <QLineEdit>

namespace vor::fw {

class TMaskEdit : public QLineEdit, public FocusEvents {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr, const QString& name = {});

    // The text as stored: always 5 characters, blanks kept where they stand ("  :  " when empty).
    [[nodiscard]] QString Text() const { return text(); }
    // Puts text into the mask position by position: a digit or a blank stays at its place, any
    // other character becomes a blank, a colon in the hour part ends it (the rest of the hour
    // stays blank), a text shorter than the mask is filled with blanks and a longer one is cut.
    // Never fails: whatever comes in, the stored text keeps the mask's form.
    void setText(const QString& text);
    // Empties every position: the text becomes the mask's blanks "  :  ", never "".
    void clear() { setText(QString()); }
    void Clear() { clear(); }
    // Background colour of the edit (clInfoBk on the hour fields).
    void setColor(TColor color);
    [[nodiscard]] TColor Color() const noexcept { return m_color; }

    // The mask's length and the position of its literal colon (0-based).
    static constexpr int kLength = 5;
    static constexpr int kColon = 2;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Writes ch (a digit or a blank) at the cursor, skipping the colon; false at the end.
    bool typeAt(QChar ch);
    // Blanks the selected positions (the colon stays) and puts the cursor at the selection start.
    void blankSelection();
    void insertDigits(const QString& text);
    void store(const QString& text, int cursor, bool byUser = true);

    TColor m_color = clInfoBk;
};

}  // namespace vor::fw
