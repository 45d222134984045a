/*
 * Checks the period held in two date fields and two hour fields and computes its bounds. readHour
 * only interprets a text, rewrite also puts the result back into the field, and checkHour judges
 * the value that rewrite returned without reading the field again. Failures leave by exception, so
 * check returning means that every step passed. The two date-time methods read the fields afresh
 * and need valid hours, so check comes before them.
 */
#include "PeriodFields.h"

#include "Calendar.h"
#include "Components.h"
#include "DateEditPlus.h"
#include "MaskEdit.h"
#include "Services.h"

#include <cassert>

namespace vor::fw {

QStringList periodMessageLines() {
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

HourText readHour(const QString& text) {
    // Position by position: nothing shifts, so a blank in the first place is a leading zero and
    // a blank in the second a trailing one.
    const auto at = [&](int index) -> QString {
        // An index past the end adds nothing, so "12" gives the hour "12" and an empty minute.
        if (index >= text.size()) return {};
        return text[index] == QLatin1Char(' ') ? QStringLiteral("0") : QString(text[index]);
    };
    // Index 2, the separator, is skipped whatever it holds: "12:3 " becomes "12" and "30".
    return {at(0) + at(1), at(3) + at(4)};
}

bool HourText::valid() const {
    bool okHour = false, okMinute = false;
    const int h = hour.toInt(&okHour);
    const int m = minute.toInt(&okMinute);
    // The size test rejects a cut-off text that toInt would accept: "12:3" has the minute "3", a
    // number in range but only one character long.
    return okHour && okMinute && hour.size() == 2 && minute.size() == 2 && h >= 0 && h < 24 && m >= 0 && m < 60;
}

int HourText::minutes() const {
    // 08:30 gives 8 * 60 + 30 = 510. The assert vanishes in release builds, where toInt turns an
    // unreadable part into 0.
    assert(valid());
    return hour.toInt() * 60 + minute.toInt();
}

TPeriodFields::TPeriodFields(TDateEditPlus* startDate, TMaskEdit* startHour, TDateEditPlus* endDate,
                             TMaskEdit* endHour, TMessages* messages)
    : m_startDate(startDate), m_startHour(startHour), m_endDate(endDate), m_endHour(endHour), m_messages(messages) {
    assert(startDate && startHour && endDate && endHour && messages);
}

void TPeriodFields::reportOn(QWidget* field, const QString& key) const {
    field->setFocus(Qt::OtherFocusReason);
    MensErro(m_messages->Msg(key), true);
    assert(false && "MensErro with abort raises");
    // Keeps the [[noreturn]] promise should MensErro return in a build without assert.
    throw EAbort();
}

void TPeriodFields::checkDateKeepingText(TDateEditPlus* field) const {
    try {
        field->CheckValidDate();
    } catch (...) {
        field->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

HourText TPeriodFields::rewrite(TMaskEdit* field) {
    const HourText hour = readHour(field->Text());
    field->setText(hour.text());
    return hour;
}

void TPeriodFields::checkHour(TMaskEdit* field, const HourText& hour, const char* emptyKey,
                              const char* invalidKey) const {
    // Empty digits fail valid() as well, so this test must come first for the empty message to be
    // shown.
    if (EmptyString(hour.digits())) reportOn(field, QLatin1String(emptyKey));
    if (!hour.valid()) reportOn(field, QLatin1String(invalidKey));
}

void TPeriodFields::startDateExit() const { checkDateKeepingText(m_startDate); }
void TPeriodFields::endDateExit() const { checkDateKeepingText(m_endDate); }
void TPeriodFields::startHourExit() const {
    // The argument rewrite(...) is evaluated before checkHour starts, so the field already shows
    // hh:mm when an error is raised.
    checkHour(m_startHour, rewrite(m_startHour), "HR_INI_VAZIA", "HR_INI_INVALIDA");
}
void TPeriodFields::endHourExit() const { checkHour(m_endHour, rewrite(m_endHour), "HR_FIN_VAZIA", "HR_FIN_INVALIDA"); }

void TPeriodFields::check() const {
    for (TDateEditPlus* field : {m_startDate, m_endDate}) {
        try {
            field->CheckValidDate();
        } catch (...) {
            // Here a bad date is cleared, while the exit check keeps its text and moves the focus
            // back.
            field->Clear();
            throw;
        }
    }
    if (m_startDate->Text().isEmpty()) reportOn(m_startDate, QStringLiteral("DTINI_VAZIA"));
    if (m_endDate->Text().isEmpty()) reportOn(m_endDate, QStringLiteral("DTFIN_VAZIA"));
    if (m_startDate->Date() > m_endDate->Date()) reportOn(m_startDate, QStringLiteral("DataFinal_Menor"));
    // Both hours are rewritten before either is judged.
    const HourText start = rewrite(m_startHour);
    // Rewriting the end hour before judging the start hour means an error in the start hour still
    // leaves both fields as hh:mm.
    const HourText end = rewrite(m_endHour);
    checkHour(m_startHour, start, "HR_INI_VAZIA", "HR_INI_INVALIDA");
    checkHour(m_endHour, end, "HR_FIN_VAZIA", "HR_FIN_INVALIDA");
    // The digits compare as hhmm numbers, which order like times because both hours are valid
    // here: 0830 against 0815 is 830 > 815 and is reported.
    if (m_startDate->Date() == m_endDate->Date() && start.digits().toInt() > end.digits().toInt())
        reportOn(m_endHour, QStringLiteral("HR_FIN_MENOR"));
}

TDateTime TPeriodFields::startDateTime() const {
    // A day counts as 1 and has 1440 minutes, so 18:00 adds 1080 / 1440.0 = 0.75. The divisor must
    // stay floating point, since integer division would give 0 for every hour.
    return m_startDate->Date() + readHour(m_startHour->Text()).minutes() / 1440.0;
}

TDateTime TPeriodFields::endDateTime() const {
    return m_endDate->Date() + readHour(m_endHour->Text()).minutes() / 1440.0;
}

}  // namespace vor::fw
