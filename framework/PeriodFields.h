// The period that data screens ask for: a start date and hour and an end date and hour in four
// fields, and the checks they share. An hour field is read by position, a blank counting as a
// zero where it stands (" 8:30" is 08:30, "8 :30" is 80:30), and rewritten as hh:mm before it is
// checked. Every failure focuses (or clears) the field at fault and raises, showing the text of
// its key from the screen's message table, so every screen speaks with the same messages.
#pragma once

#include "DateTime.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace vor::fw {

class TDateEditPlus;
class TMaskEdit;
class TMessages;

// The message lines ("key|text") of the period checks, for a screen's message table.
[[nodiscard]] QStringList periodMessageLines();

// An hour text read by position: characters 1-2 the hour, 4-5 the minute, a blank as a zero.
struct HourText {
    QString hour;
    QString minute;
    // hh:mm, as the field is rewritten.
    [[nodiscard]] QString text() const { return hour + QLatin1Char(':') + minute; }
    // The hour and minute digits together ("0830"); empty only for a text shorter than the mask.
    [[nodiscard]] QString digits() const { return hour + minute; }
    // True when the hour is at most 23 and the minute at most 59.
    [[nodiscard]] bool valid() const;
    // Minutes since midnight; requires valid().
    [[nodiscard]] int minutes() const;
};
// Reads text as an hour; never fails.
[[nodiscard]] HourText readHour(const QString& text);

class TPeriodFields {
public:
    // The four fields and the table that holds periodMessageLines(); none is owned.
    TPeriodFields(TDateEditPlus* startDate, TMaskEdit* startHour, TDateEditPlus* endDate, TMaskEdit* endHour,
                  TMessages* messages);

    // Exit checks of the single fields. A date that is no date keeps its text and the focus
    // goes back to it (the date edit's own message); an hour is rewritten as hh:mm, then an
    // empty or impossible hour is reported on its field.
    void startDateExit() const;
    void endDateExit() const;
    void startHourExit() const;
    void endHourExit() const;

    // The whole period, in this order: dates that are no date are cleared (the date edit's own
    // message); empty dates, a start after the end; both hours rewritten, then each checked; on
    // one same day, an end hour before the start hour. Returns when everything passes.
    void check() const;

    // The start and end as date-times (date and hour); valid once check() has passed.
    [[nodiscard]] TDateTime startDateTime() const;
    [[nodiscard]] TDateTime endDateTime() const;

    // Gives field the focus and shows the text of key from the table as an error; raises.
    [[noreturn]] void reportOn(QWidget* field, const QString& key) const;

private:
    void checkDateKeepingText(TDateEditPlus* field) const;
    void checkHour(TMaskEdit* field, const HourText& hour, const char* emptyKey, const char* invalidKey) const;
    [[nodiscard]] static HourText rewrite(TMaskEdit* field);

    TDateEditPlus* m_startDate;
    TMaskEdit* m_startHour;
    TDateEditPlus* m_endDate;
    TMaskEdit* m_endHour;
    TMessages* m_messages;
};

}  // namespace vor::fw
