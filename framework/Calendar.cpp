/*
 * Holds one date, paints its month as a grid and moves the date by mouse, keys or code. Each
 * change of the date passes through hold, which brings the day into the month, stores the three
 * elements and only then repaints and signals. Painting and hit testing share dayRect, so a click
 * lands on the day that is drawn there. The data-bound calendar rebuilds its set of marked days
 * when the month, the data set or its content changes, and hands them to the painting through the
 * virtual dayFill.
 */
#include "Calendar.h"

#include "Exceptions.h"
#include "Guard.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vor::fw {

namespace {
constexpr int kRows = 7;  // the weekday header and up to six weeks
constexpr int kColumns = 7;

int lastDay(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

// 0 Sunday .. 6 Saturday.
int weekday0(const QDate& date) { return date.dayOfWeek() % 7; }

[[noreturn]] void badIndex(int index) {
    throw Exception(QStringLiteral("Elemento de data inválido: %1 (1 ano, 2 mês, 3 dia)").arg(index).toStdString());
}
}  // namespace

// ---- TNCalendar ------------------------------------------------------------------------

TNCalendar::TNCalendar(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background with this attribute, so paintEvent must fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_weekdayNames = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QString::fromUtf8("Terça"),
                      QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                      QString::fromUtf8("Sábado")};
    setColor(clWhite);
    const QDate today = QDate::currentDate();
    hold(today.year(), today.month(), today.day());
}

int TNCalendar::DateElement(int index) const {
    switch (index) {
        case 1: return m_year;
        case 2: return m_month;
        case 3: return m_day;
        default: badIndex(index);
    }
}

// The year and month are clamped before hold because it needs a month that exists to find its last
// day. To reach another date element by element, set the day last: from 10 February in a common
// year, day 31 gives 28, and month 3 then gives 28 March, not 31.
void TNCalendar::setDateElement(int index, int value) {
    switch (index) {
        case 1: hold(std::clamp(value, 1, 9999), m_month, m_day); break;
        case 2: hold(m_year, std::clamp(value, 1, 12), m_day); break;
        case 3: hold(m_year, m_month, value); break;
        default: badIndex(index);
    }
}

void TNCalendar::hold(int year, int month, int day) {
    day = std::clamp(day, 1, lastDay(year, month));
    const bool monthMoved = year != m_year || month != m_month;
    const bool moved = monthMoved || day != m_day;
    m_year = year;
    m_month = month;
    m_day = day;
    // An unchanged date neither repaints nor signals. On a change the new elements are already
    // stored, so a slot that reads DateElement sees the new month; monthChanged comes before
    // dateChanged, so marks are up to date when dateChanged arrives.
    if (!moved) return;
    update();
    if (monthMoved) emit monthChanged();
    emit dateChanged();
}

TDateTime TNCalendar::Date() const { return EncodeDate(m_year, m_month, m_day); }

void TNCalendar::setDate(TDateTime value) {
    if (value == 0) return;  // the date edits' "no date"
    const QDate d = toQDate(value);
    if (d.isValid()) hold(d.year(), d.month(), d.day());
}

void TNCalendar::setStartOfWeek(int day) {
    // The remainder of a negative number is negative in C++, hence the added 7: -1 gives 6
    // (Saturday) and 8 gives 1 (Monday).
    m_startOfWeek = ((day % 7) + 7) % 7;
    update();
}

// Today is read once, at this call; the held date does not move on at midnight.
void TNCalendar::setUseCurrentDate(bool use) {
    m_useCurrentDate = use;
    if (use) {
        const QDate today = QDate::currentDate();
        hold(today.year(), today.month(), today.day());
    }
}

void TNCalendar::setShowCurrentDay(bool show) {
    m_showCurrentDay = show;
    update();
}

void TNCalendar::setDisplayFormat(TDisplayFormat format) {
    m_displayFormat = format;
    update();
}

void TNCalendar::setWeekdayNames(const QStringList& names) {
    for (qsizetype i = 0; i < names.size() && i < kColumns; ++i) m_weekdayNames[i] = names[i];
    update();
}

// The Base colour is also what paintEvent compares fills with to tell marked days from plain ones,
// so both follow this setting.
void TNCalendar::setColor(TColor color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, toQColor(color));
    setPalette(pal);
}

QString TNCalendar::headerText(int column) const {
    // With weeks starting on Monday (1), column 0 takes name 1, Segunda, and column 6 wraps to
    // name 0, Domingo.
    const QString& name = m_weekdayNames[(column + m_startOfWeek) % kColumns];
    switch (m_displayFormat) {
        case TDisplayFormat::dfD: return name.left(1);
        case TDisplayFormat::dfDD: return name.left(2);
        case TDisplayFormat::dfDDD: return name.left(3);
        case TDisplayFormat::dfDDDD: return name;
    }
    return name;
}

