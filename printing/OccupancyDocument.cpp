/*
 * Lays each operator's activities out as tables of rows, cuts them into pages and paints those
 * pages onto a paged device or into a picture of one sheet. Counting comes first: paginate()
 * builds the running page totals that give the "de N" of each header and let renderPage() find the
 * operator a page belongs to. Counting, printing and the preview all pass fetched rows through
 * layOut(), so page numbers hold as long as the fetch gives the same rows each time. Measures stay
 * in dots until painting, when the painter is scaled to the device or image.
 */
#include "OccupancyDocument.h"

#include "framework/Exceptions.h"
#include "framework/Services.h"
#include "screens/common/Situations.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cassert>
#include <cmath>

namespace vor::printing {

using fw::TDateTime;

namespace {

// The day list's text colours: navy, green, red and the grey of disabled text, in the order of
// screens::kSituations. Fixed on paper, where the screen's grey would follow the desktop's palette.
QColor situationColor(const QString& code) {
    static const QColor onPaper[] = {QColor(0x00, 0x00, 0x80), QColor(0x00, 0x80, 0x00), QColor(0xFF, 0x00, 0x00),
                                     QColor(0x80, 0x80, 0x80)};
    const screens::SituationCode* situation = screens::findSituation(code);
    // The situation's value is used directly as the index, so the table needs one colour per value
    // in the same order. A code that is not found prints in black.
    return situation ? onPaper[static_cast<std::size_t>(situation->situation)] : QColor(Qt::black);
}

QString periodText(TDateTime value) {
    return fw::DateToStr(value) + QLatin1Char(' ') + fw::toQDateTime(value).time().toString(QStringLiteral("HH:mm"));
}

// Built on the first call rather than at program load, because Qt fonts need the application
// object. headerHeight() and paintPage() measure the same font objects, which keeps the reserved
// and painted heights equal.
const QFont& titleFont() {
    static const QFont f = paperFont(11, true);
    return f;
}
const QFont& infoFont() {
    static const QFont f = paperFont(8);
    return f;
}
const QFont& operatorFont() {
    static const QFont f = paperFont(9, true);
    return f;
}

constexpr int kFirstHour = 8;
constexpr int kLastHour = 22;
// Both end hours have a row: 22 - 8 + 1 = 15.
constexpr int kHourRows = kLastHour - kFirstHour + 1;

}  // namespace

QString situationName(const QString& code) {
    const screens::SituationCode* situation = screens::findSituation(code);
    return situation ? QString::fromUtf8(situation->name) : code;
}

// Days are compared, not hours: with a period from day 100 at 14:00, a start at 09:00 on day 100
// prints "09:00", while one late on day 99 prints its date too. The missing start is tested first
// because the later branches dereference it.
QString weekCellText(const Activity& a, TDateTime firstDay) {
    QString when;
    if (!a.start)
        when = QStringLiteral("(sem início)");
    else if (std::floor(*a.start) < firstDay)
        when = periodText(*a.start);
    else
        when = fw::toQDateTime(*a.start).time().toString(QStringLiteral("HH:mm"));
    const QString sep = QStringLiteral(" - ");
    return when + QLatin1Char(' ') + a.client + sep + a.prospect + sep + a.reference + sep + a.process;
}

WeekSlot weekSlot(const Activity& a, TDateTime firstDay) {
    if (!a.start || std::floor(*a.start) < firstDay) return {firstDay, 0};
    const int hour = fw::toQDateTime(*a.start).time().hour();
    // The hour is clamped before the subtraction, so the row stays within 0 to 14: 06:30 gives 8 -
    // 8 = 0, 09:45 gives 1 and 23:15 gives 22 - 8 = 14.
    return {std::floor(*a.start), std::clamp(hour, kFirstHour, kLastHour) - kFirstHour};
}

// The order must match the titles and width shares in listSections(), which pair with these cells
// by position only. A missing date leaves its cell empty.
std::vector<QString> listCells(const Activity& a) {
    const auto dateText = [](const std::optional<TDateTime>& v) { return v ? fw::DateTimeToStr(*v) : QString(); };
    return {situationName(a.situation), a.process, dateText(a.start), dateText(a.end), a.client, a.prospect,
            a.city, a.task, a.workItem};
}

OccupancyDocument::OccupancyDocument(DocumentOptions options, std::vector<Operator> operators, Fetch fetch)
    : m_options(std::move(options)), m_operators(std::move(operators)), m_fetch(std::move(fetch)) {
    // Tests the member, since the parameter has already been moved from.
    assert(m_fetch);
    m_weekStyle.font = paperFont(7);
    m_weekStyle.bold = paperFont(7, true);
    m_weekStyle.repeatFirstColumn = true;
}

// Orientation and margins are decided here alone; bodySize(), print() and renderPage() all ask for
// this layout, so measured and painted pages agree.
QPageLayout OccupancyDocument::pageLayout() const {
    return QPageLayout(QPageSize(QPageSize::A4),
                       m_options.layout == Layout::Week ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

// With the margins off, the list has 190 by 277 mm and the week 277 by 190 mm, converted to dots.
QSizeF OccupancyDocument::bodySize() const {
    const QRectF paint = pageLayout().paintRect(QPageLayout::Millimeter);
    return {mm(paint.width()), mm(paint.height())};
}

// One title line, two info lines (period and subtitle), the operator line and a 3 mm gap. The
// steps of y in paintPage() must add up to this; a line added there needs its height added here,
// or the table runs past the space paginated for it.
double OccupancyDocument::headerHeight() const {
    return QFontMetricsF(titleFont()).height() + 2 * QFontMetricsF(infoFont()).height() +
           QFontMetricsF(operatorFont()).height() + mm(3);
}

int OccupancyDocument::OperatorPages::pageCount() const {
    int pages = 0;
    for (const Section& s : sections) pages += static_cast<int>(s.pages.size());
    return pages;
}

std::vector<OccupancyDocument::Section> OccupancyDocument::listSections(const std::vector<Activity>& activities) const {
    Section s;
    const double width = bodySize().width();
    // Percentages of the body width, adding up to 100: the first column gets 9% of 190 mm, 17.1
    // mm.
    static const double shares[] = {9, 14, 10, 10, 12, 12, 11, 7, 15};
    for (double share : shares) s.widths.push_back(width * share / 100);
    std::vector<std::vector<Paragraph>> titles;
    for (const char* t : {"Sit.", "Atividade", "Início Prév.", "Término Prév.", "Cliente", "Prospect",
                          "Município (Prospect)", "Tarefa", "Item de Trabalho"})
        titles.push_back({{QString::fromUtf8(t), Qt::black, true}});
    s.header = layOutRow(titles, s.widths, m_listStyle);
    for (LaidOutCell& c : s.header.cells) c.background = QColor(0xE8, 0xE8, 0xE8);

    s.rows.reserve(activities.size());
    for (const Activity& a : activities) {
        const QColor color = situationColor(a.situation);
        std::vector<std::vector<Paragraph>> cells;
        for (const QString& text : listCells(a)) cells.push_back({{text, color, false}});
        s.rows.push_back(layOutRow(cells, s.widths, m_listStyle));
    }
    if (activities.empty()) s.emptyNote = QStringLiteral("Nenhuma atividade no período nas situações escolhidas.");
    // The column titles are painted on each page, so their height comes off each page's room, as
    // does the note's line when there are no rows. The namespace is spelled out because the member
    // paginate() would otherwise hide the free function.
    s.pages = printing::paginate(s.rows, bodySize().height() - headerHeight() - s.header.height -
                                   (s.emptyNote.isEmpty() ? 0 : QFontMetricsF(infoFont()).height()),
                                   m_listStyle);
    return {std::move(s)};
}

std::vector<OccupancyDocument::Section> OccupancyDocument::weekSections(const std::vector<Activity>& activities) const {
    const TDateTime firstDay = std::floor(m_options.start);
    const TDateTime lastDay = std::floor(m_options.end);
    // Qt numbers Monday 1 to Sunday 7, so the remainder by 7 is the number of days back to Sunday:
    // a period starting on Wednesday steps back 3, one starting on Sunday 0.
    const QDate first = fw::toQDate(firstDay);
    // Weeks from Sunday, as the screens' calendars count them.
    const TDateTime firstSunday = firstDay - first.dayOfWeek() % 7;

    const double width = bodySize().width();
    std::vector<double> widths = {mm(13)};
    // The hour column keeps 13 mm and the days share the rest: (277 - 13) / 7, about 37.7 mm each.
    for (int d = 0; d < 7; ++d) widths.push_back((width - widths[0]) / 7);

    // Each activity goes to the day and hour it starts; one that began before the first day
    // goes to the first day's first hour, with its whole start written in its text; hours
    // before 8:00 go to the 8:00 row and those after 22:59 to the 22:00 row, with their time.
    const auto weeks = static_cast<int>((lastDay - firstSunday) / 7) + 1;
    // Indexed by week, hour row and weekday. Weeks are counted from the first Sunday: Wednesday to
    // the next Tuesday is only seven days, but ends 9 days after that Sunday, so 9 / 7 + 1 = 2
    // grids. Activities sharing a cell become successive paragraphs in the order fetched.
    std::vector<std::array<std::array<std::vector<Paragraph>, 7>, kHourRows>> cells(static_cast<std::size_t>(weeks));
    for (const Activity& a : activities) {
        const WeekSlot slot = weekSlot(a, firstDay);
        if (slot.day > lastDay) continue;  // cannot be: the rows overlap the period
        // Not negative, as weekSlot() gives no day before firstDay. An offset of 9 is week 1,
        // column 2, the second week's Tuesday.
        const auto offset = static_cast<int>(slot.day - firstSunday);
        cells[static_cast<std::size_t>(offset / 7)][static_cast<std::size_t>(slot.row)][static_cast<std::size_t>(offset % 7)]
            .push_back({weekCellText(a, firstDay), situationColor(a.situation), false});
    }

    std::vector<Section> sections;
    // A week without activities still gets its section, so the period prints without gaps.
    for (int w = 0; w < weeks; ++w) {
        Section s;
        s.widths = widths;
        const TDateTime sunday = firstSunday + 7 * w;
        std::vector<std::vector<Paragraph>> titles = {{{QStringLiteral("Hora"), Qt::black, true}}};
        for (int d = 0; d < 7; ++d)
            titles.push_back({{fw::NomeDia(sunday + d).left(3) + QLatin1Char(' ') + fw::DateToStr(sunday + d), Qt::black,
                               true}});
        s.header = layOutRow(titles, widths, m_weekStyle);
        for (LaidOutCell& c : s.header.cells) c.background = QColor(0xE8, 0xE8, 0xE8);
        const double body = bodySize().height() - headerHeight() - s.header.height;
        // A copy, so that the minimum height applies to the hour rows and not to the title row
        // laid out above.
        CellStyle style = m_weekStyle;
        style.minRowHeight = mm(6);
        double total = 0;
        for (int r = 0; r < kHourRows; ++r) {
            std::vector<std::vector<Paragraph>> row = {
                {{QString::number(kFirstHour + r) + QStringLiteral(":00"), Qt::black, true}}};
            for (int d = 0; d < 7; ++d)
                row.push_back(cells[static_cast<std::size_t>(w)][static_cast<std::size_t>(r)][static_cast<std::size_t>(d)]);
            LaidOutRow laid = layOutRow(row, widths, style);
            // Greys the days of the first and last week that lie outside the period; no activity
            // lands on them. The + 1 skips the hour cell.
            for (int d = 0; d < 7; ++d)
                if (sunday + d < firstDay || sunday + d > lastDay)
                    laid.cells[static_cast<std::size_t>(d + 1)].background = QColor(0xF0, 0xF0, 0xF0);
            // The total is taken before stretching. If the rows need 490 of 620 dots, each of the
            // 15 grows by floor(130 / 15) = 8, and 10 dots stay free. Rounding down keeps the week
            // from outgrowing its page.
            total += laid.height;
            s.rows.push_back(std::move(laid));
        }
        // A week that fits one page fills it: the room left is shared by the hours. One that
        // does not goes on over more pages, rows as tall as their texts.
        if (total < body)
            for (LaidOutRow& row : s.rows) row.height += std::floor((body - total) / kHourRows);
        s.subtitle = QStringLiteral("Semana de %1 a %2").arg(fw::DateToStr(sunday), fw::DateToStr(sunday + 6));
        // Must follow the stretching, since pages are cut by the final row heights.
        s.pages = printing::paginate(s.rows, body, style);
        sections.push_back(std::move(s));
    }
    return sections;
}

OccupancyDocument::OperatorPages OccupancyDocument::layOut(int operatorIndex, const std::vector<Activity>& activities) const {
    return {operatorIndex, m_options.layout == Layout::Week ? weekSections(activities) : listSections(activities)};
}

bool OccupancyDocument::paginate(const Progress& progress) {
    // Cleared before any fetch, so that after a cancel or an exception paginated() is false; the
    // new totals are stored only at the end.
    m_firstPage.clear();
    m_cached.reset();
    const int total = static_cast<int>(m_operators.size());
    // Operators of 2, 1 and 3 pages give {0, 2, 3, 6}. Without operators it stays {0}: paginated,
    // with no pages.
    std::vector<int> first = {0};
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total)) return false;
        OperatorPages op = layOut(i, m_fetch(m_operators[static_cast<std::size_t>(i)]));
        // The pages must be counted before op is moved into the cache below.
        first.push_back(first.back() + op.pageCount());
        // The preview opens on the first page: keep what it shows.
        if (i == 0) m_cached = std::move(op);
    }
    if (progress && !progress(total, total)) return false;
    m_firstPage = std::move(first);
    return true;
}

