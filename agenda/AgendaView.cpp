/*
 * Draws activities as blocks in day columns and lets the mouse and keys select, move, resize and
 * open them. relayout() turns the times into minutes, cuts the activities into pieces by day and
 * sets the column edges; painting, hit tests and scrolling all read the resulting m_pieces and
 * m_dayX, so a change of activities, period or viewport size must pass through relayout() first. A
 * drag keeps its proposed times in m_drag and leaves m_activities alone. The drop and nudge() both
 * end in change(), which writes the new times and emits the old ones with activityChanged.
 */
#include "AgendaView.h"

#include "framework/Components.h"
#include "framework/Services.h"
#include "screens/common/Situations.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace vor::agenda {

namespace {

constexpr int kAxisWidth = 52;
constexpr int kHeaderHeight = 30;
// A lane narrower than this would cut every word; the day column widens instead and the view
// scrolls sideways.
constexpr int kMinLaneWidth = 72;
// Pixels at a block's top and bottom edge that resize instead of move; hitAt() lowers this for
// short blocks.
constexpr int kEdgeGrip = 5;

// The second modulo keeps negative minutes inside the day: -15 gives 1425, shown as 23:45. Minute
// 1440 wraps to 00:00.
QString hhmm(std::int64_t minutes) {
    const auto m = static_cast<int>(((minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay);
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QChar(u'0')).arg(m % 60, 2, 10, QChar(u'0'));
}

// The prospect is used only when the client is blank. Blank parts are left out, so no separator
// stands alone.
QString describe(const AgendaActivity& a) {
    QStringList parts;
    if (!a.process.trimmed().isEmpty()) parts << a.process.trimmed();
    const QString party = !a.client.trimmed().isEmpty() ? a.client.trimmed() : a.prospect.trimmed();
    if (!party.isEmpty()) parts << party;
    if (!a.reference.trimmed().isEmpty()) parts << a.reference.trimmed();
    return parts.join(QStringLiteral(" · "));
}

QString joined(const QString& when, const QString& what) { return what.isEmpty() ? when : when + u' ' + what; }

// A situation that is not in the table gets dark grey, so its block is still drawn.
QColor situationColour(QChar situation) {
    if (const screens::SituationCode* code = screens::findSituation(QString(situation))) return fw::toQColor(code->colour);
    return QColor(0x40, 0x40, 0x40);
}

// t is the share of b: 0 gives a, 1 gives b.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - t) + b.redF() * t),
                            static_cast<float>(a.greenF() * (1 - t) + b.greenF() * t),
                            static_cast<float>(a.blueF() * (1 - t) + b.blueF() * t));
}

}  // namespace

// Rounds instead of truncating, because a time held as a fraction of a day may lie just below its
// minute. 0.5 gives 720. Times are compared through this function, so tiny differences in the
// fractions do not count.
std::int64_t minutesOf(fw::TDateTime value) { return std::llround(value * kMinutesPerDay); }

QString blockText(const AgendaActivity& a) {
    return joined(hhmm(minutesOf(a.start)) + u'–' + hhmm(minutesOf(a.end)), describe(a));
}

QString fullText(const AgendaActivity& a) {
    const std::int64_t start = minutesOf(a.start);
    const std::int64_t end = minutesOf(a.end);
    // An activity that ends exactly at midnight ends on the next day by this division, so it gets
    // the long form with both dates.
    if (start / kMinutesPerDay == end / kMinutesPerDay) return blockText(a);
    const auto stamp = [](fw::TDateTime t) {
        return fw::DateToStr(t) + u' ' + hhmm(minutesOf(t));
    };
    return joined(stamp(a.start) + u'–' + stamp(a.end), describe(a));
}

AgendaView::AgendaView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is down, and the cursor could not show
    // the grips on hover.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent() must fill the whole clip itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Always on, so that the bar never comes or goes and changes the width that the columns are
    // computed from.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(m_hourHeight / 4);
    horizontalScrollBar()->setSingleStep(kMinLaneWidth / 2);
    relayout();
}

// ---- what is shown -----------------------------------------------------------------------------