// Both edges come from the same division, so neighbouring cells meet without gaps and the spare
// pixels are spread: at width 160 column 0 spans 0 to 22, column 1 spans 22 to 45, and column 6
// ends exactly at 160.
QRect TNCalendar::cellRect(int column, int row) const {
    const int w = width(), h = height();
    const int x0 = column * w / kColumns, x1 = (column + 1) * w / kColumns;
    const int y0 = row * h / kRows, y1 = (row + 1) * h / kRows;
    return {x0, y0, x1 - x0, y1 - y0};
}

// Gives a running cell number, not a column; dayRect splits it by 7. With weeks starting on Monday
// and a month whose 1st is a Sunday the offset is (0 - 1 + 7) % 7 = 6, so day 31 is cell 36:
// column 1, row 6, the last row of the grid.
int TNCalendar::columnOf(int day) const {
    const int offset = (weekday0(QDate(m_year, m_month, 1)) - m_startOfWeek + kColumns) % kColumns;
    return offset + day - 1;  // cell number from the first week's first column
}

QRect TNCalendar::dayRect(int day) const {
    if (day < 1 || day > lastDay(m_year, m_month)) return {};
    const int cell = columnOf(day);
    return cellRect(cell % kColumns, 1 + cell / kColumns);
}

// The header and the blank cells around the month belong to no day and give 0.
int TNCalendar::dayAt(const QPoint& point) const {
    const int days = lastDay(m_year, m_month);
    for (int day = 1; day <= days; ++day)
        if (dayRect(day).contains(point)) return day;
    return 0;
}

QColor TNCalendar::dayFill(int) const { return palette().color(QPalette::Base); }

void TNCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));

    // Header letters: shrink the font until the widest name fits its column.
    QFont headerFont = font();
    headerFont.setBold(true);
    const int columnWidth = std::max(1, width() / kColumns - 2);
    // Each round takes off one pixel or point, eight at the most, so a 20-pixel font goes no lower
    // than 12 even if a name is still too wide.
    for (int guard = 0; guard < 8; ++guard) {
        const QFontMetrics fm(headerFont);
        int widest = 0;
        for (int c = 0; c < kColumns; ++c) widest = std::max(widest, fm.horizontalAdvance(headerText(c)));
        // A font sized in pixels reports its point size as -1: only a point-sized font stops at 5.
        const bool smallest = headerFont.pixelSize() > 0 ? headerFont.pixelSize() <= 6 : headerFont.pointSizeF() <= 5;
        if (widest <= columnWidth || smallest) break;
        if (headerFont.pixelSize() > 0)
            headerFont.setPixelSize(std::max(6, headerFont.pixelSize() - 1));
        else
            headerFont.setPointSizeF(std::max(5.0, headerFont.pointSizeF() - 1));
    }
    p.setFont(headerFont);
    p.setPen(pal.color(QPalette::WindowText));
    for (int c = 0; c < kColumns; ++c) p.drawText(cellRect(c, 0), Qt::AlignCenter | Qt::TextSingleLine, headerText(c));
    p.drawLine(0, cellRect(0, 1).top() - 1, width(), cellRect(0, 1).top() - 1);

    p.setFont(font());
    const QDate today = QDate::currentDate();
    const int days = lastDay(m_year, m_month);
    for (int day = 1; day <= days; ++day) {
        const QRect r = dayRect(day);
        const QColor fill = dayFill(day);
        // A day counts as marked when its fill differs from the background, so a dayFill override
        // that returns the Base colour leaves the day plain.
        const bool marked = fill != pal.color(QPalette::Base);
        QColor text = pal.color(QPalette::Text);
        if (day == m_day && !marked) {
            p.fillRect(r, pal.color(QPalette::Highlight));
            text = pal.color(QPalette::HighlightedText);
        } else {
            p.fillRect(r, fill);
        }
        // A selected day that is marked keeps its mark colour and gets a frame instead of the
        // highlight fill; otherwise the selection would hide the mark.
        if (day == m_day && marked) {
            p.setPen(QPen(pal.color(QPalette::Highlight), 2));
            p.drawRect(r.adjusted(1, 1, -1, -1));
        }
        if (m_showCurrentDay && today == QDate(m_year, m_month, day)) {
            p.setPen(QPen(QColor(Qt::red), 1));
            // An outline covers one pixel more than its rectangle's width and height, so without
            // the -1 it would spill into the next cells, whose fill would then paint over it.
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::number(day));
    }
    if (hasFocus()) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TNCalendar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const int day = dayAt(event->position().toPoint());
    if (day <= 0) return;
    // The date moves before OnClick runs, so the handler reads the clicked day. OnClick also runs
    // when that day was already held, a case in which dateChanged stays silent.
    hold(m_year, m_month, day);
    runGuarded([this] { OnClick(this); });
}