void OccupancyDocument::paintPage(QPainter& painter, const OperatorPages& op, int pageInOperator, int page) const {
    const Operator& who = m_operators[static_cast<std::size_t>(op.operatorIndex)];
    const Section* section = nullptr;
    int inSection = pageInOperator;
    // Finds the section holding the page by taking off the pages of those before it: with sections
    // of 2 and 2 pages, page 3 becomes page 1 of the second.
    for (const Section& s : op.sections) {
        if (inSection < static_cast<int>(s.pages.size())) {
            section = &s;
            break;
        }
        inSection -= static_cast<int>(s.pages.size());
    }
    assert(section != nullptr);
    const double width = bodySize().width();

    // Header: title and page number, branch, period and situations, operator, the week.
    double y = 0;
    // Draws a line whose top is at the current y; drawText() wants the baseline, hence the ascent.
    // y is captured by reference, so the caller moves down between calls.
    const auto text = [&](const QFont& font, const QString& s, Qt::Alignment align = Qt::AlignLeft) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetricsF m(font);
        const double x = align == Qt::AlignRight ? width - m.horizontalAdvance(s) : 0;
        painter.drawText(QPointF(x, y + m.ascent()), s);
    };
    text(titleFont(), m_options.layout == Layout::Week ? QStringLiteral("Planilha de Ocupação — Semana")
                                                    : QStringLiteral("Planilha de Ocupação — Atividades"));
    text(infoFont(), QStringLiteral("página %1 de %2").arg(page + 1).arg(pageCount()), Qt::AlignRight);
    y += QFontMetricsF(titleFont()).height();
    QStringList situations;
    for (std::size_t i = 0; i < 4; ++i)
        if (m_options.situations[i]) situations << QString::fromUtf8(screens::kSituations[i].name);
    // The texts go in through one arg() call, so a "%2" inside a branch name is not taken for a
    // placeholder.
    text(infoFont(), QStringLiteral("Filial: %1    Período: %2 a %3    Situações: %4")
                         .arg(m_options.branch, periodText(m_options.start), periodText(m_options.end),
                              situations.isEmpty() ? QStringLiteral("nenhuma") : situations.join(QStringLiteral(", "))));
    y += QFontMetricsF(infoFont()).height();
    text(operatorFont(), QStringLiteral("Operador: %1 - %2").arg(who.code.trimmed(), who.name));
    y += QFontMetricsF(operatorFont()).height();
    QString sub = section->subtitle;
    if (inSection > 0) sub += (sub.isEmpty() ? QString() : QStringLiteral("    ")) + QStringLiteral("(continuação)");
    text(infoFont(), sub);
    // This line's height is added even when the subtitle is empty, as headerHeight() reserves it
    // for both layouts.
    y += QFontMetricsF(infoFont()).height() + mm(3);
    assert(std::abs(y - headerHeight()) < 1e-6);

    const CellStyle& style = m_options.layout == Layout::Week ? m_weekStyle : m_listStyle;
    const double painted = paintTable(painter, QPointF(0, y), section->widths, section->header, section->rows,
                                      section->pages[static_cast<std::size_t>(inSection)], style);
    if (!section->emptyNote.isEmpty()) {
        // The note goes right below what paintTable() reports as painted.
        y += painted;
        text(infoFont(), section->emptyNote);
    }
}