void AgendaView::setPeriod(Mode mode, fw::TDateTime firstDay) {
    // The drag must end before the columns change, since its origin day refers to the old ones.
    cancelDrag();
    m_mode = mode;
    // Cut to midnight, because the minutes within each column are counted from this value.
    m_firstDay = fw::DateOf(firstDay);
    relayout();
}

void AgendaView::setActivities(std::vector<AgendaActivity> activities) {
    // m_drag.index points into the old list, so the drag ends before the list is replaced.
    cancelDrag();
    QString task, number;
    // The selection follows the activity by task and number, since its index may differ in the new
    // list. task stays null when nothing was selected.
    if (m_selected >= 0) {
        task = m_activities[static_cast<std::size_t>(m_selected)].task;
        number = m_activities[static_cast<std::size_t>(m_selected)].activity;
    }
    m_activities = std::move(activities);
    const int before = m_selected;
    m_selected = -1;
    if (!task.isNull())
        for (std::size_t i = 0; i < m_activities.size(); ++i)
            if (m_activities[i].task == task && m_activities[i].activity == number) m_selected = static_cast<int>(i);
    relayout();
    // Sent after relayout(), so that a handler sees the new geometry. An activity that moves from
    // index 2 to 0 is reported; one that keeps its index is not.
    if (m_selected != before) emit selectionChanged(m_selected);
}

void AgendaView::setWorkingHours(int fromMinute, int toMinute) {
    m_workFrom = std::clamp(fromMinute, 0, kMinutesPerDay);
    // The end is never before the start: 600 and 480 become 600 and 600, which paints no band.
    m_workTo = std::clamp(toMinute, m_workFrom, kMinutesPerDay);
    viewport()->update();
}

void AgendaView::setNow(fw::TDateTime now) {
    m_now = now;
    m_hasNow = true;
    viewport()->update();
}

void AgendaView::setReadOnly(bool readOnly) {
    // A press that has not yet become a drag is dropped too, so its release cannot change
    // anything.
    if (readOnly) cancelDrag();
    m_readOnly = readOnly;
}

void AgendaView::select(int index) {
    // An index out of range clears the selection. Selecting the current index again neither
    // scrolls nor emits.
    if (index < -1 || index >= static_cast<int>(m_activities.size())) index = -1;
    if (index == m_selected) return;
    m_selected = index;
    if (index >= 0) ensureVisible(index);
    viewport()->update();
    emit selectionChanged(index);
}

// ---- geometry ----------------------------------------------------------------------------------

void AgendaView::relayout() {
    std::vector<Span> spans;
    spans.reserve(m_activities.size());
    for (const AgendaActivity& a : m_activities) spans.push_back({minutesOf(a.start), minutesOf(a.end)});
    const std::int64_t first = minutesOf(m_firstDay);
    m_pieces = layoutPieces(spans, first, days(), kStep);

    // An overlap is one of real times, not of drawn extents: two blocks side by side because
    // each is drawn a quarter tall are not in conflict.
    m_overlaps.assign(m_pieces.size(), false);
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& a = m_pieces[i];
        // Relies on the pieces being ordered by day and then by start: the first one on another
        // day, or starting at or after a.to, ends the search.
        for (std::size_t j = i + 1; j < m_pieces.size() && m_pieces[j].day == a.day && m_pieces[j].from < a.to; ++j) {
            // A zero-length piece counts only when it starts strictly inside the other. Against
            // 540 to 600, one at 570 overlaps, while one at 540 merely touches the start.
            if (m_pieces[j].to > m_pieces[j].from || m_pieces[j].from > a.from) {
                m_overlaps[i] = true;
                m_overlaps[j] = true;
            }
        }
    }

    const int width = std::max(1, viewport()->width() - kAxisWidth);
    // Holds one edge more than there are days, so column d runs from m_dayX[d] to m_dayX[d + 1].
    m_dayX.assign(static_cast<std::size_t>(days()) + 1, 0);
    for (int d = 0; d < days(); ++d) {
        const int share = width / days();
        // With 700 pixels over 7 columns the share is 100. A day with 2 lanes takes 144 instead,
        // so the content grows to 744 and scrolls sideways by up to 44.
        m_dayX[static_cast<std::size_t>(d) + 1] =
            m_dayX[static_cast<std::size_t>(d)] + std::max(share, lanesOfDay(m_pieces, d) * kMinLaneWidth);
    }
    // The cached texts are keyed by position in m_pieces, so they are void once the pieces are
    // rebuilt.
    m_texts.clear();
    updateScrollBars();
    viewport()->update();
}

