// The date edit of the period fields: a line edit with a calendar button. It holds whatever the
// user types, a text that is no date included, until the screen checks it: the screens decide
// what to do with a bad date (refocus on leaving the field, clear it in the whole check), so
// the edit must neither reject nor repair the text on its own.
#pragma once

#include "Components.h"
#include "DateTime.h"
#include "Form.h"

#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

namespace vor::fw {

class TNCalendar;

class TDateEditPlus : public QWidget, public FocusEvents {
    Q_OBJECT
public:
    explicit TDateEditPlus(QWidget* parent = nullptr, const QString& name = {});

    // The text exactly as typed or set; empty when nothing is entered.
    [[nodiscard]] QString Text() const;
    // Sets the text as it is, valid date or not. Never fails.
    void setText(const QString& text);
    // The date the text holds; 0 when the text is empty or no valid date (never raises).
    [[nodiscard]] TDateTime Date() const;
    // Writes value as a short date (dd/MM/yyyy). With SaveTime false the time of day is
    // dropped; with SaveTime true a time other than midnight is written after the date.
    // A value of 0 (or one that is no date) clears the text.
    void setDate(TDateTime value);
    // Empties the text.
    void Clear();
    // Raises EConvertError, with a message naming the text, when the text is not a valid date
    // (with SaveTime true, a date optionally followed by a time) or a date outside 30/12/1899
    // to 31/12/9999, which the system cannot hold. An empty text passes: telling
    // the user that a date is required is the screen's business, with its own message.
    void CheckValidDate() const;

    // Text colour while the text is a valid date (clBlue on the period fields); otherwise the
    // ordinary window text colour.
    [[nodiscard]] TColor ValidDateColor() const noexcept { return m_validDateColor; }
    void setValidDateColor(TColor color);
    // Weekday names, Sunday first: the popup calendar's header and the hint of a valid date.
    [[nodiscard]] QStringList NomeSemana() const { return m_nomeSemana; }
    void setNomeSemana(const QStringList& names);
    [[nodiscard]] bool SaveTime() const noexcept { return m_saveTime; }
    void setSaveTime(bool save) { m_saveTime = save; }
    // Background colour of the edit (clInfoBk on the period fields).
    void setColor(TColor color);
    // The calendar button's glyph.
    void setGlyph(const QPixmap& glyph);

    // The inner parts, for layout and tests.
    [[nodiscard]] QLineEdit* lineEdit() const noexcept { return m_edit; }
    [[nodiscard]] QToolButton* button() const noexcept { return m_button; }
    // Opens the month calendar under the edit; picking a day writes it and closes it.
    void openCalendar();
    // The open popup's calendar, or nullptr when none is open.
    [[nodiscard]] TNCalendar* popupCalendar() const noexcept { return m_popupCalendar.data(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The text as a date-time when it is a valid one (the time kept only when SaveTime).
    [[nodiscard]] bool parse(TDateTime& value) const;
    void updateLook();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    // Guarded: the popup closes itself (deleted on close) and dies with the edit.
    QPointer<QWidget> m_popup;
    QPointer<TNCalendar> m_popupCalendar;
    TColor m_validDateColor = clBlue;
    TColor m_color = 0xFFFFFF;
    QStringList m_nomeSemana;
    bool m_saveTime = false;
};

}  // namespace vor::fw
