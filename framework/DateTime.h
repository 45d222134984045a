// The system's date-time (an 8-byte real: days since 30 December 1899, time as fraction) and
// its text forms in the host's short date form, day, month, year: dd/MM/yyyy, 10 characters.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vor::fw {

using TDateTime = double;

[[nodiscard]] TDateTime toDateTime(const QDateTime& value);
[[nodiscard]] TDateTime toDateTime(const QDate& value);
// The Qt date-time of a value; an invalid QDateTime for a value the system cannot hold (not
// finite, before 30 December 1899 or after the year 9999).
[[nodiscard]] QDateTime toQDateTime(TDateTime value);
[[nodiscard]] QDate toQDate(TDateTime value);

// The date part (the time of day dropped, never rounded).
[[nodiscard]] TDateTime DateOf(TDateTime value);

// The host's short date format as a Qt pattern ("dd/MM/yyyy").
[[nodiscard]] QString ShortDateFormat();
// The date as a short date: 10 characters.
[[nodiscard]] QString DateToStr(TDateTime value);
// The date-time as text: short date, one blank and hh:mm:ss (19 characters); at exactly
// midnight the date alone (10 characters).
[[nodiscard]] QString DateTimeToStr(TDateTime value);
// Reads a short date, optionally followed by a blank and hh:mm or hh:mm:ss. Throws
// EConvertError naming the text when it is no valid date-time or one the system cannot hold
// (before 30/12/1899; the four-digit year ends at 31/12/9999).
[[nodiscard]] TDateTime StrToDateTime(const QString& text);
// Reads a short date; throws EConvertError when it is no valid date.
[[nodiscard]] TDateTime StrToDate(const QString& text);
// Splits a date into year, month and day.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
[[nodiscard]] TDateTime EncodeDate(int year, int month, int day);

}  // namespace vor::fw