void AgendaView::updateScrollBars() {
    const int contentHeight = 24 * m_hourHeight;
    const int bodyHeight = std::max(0, viewport()->height() - kHeaderHeight);
    // setRange() also pulls the current value into the new range, so the view may scroll here.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - bodyHeight));
    verticalScrollBar()->setPageStep(bodyHeight);
    const int bodyWidth = std::max(0, viewport()->width() - kAxisWidth);
    horizontalScrollBar()->setRange(0, std::max(0, m_dayX.back() - bodyWidth));
    horizontalScrollBar()->setPageStep(bodyWidth);
}

QRect AgendaView::bodyRect() const {
    return QRect(kAxisWidth, kHeaderHeight, viewport()->width() - kAxisWidth, viewport()->height() - kHeaderHeight);
}

int AgendaView::yOfMinute(int minute) const {
    // Multiplies before dividing to keep the part hours: at 48 pixels an hour, minute 450 lies 360
    // pixels down, where 450 / 60 first would give 336. The result is in viewport coordinates and
    // may lie outside the body.
    return kHeaderHeight + minute * m_hourHeight / 60 - verticalScrollBar()->value();
}

int AgendaView::columnCentre(int day) const {
    const auto d = static_cast<std::size_t>(std::clamp(day, 0, days() - 1));
    return kAxisWidth + (m_dayX[d] + m_dayX[d + 1]) / 2 - horizontalScrollBar()->value();
}

QRect AgendaView::pieceRect(const Piece& piece) const {
    const auto d = static_cast<std::size_t>(piece.day);
    const int columnWidth = m_dayX[d + 1] - m_dayX[d];
    const int left = kAxisWidth + m_dayX[d] - horizontalScrollBar()->value();
    // Both edges come from the same formula, so neighbouring lanes meet without gaps: 3 lanes in
    // 100 pixels have edges at 0, 33, 66 and 100.
    const int x0 = left + piece.lane * columnWidth / piece.lanes;
    const int x1 = left + (piece.lane + 1) * columnWidth / piece.lanes;
    const int top = yOfMinute(piece.from);
    // A piece shorter than kStep is drawn one step tall so that it can be seen and hit, but never
    // past midnight.
    const int bottom = yOfMinute(std::max(piece.to, std::min(piece.from + kStep, kMinutesPerDay)));
    return QRect(QPoint(x0 + 1, top + 1), QPoint(x1 - 2, bottom - 1));
}

QList<QRect> AgendaView::pieceRects(int index) const {
    QList<QRect> out;
    for (const Piece& p : m_pieces)
        if (p.index == index) out << pieceRect(p);
    // Days run from left to right, so the first rectangle belongs to the earliest visible day.
    // ensureVisible() relies on that.
    std::sort(out.begin(), out.end(), [](const QRect& a, const QRect& b) { return a.x() < b.x(); });
    return out;
}

// Gives a valid day for any x: left of the columns is day 0, right of them the last day. A drag
// may therefore leave the body.
int AgendaView::dayAt(int x) const {
    const int contentX = x - kAxisWidth + horizontalScrollBar()->value();
    for (int d = 0; d < days(); ++d)
        if (contentX < m_dayX[static_cast<std::size_t>(d) + 1]) return d;
    return days() - 1;
}

AgendaView::Hit AgendaView::hitAt(const QPoint& pos) const {
    Hit hit;
    if (!bodyRect().contains(pos)) return hit;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const QRect r = pieceRect(m_pieces[i]);
        if (!r.contains(pos)) continue;
        hit.piece = static_cast<int>(i);
        // Each grip takes at most a quarter of the height, so the middle stays free for moving. A
        // block 12 pixels high gets 3 at each end.
        const int grip = std::min(kEdgeGrip, r.height() / 4);
        // A cut edge has no grip, because the activity's real start or end lies beyond this piece.
        if (!m_pieces[i].cutBefore && pos.y() - r.top() < grip)
            hit.grip = Grip::Start;
        else if (!m_pieces[i].cutAfter && r.bottom() - pos.y() < grip)
            hit.grip = Grip::End;
        return hit;
    }
    return hit;
}

