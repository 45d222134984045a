#include "WeekGrid.h"

#include "framework/Exceptions.h"
#include "framework/Services.h"
#include "wire/DateTime.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>

namespace vor::week {

WeekFrame::WeekFrame(fw::TDateTime first, fw::TDateTime last)
    : m_first(first), m_columns(last < first ? 0 : static_cast<int>(std::trunc(last - first)) + 1) {}

QString WeekFrame::header(int c) const { return headerText(day(c)); }

QString WeekFrame::label(int r) const { return hourLabel(r); }

WeekBody::WeekBody(int columns, int rows) : m_columns(std::max(columns, 0)), m_rows(std::max(rows, 0)) {}

qint64 WeekBody::key(int c, int r) const {
    assert(c >= 1 && c <= m_columns && r >= 1 && r <= m_rows);
    return (static_cast<qint64>(c) << 32) | static_cast<quint32>(r);
}

QString WeekBody::cell(int c, int r) const { return m_cells.value(key(c, r)); }

void WeekBody::setCell(int c, int r, const QString& text) {
    const auto it = m_cells.find(key(c, r));
    if (it == m_cells.end()) {
        if (text.isEmpty()) return;
        m_cells.insert(key(c, r), text);
        m_filled.emplace_back(c, r);
    } else if (text.isEmpty()) {
        m_cells.erase(it);
        std::erase(m_filled, std::pair{c, r});
    } else {
        *it = text;
    }
}

void WeekBody::place(int c, int r, const WeekActivity& activity) {
    const auto it = m_cells.find(key(c, r));
    if (it == m_cells.end() || fw::EmptyString(*it))
        setCell(c, r, firstActivityText(activity));
    else
        *it += furtherActivityText(activity);
}

QString headerText(fw::TDateTime day) { return fw::NomeDia(day).left(3) + QLatin1Char(' ') + fw::DateToStr(day); }

QString hourLabel(int row) { return QString::number(kFirstHour - 1 + row) + QStringLiteral(":00"); }

QString startText(const WeekActivity& activity) {
    return activity.hasStart ? fw::DateTimeToStr(activity.start) : QString();
}

int activityHour(const QString& start) {
    if (start.size() <= 18) return kFirstHour;
    bool ok = false;
    const int hour = start.mid(11, 2).toInt(&ok);
    return ok ? hour : -1;
}

int labelHour(const QString& label) {
    bool ok = false;
    const int hour = label.section(QLatin1Char(':'), 0, 0).toInt(&ok);
    return ok ? hour : -1;
}

QString firstActivityText(const WeekActivity& a) {
    const QString sep = QStringLiteral(" - ");
    return a.client + sep + a.prospect + sep + a.reference + sep + a.process;
}

QString furtherActivityText(const WeekActivity& a) {
    const QString sep = QStringLiteral(" - ");
    return QStringLiteral(" // ") + a.prospectCode + sep + a.reference + sep + a.process;
}

namespace {

// The date part of a header, compared with the first ten characters of a start's text.
QString headerDate(const QString& header) { return header.mid(4, 10); }

// The day a date text names: read by position in the short date's own layout (dd/MM/yyyy),
// by the general reader otherwise; nullopt when it names none.
std::optional<fw::TDateTime> dayOfDate(const QString& date) {
    const auto digits = [&date](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const QChar ch = date[i];
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return -1;
            value = value * 10 + (ch.unicode() - '0');
        }
        return value;
    };
    if (date.size() == 10 && date[2] == QLatin1Char('/') && date[5] == QLatin1Char('/')) {
        const int day = digits(0, 2), month = digits(3, 2), year = digits(6, 4);
        if (wire::isValidDate(year, month, day)) return static_cast<fw::TDateTime>(wire::daysFromCivil(year, month, day));
    }
    try {
        return fw::StrToDate(date);
    } catch (const fw::EConvertError&) {
        return std::nullopt;  // no header is anything but a short date
    }
}

// The column whose header carries date (the first ten characters of a start's text), or 0.
// Header dates are distinct short dates, so the date read back names the only candidate; the
// texts are still compared, as the scan compares them.
int columnOfDate(const WeekFrame& frame, const QString& date, QHash<int, QString>& headers) {
    if (date.isEmpty()) return 0;
    const std::optional<fw::TDateTime> day = dayOfDate(date);
    if (!day) return 0;
    const double column = *day - frame.day(1) + 1;
    if (column < 1 || column > frame.columns()) return 0;
    const int c = static_cast<int>(column);
    auto header = headers.find(c);
    if (header == headers.end()) header = headers.insert(c, frame.header(c));
    return QStringView(*header).mid(4, 10) == date ? c : 0;
}

}  // namespace

WeekBody fillWeekBody(const WeekFrame& frame, const std::vector<WeekActivity>& activities) {
    WeekBody body(frame.columns(), frame.rows());
    QHash<int, QList<int>> rowsOfHour;
    for (int r = 1; r <= body.rows(); ++r) rowsOfHour[labelHour(frame.label(r))].append(r);
    QHash<int, QString> headers;  // the headers of the columns met so far

    // Visiting the activities in record-set order appends them to each cell in that order,
    // which is the order the scan finds them in inside one cell.
    for (const WeekActivity& activity : activities) {
        const QString start = startText(activity);
        const auto rows = rowsOfHour.constFind(activityHour(start));
        if (rows == rowsOfHour.constEnd()) continue;
        const int c = columnOfDate(frame, start.left(10), headers);
        if (c == 0) continue;
        for (int r : *rows) body.place(c, r, activity);
    }
    return body;
}

WeekBody fillWeekBodyByScan(const WeekFrame& frame, const std::vector<WeekActivity>& activities, StartTexts texts,
                            int firstColumn, int lastColumn) {
    WeekBody body(frame.columns(), frame.rows());
    if (lastColumn < 0 || lastColumn > body.columns()) lastColumn = body.columns();
    if (texts == StartTexts::AtEachVisit) {
        for (int c = std::max(firstColumn, 1); c <= lastColumn; ++c) {
            const QString header = frame.header(c);  // what the header cell holds
            for (int r = 1; r <= body.rows(); ++r) {
                const QString label = frame.label(r);
                for (const WeekActivity& activity : activities) {
                    const QString start = startText(activity);
                    if (activityHour(start) != labelHour(label)) continue;
                    if (start.left(10) != headerDate(header)) continue;
                    body.place(c, r, activity);
                }
            }
        }
        return body;
    }
    // The same visits and comparisons, with what does not change between visits (a record's
    // start text and hour, a column's date, a row's hour) worked out once.
    std::vector<QString> starts;
    std::vector<int> hours;
    for (const WeekActivity& activity : activities) {
        starts.push_back(startText(activity));
        hours.push_back(activityHour(starts.back()));
    }
    for (int c = std::max(firstColumn, 1); c <= lastColumn; ++c) {
        const QString header = frame.header(c);
        const QStringView date = QStringView(header).mid(4, 10);
        for (int r = 1; r <= body.rows(); ++r) {
            const int rowHour = labelHour(frame.label(r));
            for (std::size_t i = 0; i < activities.size(); ++i) {
                if (hours[i] != rowHour) continue;
                if (QStringView(starts[i]).left(10) != date) continue;
                body.place(c, r, activities[i]);
            }
        }
    }
    return body;
}

}  // namespace vor::week
