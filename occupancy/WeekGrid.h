// The week grid's body: which activity goes into which cell, and the cell texts. Placement
// works on the text forms of the dates, as the grid shows them: an activity goes into the
// column whose header carries the date that its start's text begins with, and into the row
// whose hour label has the hour that its start's text carries in characters 12 and 13 (a start
// at exactly midnight, written as the date alone, counts as 8:00).
//
// Two builds give the same body cell for cell: fillWeekBody visits every activity once and
// costs time and room in the activities alone, whatever the period's length; fillWeekBodyByScan
// visits every activity for every cell, converting its start to text at each visit, the way
// the grid was first built, and is kept as the reference that the fast build is checked and
// measured against.
#pragma once

#include "framework/DateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <utility>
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

// The frame of the grid for a period: a day column for each day from the first to the last, in
// date order, and the hour rows. Its texts are made when asked for, so a frame of any length
// costs nothing until they are read.
class WeekFrame {
public:
    // The days from first to last (whole days; none when last comes before first).
    WeekFrame(fw::TDateTime first, fw::TDateTime last);
    // The number of day columns: the whole days from first to last, plus one.
    [[nodiscard]] int columns() const noexcept { return m_columns; }
    [[nodiscard]] int rows() const noexcept { return kHourRows; }
    // The day of column c (from 1).
    [[nodiscard]] fw::TDateTime day(int c) const noexcept { return m_first + (c - 1); }
    // The header of column c (headerText of its day) and the label of row r (hourLabel).
    [[nodiscard]] QString header(int c) const;
    [[nodiscard]] QString label(int r) const;

private:
    fw::TDateTime m_first = 0;
    int m_columns = 0;
};

// The body of the grid: columns 1..columns() by rows 1..rows(), all empty at first. Only the
// cells that hold a text take room.
class WeekBody {
public:
    WeekBody(int columns, int rows);
    [[nodiscard]] int columns() const noexcept { return m_columns; }
    [[nodiscard]] int rows() const noexcept { return m_rows; }
    // The text of body cell (c, r), both from 1; empty for a cell nothing was placed in.
    // Asserts that the cell is in the body.
    [[nodiscard]] QString cell(int c, int r) const;
    void setCell(int c, int r, const QString& text);
    // Places activity in cell (c, r): its first-activity text in an empty cell, otherwise its
    // further-activity text appended.
    void place(int c, int r, const WeekActivity& activity);
    // The cells holding a text, as (column, row), in the order they were first filled.
    [[nodiscard]] const std::vector<std::pair<int, int>>& filled() const noexcept { return m_filled; }
    friend bool operator==(const WeekBody& a, const WeekBody& b) {
        return a.m_columns == b.m_columns && a.m_rows == b.m_rows && a.m_cells == b.m_cells;
    }

private:
    [[nodiscard]] qint64 key(int c, int r) const;
    int m_columns = 0;
    int m_rows = 0;
    QHash<qint64, QString> m_cells;
    std::vector<std::pair<int, int>> m_filled;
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

// Fills the body of frame with activities, in record-set order, visiting each activity once:
// the time and room it takes follow the activities, not the days. Never fails; an activity
// that matches no header or label is shown nowhere.
[[nodiscard]] WeekBody fillWeekBody(const WeekFrame& frame, const std::vector<WeekActivity>& activities);

// How the reference scan turns a start into text: at each visit, as first described, or once
// per record beforehand (the same texts, so the same body, in far less time).
enum class StartTexts { AtEachVisit, OncePerRecord };
// The same body by the cell-by-cell scan over all activities (the reference): for every column
// (outer) and row, every activity whose start text carries the row label's hour and the column
// header's date. Only the columns from firstColumn to lastColumn are scanned (all by default);
// the others stay empty.
[[nodiscard]] WeekBody fillWeekBodyByScan(const WeekFrame& frame, const std::vector<WeekActivity>& activities,
                                          StartTexts texts = StartTexts::AtEachVisit, int firstColumn = 1,
                                          int lastColumn = -1);

}  // namespace vor::week