bool OccupancyDocument::print(QPagedPaintDevice& device, const Progress& progress) {
    assert(paginated());
    // Set before the painter begins, so that the first page already has the right orientation and
    // margins.
    device.setPageLayout(pageLayout());
    QPainter painter;
    if (!painter.begin(&device)) throw fw::Exception("Não foi possível começar a impressão.");
    const double sx = device.logicalDpiX() / kDotsPerInch;
    const double sy = device.logicalDpiY() / kDotsPerInch;
    const int total = static_cast<int>(m_operators.size());
    int page = 0;
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total)) {
            painter.end();
            return false;
        }
        const OperatorPages op = layOut(i, m_fetch(m_operators[static_cast<std::size_t>(i)]));
        for (int p = 0; p < op.pageCount(); ++p, ++page) {
            // The device starts with a page open, so a new one is asked for only between pages,
            // also from one operator to the next.
            if (page > 0) device.newPage();
            // Without the save and restore, each page's scale would multiply the one before.
            painter.save();
            painter.scale(sx, sy);
            paintPage(painter, op, p, page);
            painter.restore();
        }
    }
    painter.end();
    return !progress || progress(total, total);
}

QImage OccupancyDocument::renderPage(int n, double dpi) {
    assert(paginated() && n >= 0 && n < pageCount());
    // The first start beyond n, less one, is the owner: with {0, 2, 3, 6}, page 2 gives index 2 -
    // 1 = 1. Where an operator has no pages, equal starts follow each other and the last of them
    // is taken, which skips it.
    const auto it = std::upper_bound(m_firstPage.begin(), m_firstPage.end(), n);
    const int i = static_cast<int>(it - m_firstPage.begin()) - 1;
    // The cache is replaced only once layOut() has returned, so a failing fetch leaves the former
    // operator's pages in place.
    if (!m_cached || m_cached->operatorIndex != i)
        m_cached = layOut(i, m_fetch(m_operators[static_cast<std::size_t>(i)]));

    const QPageLayout layout = pageLayout();
    const QRect full = layout.fullRectPixels(static_cast<int>(dpi));
    const QRect paint = layout.paintRectPixels(static_cast<int>(dpi));
    QImage image(full.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The picture covers the whole sheet, so the origin moves to the margins' corner. That corner
    // is in pixels and must be applied before the scale.
    painter.translate(paint.topLeft());
    painter.scale(dpi / kDotsPerInch, dpi / kDotsPerInch);
    paintPage(painter, *m_cached, n - m_firstPage[static_cast<std::size_t>(i)], n);
    return image;
}

}  // namespace vor::printing
