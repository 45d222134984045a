// The hour fields' rewriting: characters 1, 2, 4 and 5 of the text, a blank read as zero where
// it stands (nothing shifts), joined again as hour, colon, minute.
#pragma once

#include <QString>

namespace vor::period {

struct NormalizedHour {
    QString hour;    // characters 1 and 2, blanks as zeros
    QString minute;  // characters 4 and 5, blanks as zeros
    [[nodiscard]] QString text() const { return hour + QLatin1Char(':') + minute; }
    // The hour followed by the minute ("0830"); empty only for a text without those places.
    [[nodiscard]] QString digits() const { return hour + minute; }
    // True when hour and minute read as numbers no greater than 23 and 59.
    [[nodiscard]] bool valid() const;
};

// Normalises text; a position beyond the end of the text yields nothing. Never fails.
[[nodiscard]] NormalizedHour normalizeHour(const QString& text);

}  // namespace vor::period
