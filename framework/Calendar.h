// Month calendars. TNCalendar paints one month as a grid of seven weekday columns and holds a
// date that is read and written element by element (1 year, 2 month, 3 day), the way the
// screens move it. TDBCalendar marks the days that occur in a field of a data source's data set.
#pragma once

#include "Components.h"
#include "DataSet.h"
#include "DateTime.h"
#include "Event.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace vor::fw {

// How many letters of the weekday names the header shows: one, two, three, or the whole name.
enum class TDisplayFormat { dfD, dfDD, dfDDD, dfDDDD };

class TNCalendar : public QWidget {
    Q_OBJECT
public:
    explicit TNCalendar(QWidget* parent = nullptr, const QString& name = {});

    // Element 1 year, 2 month, 3 day of the held date. Throws Exception for any other index.
    [[nodiscard]] int DateElement(int index) const;
    // Sets one element and repaints. Never fails on a value: a year is held within 1..9999 and a
    // month within 1..12; when the held day does not exist in the new month or year it is
    // brought to that month's last day (31 moving to April gives 30, 29 February moving to a
    // common year gives 28), and a day is held within 1..the month's last day. Throws
    // Exception for an index other than 1, 2, 3 (a defect of the caller, not of the data).
    void setDateElement(int index, int value);
    // The held date composed, without time.
    [[nodiscard]] TDateTime Date() const;
    // Holds the date part of value; a value that is no date (0, not finite) changes nothing.
    void setDate(TDateTime value);

    // First weekday column: 0 Sunday .. 6 Saturday; other values are taken modulo 7.
    [[nodiscard]] int StartOfWeek() const noexcept { return m_startOfWeek; }
    void setStartOfWeek(int day);
    // True: the calendar takes today's date now. False: it keeps the date set.
    [[nodiscard]] bool UseCurrentDate() const noexcept { return m_useCurrentDate; }
    void setUseCurrentDate(bool use);
    // Frames today's day when the shown month is today's month.
    [[nodiscard]] bool ShowCurrentDay() const noexcept { return m_showCurrentDay; }
    void setShowCurrentDay(bool show);
    [[nodiscard]] TDisplayFormat DisplayFormat() const noexcept { return m_displayFormat; }
    void setDisplayFormat(TDisplayFormat format);
    // Weekday names, Sunday first (seven names; a shorter list keeps the defaults for the rest).
    void setWeekdayNames(const QStringList& names);
    void setColor(TColor color);

    // The cell of day in the shown month (empty for a day the month does not have), in widget
    // coordinates, and the day under a point (0 for none).
    [[nodiscard]] QRect dayRect(int day) const;
    [[nodiscard]] int dayAt(const QPoint& point) const;
    // The header text drawn above column (0..6).
    [[nodiscard]] QString headerText(int column) const;

    [[nodiscard]] QSize sizeHint() const override { return {160, 120}; }

    // A click that selects a day; a double click anywhere on the calendar. Both run guarded.
    Event<QObject*> OnClick;
    Event<QObject*> OnDblClick;

signals:
    // The held date changed (any element, from code or by a click).
    void dateChanged();
    // The shown month or year changed.
    void monthChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // How a day's cell is filled before its number is drawn; TDBCalendar marks days here.
    [[nodiscard]] virtual QColor dayFill(int day) const;

private:
    void hold(int year, int month, int day);
    [[nodiscard]] int columnOf(int day) const;
    [[nodiscard]] QRect cellRect(int column, int row) const;

    int m_year = 2000;
    int m_month = 1;
    int m_day = 1;
    int m_startOfWeek = 0;
    bool m_useCurrentDate = true;
    bool m_showCurrentDay = true;
    TDisplayFormat m_displayFormat = TDisplayFormat::dfDDD;
    QStringList m_weekdayNames;
};

class TDBCalendar : public TNCalendar {
    Q_OBJECT
public:
    explicit TDBCalendar(QWidget* parent = nullptr, const QString& name = {});

    [[nodiscard]] TDataSource* DataSource() const noexcept { return m_source; }
    // Follows source's data set: the marks are taken afresh whenever its content is replaced
    // or closed and whenever the shown month changes. nullptr marks nothing.
    void setDataSource(TDataSource* source);
    [[nodiscard]] QString DataField() const { return m_dataField; }
    // The date-time (or date text) field whose values mark days. A field the data set does not
    // have marks nothing; it is no error, so a calendar can be bound before its data arrive.
    void setDataField(const QString& field);
    [[nodiscard]] TColor HollidayColor() const noexcept { return m_hollidayColor; }
    void setHollidayColor(TColor color);

    // The days of the shown month that are marked, ascending.
    [[nodiscard]] QList<int> markedDays() const;

protected:
    [[nodiscard]] QColor dayFill(int day) const override;

private:
    void attach();
    void recomputeMarks();

    QPointer<TDataSource> m_source;
    QPointer<TDataSet> m_attached;
    QString m_dataField;
    TColor m_hollidayColor = 0x25E02F;
    QSet<int> m_marked;
};

}  // namespace vor::fw