// The inverse of scrollToMinute(), in whole minutes.
int AgendaView::topMinute() const { return verticalScrollBar()->value() * 60 / m_hourHeight; }

void AgendaView::scrollToMinute(int minute) {
    verticalScrollBar()->setValue(minute * m_hourHeight / 60);
}

void AgendaView::ensureVisible(int index) {
    const QList<QRect> rects = pieceRects(index);
    // An activity outside the shown period has no pieces, so there is nothing to scroll to.
    if (rects.isEmpty()) return;
    const QRect body = bodyRect();
    const QRect r = rects.front();
    if (r.top() < body.top())
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (body.top() - r.top()) - m_hourHeight / 4);
    else if (r.bottom() > body.bottom())
        verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                      std::min(r.bottom() - body.bottom(), r.top() - body.top()) + m_hourHeight / 4);
    if (r.left() < body.left())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (body.left() - r.left()));
    else if (r.right() > body.right())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (r.right() - body.right()));
}

void AgendaView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Read before relayout(), which may clamp the scroll value to a new range. Until the view has
    // first been shown, 07:00 is used.
    const int top = m_scrolledOnce ? topMinute() : 7 * 60;
    relayout();
    scrollToMinute(top);
}

// Later shows keep the user's scroll position. On the first, relayout() must come before
// scrolling, because setValue() is limited to the range it sets.
void AgendaView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (m_scrolledOnce) return;
    // The day starts in sight: 07:00 at the top when the view first opens.
    relayout();
    scrollToMinute(7 * 60);
    m_scrolledOnce = true;
}

// Repaints all instead of shifting pixels, since the time axis and the day headers must not move
// with the body.
void AgendaView::scrollContentsBy(int, int) { viewport()->update(); }

// ---- painting ----------------------------------------------------------------------------------

void AgendaView::paintBlock(QPainter& p, const AgendaActivity& a, const Piece& piece, const QRect& r,
                            BlockLook look, int textKey, const QRect& area) {
    const bool selected = piece.index == m_selected;
    const bool concluded = a.situation == u'C';
    const bool ghost = look == BlockLook::Ghost;
    // Concluded work is history: faded, so that what is still to do stands out. The fading is
    // worked into the colours, which paints far faster than a translucent painter.
    const double fade = ghost ? 0.65 : concluded ? 0.5 : 0.0;
    const QColor ink = blend(situationColour(a.situation), Qt::white, fade);
    p.setPen(QPen(selected ? palette().color(QPalette::Highlight) : ink, selected ? 2 : 1));
    p.setBrush(blend(ink, Qt::white, selected ? 0.72 : 0.85));
    p.drawRect(r);
    p.fillRect(QRect(r.left(), r.top(), 3, r.height()), ink);

    // Cut marks: the activity goes on beyond this edge.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const int cx = r.center().x();
    if (piece.cutBefore)
        p.drawPolygon(QPolygon({QPoint(cx - 6, r.top() + 6), QPoint(cx + 6, r.top() + 6), QPoint(cx, r.top())}));
    if (piece.cutAfter)
        p.drawPolygon(
            QPolygon({QPoint(cx - 6, r.bottom() - 6), QPoint(cx + 6, r.bottom() - 6), QPoint(cx, r.bottom())}));
    // An overlap with another of the operator's activities is shown, not refused.
    if (look == BlockLook::Overlapping) {
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        p.drawPolygon(
            QPolygon({QPoint(r.right() - 8, r.top()), QPoint(r.right(), r.top()), QPoint(r.right(), r.top() + 8)}));
    }

    // Leaving here is fine for the caller's painter: the clip has not been narrowed yet.
    if (ghost || r.height() < 8) return;
    // The left inset of 6 clears the 3-pixel stripe.
    const QRect textRect = r.adjusted(6, 1, -3, -1);
    p.setPen(concluded ? blend(palette().color(QPalette::WindowText), Qt::white, 0.4)
                       : blend(situationColour(a.situation), Qt::black, 0.25));
    p.setClipRect(textRect & area);
    // A negative key marks the drag preview, whose text changes with each step and is not worth
    // caching.
    if (textKey < 0) {
        p.drawText(textRect, Qt::TextWordWrap, blockText(a));
    } else {
        // Laid out once per width: a week of blocks repaints without breaking its lines again.
        auto it = m_texts.find(textKey);
        if (it == m_texts.end() || qRound(it->textWidth()) != textRect.width()) {
            QStaticText text(blockText(a));
            // Plain text, so that a name containing markup characters is shown literally instead
            // of being read as rich text.
            text.setTextFormat(Qt::PlainText);
            text.setTextWidth(textRect.width());
            it = m_texts.insert(textKey, text);
        }
        p.drawStaticText(textRect.topLeft(), *it);
    }
    // The same painter goes on to the next block, so the clip must be widened to the body area
    // again.
    p.setClipRect(area);
}

