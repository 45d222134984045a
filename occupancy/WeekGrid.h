// The week grid's body: which activity goes into which cell, and the cell texts. Placement
// works on the text forms of the dates, as the grid shows them: an activity goes into the
// column whose header carries the date that its start's text begins with, and into the row
// whose hour label has the hour that its start's text carries in characters 12 and 13 (a start
// at exactly midnight, written as the date alone, counts as 8:00).
//
// Two builds give the same body cell for cell: fillWeekBody visits every activity once and
// costs time in the activities plus the cells; fillWeekBodyByScan visits every activity for
// every cell, converting its start to text at each visit, the way the grid was first built,
// and is kept as the reference that the fast build is checked and measured against.
#pragma once

#include "framework/DateTime.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace vor::week {

// Rows 1 to 15 stand for the hours 8 to 22.
inline constexpr int kFirstHour = 8;
inline constexpr int kHourRows = 15;

// One activity as the grid reads it from its record.
struct WeekActivity {
    fw::TDateTime start = 0;  // DTINPATIVTAR
    bool hasStart = false;    // false for a null start, whose text is empty
    QString client;           // NMFANTCLIE
    QString prospect;         // NMFANTPROS
    QString reference;        // DSREFETAREFA
    QString process;          // NMPROCESSO
    QString prospectCode;     // CDPROSPECT
};

// The body of the grid: columns 1..columns() by rows 1..rows(), all empty at first.
class WeekBody {
public:
    WeekBody(int columns, int rows);
    [[nodiscard]] int columns() const noexcept { return m_columns; }
    [[nodiscard]] int rows() const noexcept { return m_rows; }
    // The text of body cell (c, r), both from 1; asserts that the cell is in the body.
    [[nodiscard]] const QString& cell(int c, int r) const;
    [[nodiscard]] QString& cell(int c, int r);
    friend bool operator==(const WeekBody&, const WeekBody&) = default;

private:
    int m_columns = 0;
    int m_rows = 0;
    std::vector<QString> m_cells;  // column-major: the cells of column 1 first
};

// The header of a day column: the first three letters of NomeDia, a blank and the short date
// (14 characters, the date in characters 5 to 14).
[[nodiscard]] QString headerText(fw::TDateTime day);
// The hour label of row r (1..15): the hour 7 + r without a leading zero and ":00".
[[nodiscard]] QString hourLabel(int row);
// The start as the grid reads it: the date-time text (the date alone at midnight), or the
// empty text for a null start.
[[nodiscard]] QString startText(const WeekActivity& activity);
// The hour an activity's start text stands for: 8 for a text of 18 characters or fewer,
// otherwise the number in characters 12 and 13 (-1 when they are no number).
[[nodiscard]] int activityHour(const QString& start);
// The hour written in an hour label (the number before the colon; -1 when none).
[[nodiscard]] int labelHour(const QString& label);
// The texts of the first activity of a cell and of each further one, appended to it.
[[nodiscard]] QString firstActivityText(const WeekActivity& activity);
[[nodiscard]] QString furtherActivityText(const WeekActivity& activity);

// Fills a body of headers.size() columns by labels.size() rows. headers are the texts of row 0
// for columns 1.., labels those of column 0 for rows 1..; activities in record-set order.
// Never fails; an activity that matches no header or label is shown nowhere.
[[nodiscard]] WeekBody fillWeekBody(const QStringList& headers, const QStringList& labels,
                                    const std::vector<WeekActivity>& activities);
// The same body by the cell-by-cell scan over all activities (the reference).
[[nodiscard]] WeekBody fillWeekBodyByScan(const QStringList& headers, const QStringList& labels,
                                          const std::vector<WeekActivity>& activities);

}  // namespace vor::week
