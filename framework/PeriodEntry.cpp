/*
 * Checks a period typed into two date fields and two hour fields and turns it into two date-times.
 * The exit methods look at one field each, while verify goes through all four in a fixed order. A
 * failed check leaves by exception, so each later step can count on the earlier ones. Hours pass
 * through normalize, which rewrites the field before anything is judged; start and end later read
 * that rewritten text.
 */
#include "PeriodEntry.h"

#include "Exceptions.h"
#include "Calendar.h"
#include "Services.h"

#include <cassert>
#include <cmath>

namespace vor::fw {

namespace {

// Character position (1-based) of text, a blank read as zero; nothing beyond the end.
QString pick(const QString& text, int position) {
    // A position past the end gives an empty string, so a short text yields fewer digits instead
    // of an index out of range.
    if (position > text.size()) return {};
    const QChar ch = text[position - 1];
    return ch == QLatin1Char(' ') ? QStringLiteral("0") : QString(ch);
}

struct Hour {
    QString hour, minute;
    [[nodiscard]] QString digits() const { return hour + minute; }
    // toInt reports failure for an empty part, so a text that stops before the minutes is invalid.
    [[nodiscard]] bool valid() const {
        bool hourOk = false, minuteOk = false;
        const int h = hour.toInt(&hourOk);
        const int m = minute.toInt(&minuteOk);
        return hourOk && minuteOk && h >= 0 && h <= 23 && m >= 0 && m <= 59;
    }
};

// Rewrites the field as hh:mm and returns what the checks read.
Hour normalize(TMaskEdit* field) {
    const QString text = field->Text();
    // Position 3 is the separator and is skipped. The text " 8:3 " gives "08" and "30", so the
    // field becomes 08:30.
    Hour hour{pick(text, 1) + pick(text, 2), pick(text, 4) + pick(text, 5)};
    field->setText(hour.hour + QLatin1Char(':') + hour.minute);
    return hour;
}

}  // namespace

PeriodEntry::PeriodEntry(TDateEditPlus* startDate, TMaskEdit* startHour, TDateEditPlus* endDate, TMaskEdit* endHour,
                         TMessages* messages)
    : m_startDate(startDate), m_startHour(startHour), m_endDate(endDate), m_endHour(endHour), m_messages(messages) {
    assert(startDate && startHour && endDate && endHour && messages);
}

void PeriodEntry::setDefault(TDateTime serverNow) {
    // The whole part of a TDateTime is the day and the fraction the time of day, so adding 30
    // below moves by whole days.
    const TDateTime day = std::trunc(serverNow);
    m_startDate->setDate(day);
    m_startHour->setText(QStringLiteral("08:00"));
    m_endDate->setDate(day + 30);
    m_endHour->setText(QStringLiteral("18:00"));
}

void PeriodEntry::reportOn(QWidget* field, const QString& key) {
    field->setFocus(Qt::OtherFocusReason);
    MensErro(m_messages->Msg(key), true);
    // Reached only if MensErro returns. The throw after it keeps the [[noreturn]] promise in
    // builds where assert is compiled out.
    assert(false && "MensErro with abort raises");
    throw EAbort();
}

void PeriodEntry::dateExit(TDateEditPlus& field) {
    try {
        field.CheckValidDate();
    } catch (...) {
        // The text stays for correction, whereas verify clears a bad date. The bare throw passes
        // the original exception on unchanged.
        field.setFocus(Qt::OtherFocusReason);
        throw;
    }
}

void PeriodEntry::checkHour(TMaskEdit* field, const QString& emptyKey, const QString& invalidKey, QString& digits) {
    const Hour hour = normalize(field);
    digits = hour.digits();
    // Emptiness is tested first because empty digits also fail valid() and would be reported under
    // the invalid key.
    if (EmptyString(digits)) reportOn(field, emptyKey);
    if (!hour.valid()) reportOn(field, invalidKey);
}

void PeriodEntry::startHourExit() {
    QString digits;
    checkHour(m_startHour, QStringLiteral("HR_INI_VAZIA"), QStringLiteral("HR_INI_INVALIDA"), digits);
}

void PeriodEntry::endHourExit() {
    QString digits;
    checkHour(m_endHour, QStringLiteral("HR_FIN_VAZIA"), QStringLiteral("HR_FIN_INVALIDA"), digits);
}

void PeriodEntry::verify() {
    for (TDateEditPlus* field : {m_startDate, m_endDate}) {
        try {
            field->CheckValidDate();
        } catch (...) {
            field->Clear();
            throw;
        }
    }
    // Both dates must be present before Date() is compared below; equal dates pass that
    // comparison.
    if (m_startDate->Text().isEmpty()) reportOn(m_startDate, QStringLiteral("DTINI_VAZIA"));
    if (m_endDate->Text().isEmpty()) reportOn(m_endDate, QStringLiteral("DTFIN_VAZIA"));
    if (m_startDate->Date() > m_endDate->Date()) reportOn(m_startDate, QStringLiteral("DataFinal_Menor"));

    // Both hours are rewritten before either is checked.
    const Hour start = normalize(m_startHour);
    const Hour end = normalize(m_endHour);
    if (EmptyString(start.digits())) reportOn(m_startHour, QStringLiteral("HR_INI_VAZIA"));
    if (!start.valid()) reportOn(m_startHour, QStringLiteral("HR_INI_INVALIDA"));
    if (EmptyString(end.digits())) reportOn(m_endHour, QStringLiteral("HR_FIN_VAZIA"));
    if (!end.valid()) reportOn(m_endHour, QStringLiteral("HR_FIN_INVALIDA"));
    // Read as numbers, hhmm digits sort like the times once both hours are valid: 08:30 is 830 and
    // 18:00 is 1800. Equal hours pass.
    if (m_endDate->Date() == m_startDate->Date() && start.digits().toInt() > end.digits().toInt())
        reportOn(m_endHour, QStringLiteral("HR_FIN_MENOR"));
}

TDateTime PeriodEntry::start() const {
    // The hour is taken from the field as it stands, without normalize, so it relies on the hh:mm
    // form that verify leaves there.
    return StrToDateTime(DateToStr(m_startDate->Date()) + QLatin1Char(' ') + Ajusta(m_startHour->Text(), 5));
}

TDateTime PeriodEntry::end() const {
    return StrToDateTime(DateToStr(m_endDate->Date()) + QLatin1Char(' ') + Ajusta(m_endHour->Text(), 5));
}

// The part before the bar is the key that verify and the hour exits hand to reportOn; a key
// renamed here must be renamed there too.
QStringList PeriodEntry::periodMessageLines() {
    return {
        QStringLiteral("DataFinal_Menor|Data final deve ser maior que a data inicial."),
        QStringLiteral("DTINI_VAZIA|Data inicial deve ser informada."),
        QStringLiteral("DTFIN_VAZIA|Data final deve ser informada."),
        QStringLiteral("HR_INI_INVALIDA|Hora inicial inválida"),
        QStringLiteral("HR_FIN_INVALIDA|Hora final inválida."),
        QStringLiteral("HR_INI_VAZIA|Informe a hora inicial."),
        QStringLiteral("HR_FIN_VAZIA|Informe a hora final."),
        QStringLiteral("HR_FIN_MENOR|Em um mesmo dia,a hora final não deve ser menor que a hora inicial."),
    };
}

}  // namespace vor::fw