// Covers the block's present place and its proposed one, widened by 3 pixels for the pen.
// mouseMoveEvent() joins the areas before and after a step, so the old preview is erased too.
QRect AgendaView::feedbackRect() const {
    if (m_drag.index < 0) return {};
    QRect out;
    for (const QRect& r : pieceRects(m_drag.index)) out |= r;
    const std::int64_t first = minutesOf(m_firstDay);
    for (const Piece& piece :
         layoutPieces({{minutesOf(m_drag.start), minutesOf(m_drag.end)}}, first, days(), kStep))
        out |= pieceRect(piece);
    return out.adjusted(-3, -3, 3, 3);
}

void AgendaView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect clip = event->rect();
    const QPalette pal = palette();
    const QRect body = bodyRect();
    p.fillRect(clip, pal.color(QPalette::Base));
    const int scrollX = horizontalScrollBar()->value();
    const QColor work = fw::toQColor(fw::clInfoBk);
    const QColor quarterLine(0xE4, 0xE4, 0xE4);
    const QColor hourLine(0xC0, 0xC0, 0xC0);

    p.save();
    const QRect area = body & clip;
    p.setClipRect(area);
    for (int d = 0; d < days(); ++d) {
        const int x0 = kAxisWidth + m_dayX[static_cast<std::size_t>(d)] - scrollX;
        const int x1 = kAxisWidth + m_dayX[static_cast<std::size_t>(d) + 1] - scrollX;
        // Columns outside the clip are skipped, which keeps small repaints cheap.
        if (x1 < clip.left() || x0 > clip.right()) continue;
        p.fillRect(QRect(QPoint(x0, yOfMinute(m_workFrom)), QPoint(x1, yOfMinute(m_workTo) - 1)), work);
        p.setPen(hourLine);
        p.drawLine(x1 - 1, body.top(), x1 - 1, body.bottom());
    }
    // Turns the clip's top into a quarter of the day: scrolled by 336 at 48 pixels an hour, 336 *
    // 4 / 48 is 28, the 07:00 line. The loop ends at 96 to include the closing midnight.
    const int firstQuarter = std::max(0, (clip.top() - kHeaderHeight + verticalScrollBar()->value()) * 4 / m_hourHeight);
    for (int q = firstQuarter; q <= 96; ++q) {
        const int y = yOfMinute(q * 15);
        if (y > clip.bottom()) break;
        p.setPen(q % 4 == 0 ? hourLine : quarterLine);
        p.drawLine(body.left(), y, body.right(), y);
    }

    const bool dragging = m_drag.active;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        const QRect r = pieceRect(piece);
        if (!r.intersects(clip)) continue;
        // The dragged block is a ghost even where it overlaps, so the red mark is left off while
        // it is being moved.
        const BlockLook look = dragging && piece.index == m_drag.index ? BlockLook::Ghost
                               : m_overlaps[i]                         ? BlockLook::Overlapping
                                                                       : BlockLook::Plain;
        paintBlock(p, m_activities[static_cast<std::size_t>(piece.index)], piece, r, look, static_cast<int>(i), area);
    }
    if (dragging) {
        // The feedback: where the block will be, in its own colours, over the whole column.
        AgendaActivity moved = m_activities[static_cast<std::size_t>(m_drag.index)];
        moved.start = m_drag.start;
        moved.end = m_drag.end;
        for (Piece piece :
             layoutPieces({{minutesOf(moved.start), minutesOf(moved.end)}}, minutesOf(m_firstDay), days(), kStep)) {
            // The layout of this single span counts from 0; the real index is put in so that
            // paintBlock() recognises the selection.
            piece.index = m_drag.index;
            const QRect r = pieceRect(piece);
            if (r.intersects(clip)) paintBlock(p, moved, piece, r, BlockLook::Plain, -1, area);
        }
    }

    if (m_hasNow) {
        // Minutes since the first day's midnight: 2160 is day 1 at minute 720, noon. Values
        // outside the period draw no line.
        const std::int64_t now = minutesOf(m_now) - minutesOf(m_firstDay);
        if (now >= 0 && now < static_cast<std::int64_t>(days()) * kMinutesPerDay) {
            const auto d = static_cast<std::size_t>(now / kMinutesPerDay);
            const int y = yOfMinute(static_cast<int>(now % kMinutesPerDay));
            p.setPen(QPen(QColor(0xD0, 0x20, 0x20), 2));
            p.drawLine(kAxisWidth + m_dayX[d] - scrollX, y, kAxisWidth + m_dayX[d + 1] - scrollX - 1, y);
        }
    }
    p.restore();

    // The time axis and the day headers stay in place over the scrolled body.
    if (clip.left() < kAxisWidth) {
        p.fillRect(QRect(0, kHeaderHeight, kAxisWidth, body.height()), pal.color(QPalette::Window));
        p.setPen(pal.color(QPalette::WindowText));
        p.save();
        // Keeps labels that are scrolled partly above the body out of the header.
        p.setClipRect(QRect(0, kHeaderHeight, kAxisWidth, body.height()));
        for (int h = 0; h < 24; ++h) {
            const int y = yOfMinute(h * 60);
            p.drawText(QRect(0, y + 1, kAxisWidth - 6, m_hourHeight / 2), Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("%1:00").arg(h, 2, 10, QChar(u'0')));
        }
        p.restore();
    }
    if (clip.top() < kHeaderHeight) {
        p.fillRect(QRect(0, 0, viewport()->width(), kHeaderHeight), pal.color(QPalette::Window));
        p.save();
        // Starts right of the axis, so that a column scrolled to the left does not paint over the
        // corner.
        p.setClipRect(QRect(kAxisWidth, 0, body.width(), kHeaderHeight));
        // -1 is no midnight, so without a current time no header is bold.
        const std::int64_t today = m_hasNow ? minutesOf(fw::DateOf(m_now)) : -1;
        for (int d = 0; d < days(); ++d) {
            const fw::TDateTime day = m_firstDay + d;
            const QRect cell(QPoint(kAxisWidth + m_dayX[static_cast<std::size_t>(d)] - scrollX, 0),
                             QPoint(kAxisWidth + m_dayX[static_cast<std::size_t>(d) + 1] - scrollX - 1, kHeaderHeight - 1));
            QFont f = font();
            f.setBold(minutesOf(day) == today);
            p.setFont(f);
            p.setPen(pal.color(QPalette::WindowText));
            const QString name = fw::NomeDia(day);
            const QString text = m_mode == Mode::Day ? name + QStringLiteral(", ") + fw::DateToStr(day)
                                                     : name.left(3) + u' ' + fw::DateToStr(day).left(5);
            p.drawText(cell, Qt::AlignCenter, text);
            p.setPen(hourLine);
            p.drawLine(cell.right(), 0, cell.right(), kHeaderHeight);
        }
        p.restore();
        p.setPen(hourLine);
        p.drawLine(0, kHeaderHeight - 1, viewport()->width(), kHeaderHeight - 1);
    }
}

