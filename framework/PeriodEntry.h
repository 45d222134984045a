// The period entry of the screens that take a period: a start date and hour and an end date and
// hour in four fields, the checks made when a field is left and the whole check made before the
// period is used, with the texts of the screen's message table under the keys of
// periodMessageLines(). Each hour field is rewritten as hh:mm before it is checked (characters
// 1, 2, 4 and 5 of its text, a blank read as zero where it stands) and stays rewritten when a
// check fails.
#pragma once

#include "Calendar.h"
#include "Components.h"
#include "DateEditPlus.h"
#include "DateTime.h"
#include "MaskEdit.h"

#include <QStringList>

namespace vor::fw {

class PeriodEntry {
public:
    // The four fields and the message table that holds the period's messages; none owned, all
    // must outlive the entry.
    PeriodEntry(TDateEditPlus* startDate, TMaskEdit* startHour, TDateEditPlus* endDate, TMaskEdit* endHour,
                TMessages* messages);

    // The default period of a server time: its day (truncated) at 08:00 to that day plus 30 at
    // 18:00.
    void setDefault(TDateTime serverNow);

    // Exit of a date field: a text that is no valid date puts the focus back on the field and
    // raises the date edit's own error.
    void dateExit(TDateEditPlus& field);
    // Exit of an hour field: rewrites it, then raises (through MensErro, focus on the field)
    // "HR_INI_VAZIA"/"HR_FIN_VAZIA" or "HR_INI_INVALIDA"/"HR_FIN_INVALIDA".
    void startHourExit();
    void endHourExit();
    // The whole check: dates valid (a bad one is cleared and its error raised), present, in
    // order; both hours rewritten, then each checked; on one day the end hour not before the
    // start hour. Returns when all pass; otherwise reports on the field at fault and raises.
    void verify();

    // The period's bounds: each date with its hour. Throws EConvertError when a date or an
    // hour does not make a date-time (call verify() first).
    [[nodiscard]] TDateTime start() const;
    [[nodiscard]] TDateTime end() const;

    // The message-table lines the checks read: key, a vertical bar and the text.
    [[nodiscard]] static QStringList periodMessageLines();

private:
    [[noreturn]] void reportOn(QWidget* field, const QString& key);
    void checkHour(TMaskEdit* field, const QString& emptyKey, const QString& invalidKey, QString& digits);

    TDateEditPlus* m_startDate;
    TMaskEdit* m_startHour;
    TDateEditPlus* m_endDate;
    TMaskEdit* m_endHour;
    TMessages* m_messages;
};

}  // namespace vor::fw