// Qt delivers the first press to mousePressEvent, so on a day OnClick has already run once by the
// time OnDblClick does.
void TNCalendar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    const int day = dayAt(event->position().toPoint());
    if (day > 0) hold(m_year, m_month, day);
    runGuarded([this] { OnDblClick(this); });
}

// Keys report through the signals only; OnClick does not run. Stepping off the month's edge shows
// the neighbouring month. Page keys shorten the day where needed and do not restore it: from 31
// March, Page Up gives the last day of February, and a second one gives that same day number in
// January.
void TNCalendar::keyPressEvent(QKeyEvent* event) {
    QDate d(m_year, m_month, m_day);
    switch (event->key()) {
        case Qt::Key_Left: d = d.addDays(-1); break;
        case Qt::Key_Right: d = d.addDays(1); break;
        case Qt::Key_Up: d = d.addDays(-7); break;
        case Qt::Key_Down: d = d.addDays(7); break;
        case Qt::Key_PageUp: d = d.addMonths(-1); break;
        case Qt::Key_PageDown: d = d.addMonths(1); break;
        default: QWidget::keyPressEvent(event); return;
    }
    // A step before year 1 or past 9999 is dropped and the date stays.
    if (d.isValid() && d.year() >= 1 && d.year() <= 9999) hold(d.year(), d.month(), d.day());
}

// ---- TDBCalendar -----------------------------------------------------------------------

TDBCalendar::TDBCalendar(QWidget* parent, const QString& name) : TNCalendar(parent, name) {
    connect(this, &TNCalendar::monthChanged, this, &TDBCalendar::recomputeMarks);
}

void TDBCalendar::setDataSource(TDataSource* source) {
    // Without this the former source would still call attach when its data set changes.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) connect(m_source, &TDataSource::dataSetChanged, this, &TDBCalendar::attach);
    attach();
}

void TDBCalendar::attach() {
    // The old links go first even if the data set is the same one, since a second connection would
    // run recomputeMarks twice per signal.
    if (m_attached) disconnect(m_attached, nullptr, this, nullptr);
    m_attached = m_source ? m_source->DataSet() : nullptr;
    if (m_attached) {
        connect(m_attached, &TDataSet::contentReset, this, &TDBCalendar::recomputeMarks);
        connect(m_attached, &TDataSet::cellChanged, this, &TDBCalendar::recomputeMarks);
    }
    recomputeMarks();
}

void TDBCalendar::setDataField(const QString& field) {
    m_dataField = field;
    recomputeMarks();
}

void TDBCalendar::setHollidayColor(TColor color) {
    m_hollidayColor = color;
    update();
}

// Rebuilds the marks from the rows for the shown month. Clearing comes first, so a missing source,
// a closed data set or an unknown field ends with no marks and a repaint. Every run reads all
// rows, and it runs after each cellChanged too, so its cost grows with the record count.
void TDBCalendar::recomputeMarks() {
    m_marked.clear();
    TDataSet* ds = m_attached;
    const int column = ds && ds->Active() ? ds->FieldIndex(m_dataField) : -1;
    if (column >= 0) {
        const int year = DateElement(1), month = DateElement(2);
        const bool isText = ds->FieldTypeAt(column) == FieldType::String;
        for (int row = 0, n = ds->RecordCount(); row < n; ++row) {
            if (ds->cellIsNull(row, column)) continue;
            QDate d;
            if (isText) {
                try {
                    d = toQDate(StrToDateTime(ds->cellText(row, column)));
                } catch (const EConvertError&) {
                    continue;  // a text that is no date marks nothing
                }
            } else {
                d = toQDate(DateOf(ds->cellNumber(row, column)));
            }
            // Only the day number is kept, so rows outside the shown month must be left out here;
            // with March 2024 shown, two rows of 5 March and one of 5 April give the single mark
            // 5.
            if (d.isValid() && d.year() == year && d.month() == month) m_marked.insert(d.day());
        }
    }
    update();
}

QList<int> TDBCalendar::markedDays() const {
    // QSet has no fixed order, so the ascending order comes from the sort.
    QList<int> days(m_marked.begin(), m_marked.end());
    std::sort(days.begin(), days.end());
    return days;
}

QColor TDBCalendar::dayFill(int day) const {
    return m_marked.contains(day) ? toQColor(m_hollidayColor) : TNCalendar::dayFill(day);
}

}  // namespace vor::fw