// ---- the mouse ---------------------------------------------------------------------------------

void AgendaView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.piece < 0) {
        select(-1);
        return;
    }
    const Piece& piece = m_pieces[static_cast<std::size_t>(hit.piece)];
    // Comes before the read-only test, so that a read-only view still selects.
    select(piece.index);
    if (m_readOnly) return;
    const AgendaActivity& a = m_activities[static_cast<std::size_t>(piece.index)];
    // Not active yet: a press becomes a drag only in mouseMoveEvent(). The times start as the
    // activity's own. m_drag is set before the signal, so a handler that cancels the drag finds
    // it.
    m_drag = Drag{piece.index, hit.grip, event->position().toPoint(), dayAt(event->position().toPoint().x()), false,
                  a.start, a.end};
    emit dragStarted(piece.index);
}

void AgendaView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_drag.index < 0 || !(event->buttons() & Qt::LeftButton)) {
        // The pointer tells what a press here would do.
        const Hit hit = m_readOnly ? Hit{} : hitAt(pos);
        viewport()->setCursor(hit.piece < 0               ? Qt::ArrowCursor
                              : hit.grip == Grip::Move    ? Qt::SizeAllCursor
                                                          : Qt::SizeVerCursor);
        return;
    }
    // The threshold counts only until the drag begins; afterwards small moves back towards the
    // origin are followed too.
    if (!m_drag.active && (pos - m_drag.origin).manhattanLength() < QApplication::startDragDistance()) return;
    const QRect before = feedbackRect();
    m_drag.active = true;
    dragTo(pos);
    viewport()->update(before | feedbackRect());
}

