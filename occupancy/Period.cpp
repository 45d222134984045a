#include "Period.h"

namespace vor::period {

namespace {
QString pick(const QString& text, int position) {
    if (position > text.size()) return {};
    const QChar ch = text[position - 1];
    return ch == QLatin1Char(' ') ? QStringLiteral("0") : QString(ch);
}
}  // namespace

NormalizedHour normalizeHour(const QString& text) {
    return {pick(text, 1) + pick(text, 2), pick(text, 4) + pick(text, 5)};
}

bool NormalizedHour::valid() const {
    bool hourOk = false, minuteOk = false;
    const int h = hour.toInt(&hourOk);
    const int m = minute.toInt(&minuteOk);
    // The edit mask lets only digits and blanks in, so a failed conversion means a text that
    // did not come through the mask; it is no valid hour either.
    return hourOk && minuteOk && h >= 0 && h <= 23 && m >= 0 && m <= 59;
}

}  // namespace vor::period
