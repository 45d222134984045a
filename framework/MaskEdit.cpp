/*
 * Keeps a line edit's text in the five-character hour form by overwriting positions and never
 * inserting or removing any. Keys, pasted text, committed input-method text and drops end in
 * typeAt or blankSelection, which change a copy of the text and hand it to store. A program's
 * setText builds the whole text first and takes the same last step, without marking an edit.
 * Whatever still reaches QLineEdit's own editing is held to the form by the validator.
 */
#include "MaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QValidator>

namespace vor::fw {

namespace {
QString blankMask() { return QStringLiteral("  :  "); }

bool isSlot(int pos) { return pos >= 0 && pos < TMaskEdit::kLength && pos != TMaskEdit::kColon; }

// Whatever path a change takes (undo, cut, a style's context menu), the text keeps its form.
class MaskValidator : public QValidator {
public:
    using QValidator::QValidator;
    // There is no Intermediate state: a change that would shorten the text is refused outright,
    // while blanks are Acceptable, so a half-filled field can still finish editing.
    State validate(QString& input, int&) const override {
        static const QRegularExpression form(QStringLiteral("^[0-9 ]{2}:[0-9 ]{2}$"));
        return form.match(input).hasMatch() ? Acceptable : Invalid;
    }
};
}  // namespace

TMaskEdit::TMaskEdit(QWidget* parent, const QString& name) : QLineEdit(parent) {
    setObjectName(name);
    setMaxLength(kLength);
    setValidator(new MaskValidator(this));
    // The mask must be in place before any editing, because the edit methods index positions
    // without checking the text's length.
    QLineEdit::setText(blankMask());
    setColor(m_color);
}

void TMaskEdit::setColor(TColor color) {
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, toQColor(color));
    setPalette(pal);
}

// "8:30" gives "8 :30", as the early colon jumps to the minutes, and "0830" gives "08:30", as the
// literal is stepped over without using up the 3.
void TMaskEdit::setText(const QString& text) {
    QString out = blankMask();
    int pos = 0;
    for (qsizetype i = 0; i < text.size() && pos < kLength; ++i) {
        const QChar ch = text[i];
        if (pos == kColon) {
            ++pos;  // the literal: a colon in the input is consumed with it
            if (ch == QLatin1Char(':')) continue;
        } else if (ch == QLatin1Char(':') && pos < kColon) {
            pos = kColon + 1;
            continue;
        }
        if (pos >= kLength) break;
        // isDigit also accepts digits of other scripts, which the validator's form would refuse;
        // hence the ASCII test.
        out[pos] = ch.isDigit() && ch.unicode() < 128 ? ch : QLatin1Char(' ');
        ++pos;
    }
    store(out, 0, false);
}

// The order matters: QLineEdit::setText clears the modified flag and moves the cursor to the end,
// so both are set after it.
void TMaskEdit::store(const QString& text, int cursor, bool byUser) {
    QLineEdit::setText(text);
    // As QLineEdit's own typing does: whoever must not disturb an edit under way asks this.
    if (byUser) setModified(true);
    setCursorPosition(cursor);
}

bool TMaskEdit::typeAt(QChar ch) {
    int pos = cursorPosition();
    if (pos == kColon) ++pos;
    if (!isSlot(pos)) return false;
    QString t = text();
    t[pos] = ch;
    int next = pos + 1;
    if (next == kColon) ++next;
    store(t, next);
    return true;
}

void TMaskEdit::blankSelection() {
    if (!hasSelectedText()) return;
    // The selection is read before store, whose setText drops it.
    const int start = selectionStart();
    const int end = start + static_cast<int>(selectedText().size());
    QString t = text();
    for (int i = start; i < end && i < kLength; ++i)
        if (isSlot(i)) t[i] = QLatin1Char(' ');
    store(t, start);
}

// Each typeAt leaves the cursor at the next free position, so "12:34" pasted into a blank field at
// cursor 1 gives " 1:23" and the 4 finds no place.
void TMaskEdit::insertDigits(const QString& text) {
    blankSelection();
    for (const QChar ch : text)
        if ((ch.isDigit() && ch.unicode() < 128) || ch == QLatin1Char(' '))
            if (!typeAt(ch)) break;
}

void TMaskEdit::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        insertDigits(QApplication::clipboard()->text());
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        // Copying comes first, since blanking removes the selection.
        copy();
        blankSelection();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) return;
    switch (event->key()) {
        case Qt::Key_Backspace: {
            if (hasSelectedText()) {
                blankSelection();
                return;
            }
            int pos = cursorPosition() - 1;
            // From just after the colon (cursor 3) this blanks the second hour digit, at position
            // 1.
            if (pos == kColon) --pos;
            if (pos < 0) return;
            QString t = text();
            t[pos] = QLatin1Char(' ');
            store(t, pos);
            return;
        }
        case Qt::Key_Delete: {
            if (hasSelectedText()) {
                blankSelection();
                return;
            }
            const int pos = cursorPosition();
            if (!isSlot(pos)) return;
            QString t = text();
            t[pos] = QLatin1Char(' ');
            store(t, pos);
            return;
        }
        default: break;
    }
    const QString typed = event->text();
    const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!modified && typed.size() == 1 && typed[0].isPrint()) {
        // Only digits and the blank have a place in the mask; any other character is refused.
        if (typed[0] == QLatin1Char(' ') || (typed[0].isDigit() && typed[0].unicode() < 128)) {
            // Blanking happens only for an accepted character, so a refused letter leaves the
            // selection as it was.
            blankSelection();
            typeAt(typed[0]);
        }
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);  // cursor movement, Tab, Enter, copy, select all
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is used; a composition still in progress never enters the field.
    if (!isReadOnly() && !event->commitString().isEmpty()) insertDigits(event->commitString());
    event->accept();
}

void TMaskEdit::dropEvent(QDropEvent* event) {
    if (!isReadOnly() && event->mimeData()->hasText()) insertDigits(event->mimeData()->text());
    event->acceptProposedAction();
}

}  // namespace vor::fw
