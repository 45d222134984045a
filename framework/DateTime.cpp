#include "DateTime.h"

#include "Exceptions.h"
#include "wire/DateTime.h"

#include <QRegularExpression>
#include <cmath>

namespace vor::fw {

TDateTime toDateTime(const QDate& value) {
    return static_cast<double>(wire::daysFromCivil(value.year(), value.month(), value.day()));
}

TDateTime toDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return wire::toOleDate({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()});
}

QDateTime toQDateTime(TDateTime value) {
    if (!wire::isSupportedOleDate(value)) return {};
    const wire::CivilDateTime c = wire::fromOleDate(value);
    return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, c.millisecond));
}

QDate toQDate(TDateTime value) { return toQDateTime(value).date(); }

TDateTime DateOf(TDateTime value) {
    // A value a hair below midnight reads as the next day's midnight once rounded to the
    // millisecond; take the day from the rounded form so date and time never disagree.
    const QDateTime dt = toQDateTime(value);
    return dt.isValid() ? toDateTime(dt.date()) : std::floor(value);
}

QString ShortDateFormat() { return QStringLiteral("dd/MM/yyyy"); }

QString DateToStr(TDateTime value) { return toQDate(value).toString(ShortDateFormat()); }

QString DateTimeToStr(TDateTime value) {
    const QDateTime dt = toQDateTime(value);
    if (!dt.isValid()) return {};
    const QString date = dt.date().toString(ShortDateFormat());
    const QTime t = dt.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return date;
    return date + QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm:ss"));
}

namespace {
[[noreturn]] void notADate(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' não é uma data válida").arg(text).toStdString());
}
// A real calendar day that the system cannot hold: "not a date" would mislead the user, who
// needs to know which days are accepted.
[[noreturn]] void outOfRange(const QString& text) {
    throw EConvertError(
        QStringLiteral("'%1' está fora das datas aceitas: de 30/12/1899 a 31/12/9999.").arg(text).toStdString());
}
}  // namespace

TDateTime StrToDateTime(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = form.match(text);
    if (!m.hasMatch()) notADate(text);
    const int day = m.captured(1).toInt(), month = m.captured(2).toInt(), year = m.captured(3).toInt();
    // A day before the epoch exists in the calendar, but the system cannot hold it: every
    // conversion and every call would fail later, far from the field that holds it.
    if (!wire::isValidDate(year, month, day)) notADate(text);
    if (wire::daysFromCivil(year, month, day) < 0) outOfRange(text);
    int hour = 0, minute = 0, second = 0;
    if (m.hasCaptured(4)) {
        hour = m.captured(4).toInt();
        minute = m.captured(5).toInt();
        second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
        if (hour > 23 || minute > 59 || second > 59) notADate(text);
    }
    return wire::toOleDate({year, month, day, hour, minute, second, 0});
}

TDateTime StrToDate(const QString& text) {
    const TDateTime value = StrToDateTime(text);
    if (value != std::floor(value)) notADate(text);
    return value;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    const QDate d = toQDate(value);
    year = d.year();
    month = d.month();
    day = d.day();
}

TDateTime EncodeDate(int year, int month, int day) {
    if (!wire::isValidDate(year, month, day))
        throw EConvertError(QStringLiteral("Data inválida: %1/%2/%3").arg(day).arg(month).arg(year).toStdString());
    return static_cast<double>(wire::daysFromCivil(year, month, day));
}

}  // namespace vor::fw