void AgendaView::dragTo(const QPoint& pos) {
    const AgendaActivity& a = m_activities[static_cast<std::size_t>(m_drag.index)];
    // Measured from the press, not from the last move, so rounding does not add up. At 48 pixels
    // an hour, 26 pixels are 32 minutes before snapping.
    const std::int64_t minutes = snapMinutes((pos.y() - m_drag.origin.y()) * 60 / m_hourHeight, kStep);
    const double delta = static_cast<double>(minutes) / kMinutesPerDay;
    const double step = static_cast<double>(kStep) / kMinutesPerDay;
    switch (m_drag.grip) {
        case Grip::Move: {
            const int days = m_mode == Mode::Week ? dayAt(pos.x()) - m_drag.originDay : 0;
            // A time counts in days, so whole columns are added directly. Both ends shift alike
            // and the duration stays.
            m_drag.start = a.start + delta + days;
            m_drag.end = a.end + delta + days;
            break;
        }
        case Grip::Start:
            // Moving earlier is free; moving later stops one step before the end. With a step of
            // 15, 09:00 to 10:00 dragged down by 90 minutes starts at 09:45. An activity already
            // shorter than a step keeps its start instead of being pushed earlier.
            m_drag.start = minutes <= 0 ? a.start + delta : std::min(a.start + delta, std::max(a.start, a.end - step));
            m_drag.end = a.end;
            break;
        case Grip::End:
            m_drag.start = a.start;
            // The mirror case: 09:00 to 10:00 with its end dragged up by 90 minutes ends at 09:15,
            // and a shorter activity keeps its end.
            m_drag.end = minutes >= 0 ? a.end + delta : std::max(a.end + delta, std::min(a.end, a.start + step));
            break;
    }
}

void AgendaView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    const Drag drag = m_drag;
    // Cleared before change(), so that handlers of activityChanged find no drag under way.
    m_drag = Drag{};
    if (!drag.active) return;
    // Needed even though change() lays out again: a block dropped where it began returns early
    // there, and the ghost would stay on screen.
    viewport()->update();
    change(drag.index, drag.start, drag.end);
}

void AgendaView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.piece < 0) return;
    // The release that follows a double click must find no drag to drop.
    m_drag = Drag{};
    const int index = m_pieces[static_cast<std::size_t>(hit.piece)].index;
    select(index);
    emit openRequested(index);
}

// Resetting m_drag is enough to put the block back, because a drag never writes to m_activities. A
// repaint is needed only if a preview was showing.
void AgendaView::cancelDrag() {
    const bool shown = m_drag.active;
    m_drag = Drag{};
    if (shown) viewport()->update();
}

void AgendaView::change(int index, fw::TDateTime start, fw::TDateTime end) {
    AgendaActivity& a = m_activities[static_cast<std::size_t>(index)];
    // Compared in whole minutes, so that rounding in the day fractions does not pass for a change.
    if (minutesOf(start) == minutesOf(a.start) && minutesOf(end) == minutesOf(a.end)) return;
    const fw::TDateTime oldStart = a.start;
    const fw::TDateTime oldEnd = a.end;
    a.start = start;
    a.end = end;
    relayout();
    // Must follow relayout(), since it looks up the activity's new rectangles.
    ensureVisible(index);
    // The activity already holds its new times; the old ones go along for a handler that has to
    // put them back.
    emit activityChanged(index, oldStart, oldEnd);
}

