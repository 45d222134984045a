#include "WeekGrid.h"

#include "framework/Services.h"

#include <QHash>
#include <cassert>

namespace vor::week {

WeekBody::WeekBody(int columns, int rows)
    : m_columns(std::max(columns, 0)), m_rows(std::max(rows, 0)),
      m_cells(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows)) {}

const QString& WeekBody::cell(int c, int r) const {
    assert(c >= 1 && c <= m_columns && r >= 1 && r <= m_rows);
    return m_cells[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(m_rows) + static_cast<std::size_t>(r - 1)];
}

QString& WeekBody::cell(int c, int r) {
    return const_cast<QString&>(static_cast<const WeekBody&>(*this).cell(c, r));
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

void place(QString& cell, const WeekActivity& activity) {
    if (fw::EmptyString(cell))
        cell = firstActivityText(activity);
    else
        cell += furtherActivityText(activity);
}

}  // namespace

WeekBody fillWeekBody(const QStringList& headers, const QStringList& labels, const std::vector<WeekActivity>& activities) {
    WeekBody body(static_cast<int>(headers.size()), static_cast<int>(labels.size()));
    // Every header date and every label hour, with the columns and rows that carry it. They
    // are distinct in a built grid; keeping lists makes the result the scan's in any case.
    QHash<QString, QList<int>> columnsOfDate;
    columnsOfDate.reserve(headers.size());
    for (int c = 1; c <= body.columns(); ++c) columnsOfDate[headerDate(headers[c - 1])].append(c);
    QHash<int, QList<int>> rowsOfHour;
    for (int r = 1; r <= body.rows(); ++r) rowsOfHour[labelHour(labels[r - 1])].append(r);

    // Visiting the activities in record-set order appends them to each cell in that order,
    // which is the order the scan finds them in inside one cell.
    for (const WeekActivity& activity : activities) {
        const QString start = startText(activity);
        const auto rows = rowsOfHour.constFind(activityHour(start));
        if (rows == rowsOfHour.constEnd()) continue;
        const auto columns = columnsOfDate.constFind(start.left(10));
        if (columns == columnsOfDate.constEnd()) continue;
        for (int c : *columns)
            for (int r : *rows) place(body.cell(c, r), activity);
    }
    return body;
}

WeekBody fillWeekBodyByScan(const QStringList& headers, const QStringList& labels,
                            const std::vector<WeekActivity>& activities) {
    WeekBody body(static_cast<int>(headers.size()), static_cast<int>(labels.size()));
    for (int c = 1; c <= body.columns(); ++c) {
        for (int r = 1; r <= body.rows(); ++r) {
            for (const WeekActivity& activity : activities) {
                const QString start = startText(activity);
                if (activityHour(start) != labelHour(labels[r - 1])) continue;
                if (start.left(10) != headerDate(headers[c - 1])) continue;
                place(body.cell(c, r), activity);
            }
        }
    }
    return body;
}

}  // namespace vor::week