// ---- the keys ----------------------------------------------------------------------------------

std::vector<int> AgendaView::timeOrder() const {
    std::vector<int> order;
    for (const Piece& p : m_pieces)
        if (std::find(order.begin(), order.end(), p.index) == order.end()) order.push_back(p.index);
    std::sort(order.begin(), order.end(), [this](int x, int y) {
        const AgendaActivity& a = m_activities[static_cast<std::size_t>(x)];
        const AgendaActivity& b = m_activities[static_cast<std::size_t>(y)];
        if (minutesOf(a.start) != minutesOf(b.start)) return minutesOf(a.start) < minutesOf(b.start);
        if (minutesOf(a.end) != minutesOf(b.end)) return minutesOf(a.end) < minutesOf(b.end);
        return x < y;
    });
    return order;
}

bool AgendaView::focusNextPrevChild(bool next) {
    if (!hasFocus() || m_drag.active) return QAbstractScrollArea::focusNextPrevChild(next);
    const std::vector<int> order = timeOrder();
    const auto at = std::find(order.begin(), order.end(), m_selected);
    // With nothing selected, or a selection outside the period, Tab enters at the first block and
    // Shift+Tab at the last. Without blocks the focus moves on at once.
    if (at == order.end()) {
        if (order.empty()) return QAbstractScrollArea::focusNextPrevChild(next);
        select(next ? order.front() : order.back());
        return true;
    }
    // Past the last block (or before the first) the focus moves on to the screen's other fields.
    if (next ? at + 1 == order.end() : at == order.begin()) return QAbstractScrollArea::focusNextPrevChild(next);
    select(next ? *(at + 1) : *(at - 1));
    return true;
}

void AgendaView::nudge(std::int64_t minutes, bool endOnly) {
    if (m_selected < 0 || m_readOnly) return;
    const AgendaActivity& a = m_activities[static_cast<std::size_t>(m_selected)];
    const double delta = static_cast<double>(minutes) / kMinutesPerDay;
    if (!endOnly) return change(m_selected, a.start + delta, a.end + delta);
    const double step = static_cast<double>(kStep) / kMinutesPerDay;
    // Only shortening is checked: with a step of 15, 09:00 to 09:15 cannot lose another 15
    // minutes, while lengthening is always allowed.
    if (delta < 0 && a.end + delta < a.start + step) return;  // the end stays after the start
    change(m_selected, a.start, a.end + delta);
}

void AgendaView::keyPressEvent(QKeyEvent* event) {
    if (m_drag.index >= 0) {
        // Escape during a drag puts the block back; other keys wait for the drop.
        if (event->key() == Qt::Key_Escape) cancelDrag();
        m_drag = Drag{};
        return event->accept();
    }
    // Shift with Up or Down moves only the end; Left and Right ignore it and move the whole
    // activity by a day.
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Up: return nudge(-kStep, shift);
        case Qt::Key_Down: return nudge(kStep, shift);
        case Qt::Key_Left:
        case Qt::Key_Right:
            // Outside the week view the key is left to the parent through ignore() below.
            if (m_mode != Mode::Week) break;
            return nudge((event->key() == Qt::Key_Left ? -1 : 1) * kMinutesPerDay, false);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The key counts as handled even with nothing selected, so it does not travel on to
            // the parent.
            if (m_selected >= 0) emit openRequested(m_selected);
            return;
        default: break;
    }
    event->ignore();
}

bool AgendaView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        if (hit.piece < 0) {
            QToolTip::hideText();
        } else {
            const Piece& piece = m_pieces[static_cast<std::size_t>(hit.piece)];
            // Shows the full text even for blocks too low to carry any. The rectangle makes Qt
            // hide the tip once the pointer leaves this piece.
            QToolTip::showText(help->globalPos(), fullText(m_activities[static_cast<std::size_t>(piece.index)]),
                               viewport(), pieceRect(piece));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace vor::agenda
