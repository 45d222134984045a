/*
 * Cuts activity spans into pieces per day column and gives overlapping pieces lanes side by side.
 * Data flows one way: layoutPieces clips each span to the view, cuts it at every midnight, sorts
 * the pieces, and hands each day's run to assignLanes, which fills in the lane numbers in place.
 * The sort has to come before the lanes, since the lane search looks only at pieces already
 * placed. No state is kept between calls.
 */
#include "Layout.h"

#include <algorithm>
#include <cassert>

namespace vor::agenda {

namespace {

// Lanes for the pieces of one column, already in start order: each piece takes the leftmost
// lane whose last piece has ended; a group closes when no piece of it reaches the next start.
void assignLanes(std::vector<Piece>& pieces, std::size_t first, std::size_t last, int minLength) {
    // With minLength 30, a piece from 600 to 605 counts as ending at 630, and one starting at 1430
    // ends at 1440, never past midnight.
    const auto drawnEnd = [minLength](const Piece& p) { return std::max(p.to, std::min(p.from + minLength, kMinutesPerDay)); };
    std::vector<int> laneEnds;  // the drawn end of the last piece in each lane of the open group
    std::size_t groupStart = first;
    int groupEnd = -1;
    const auto closeGroup = [&](std::size_t end) {
        const int lanes = static_cast<int>(laneEnds.size());
        for (std::size_t i = groupStart; i < end; ++i) pieces[i].lanes = lanes;
        laneEnds.clear();
        groupStart = end;
    };
    for (std::size_t i = first; i < last; ++i) {
        Piece& p = pieces[i];
        // For pieces 540-600, 570-660 and 600-630 with minLength 15 the lanes are 0, 1 and 0, and
        // all three get lanes = 2. A next piece at 660 reaches groupEnd and opens a new group.
        if (i > first && p.from >= groupEnd) closeGroup(i);
        auto free = std::find_if(laneEnds.begin(), laneEnds.end(), [&](int end) { return end <= p.from; });
        const int end = drawnEnd(p);
        if (free == laneEnds.end()) {
            p.lane = static_cast<int>(laneEnds.size());
            laneEnds.push_back(end);
        } else {
            p.lane = static_cast<int>(free - laneEnds.begin());
            *free = end;
        }
        groupEnd = std::max(groupEnd, end);
    }
    // No later piece closes the last group, so without this call its pieces would keep the default
    // of one lane.
    closeGroup(last);
}

}  // namespace

std::vector<Piece> layoutPieces(const std::vector<Span>& spans, std::int64_t firstDay, int days, int minLength) {
    std::vector<Piece> pieces;
    if (days <= 0) return pieces;
    const std::int64_t viewEnd = firstDay + static_cast<std::int64_t>(days) * kMinutesPerDay;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const std::int64_t start = spans[i].start;
        const std::int64_t end = std::max(spans[i].end, start);
        // A zero-length activity still shows, in the column of its start.
        if (end < firstDay || start >= viewEnd || (end == firstDay && end > start)) continue;
        const std::int64_t from = std::max(start, firstDay);
        const std::int64_t to = std::min(end, viewEnd);
        auto day = static_cast<int>((from - firstDay) / kMinutesPerDay);
        for (; day < days; ++day) {
            const std::int64_t dayStart = firstDay + static_cast<std::int64_t>(day) * kMinutesPerDay;
            if (dayStart >= to && !(dayStart == from)) break;
            Piece p;
            p.index = static_cast<int>(i);
            p.day = day;
            p.from = static_cast<int>(std::max(from, dayStart) - dayStart);
            p.to = static_cast<int>(std::min(to, dayStart + kMinutesPerDay) - dayStart);
            if (p.to <= p.from) p.to = p.from;  // zero length: only its start
            // Both flags compare with the unclipped span, so a cut at the edge of the view counts
            // too. With firstDay 0, a span 1380-1500 gives 1380-1440 with cutAfter on day 0 and
            // 0-60 with cutBefore on day 1.
            p.cutBefore = start < dayStart + p.from;
            p.cutAfter = end > dayStart + p.to;
            pieces.push_back(p);
            // Stopping on equality keeps a span that ends exactly at midnight from leaving an
            // empty piece in the next column.
            if (to <= dayStart + kMinutesPerDay) break;
        }
    }
    // assignLanes relies on days being contiguous and starts ascending. The index settles full
    // ties, because std::sort is not stable and equal blocks could otherwise swap lanes.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        if (a.day != b.day) return a.day < b.day;
        if (a.from != b.from) return a.from < b.from;
        if (a.to != b.to) return a.to > b.to;
        return a.index < b.index;
    });
    for (std::size_t first = 0; first < pieces.size();) {
        std::size_t last = first;
        while (last < pieces.size() && pieces[last].day == pieces[first].day) ++last;
        assignLanes(pieces, first, last, minLength);
        first = last;
    }
    return pieces;
}

int lanesOfDay(const std::vector<Piece>& pieces, int day) {
    int lanes = 1;
    for (const Piece& p : pieces)
        if (p.day == day) lanes = std::max(lanes, p.lanes);
    return lanes;
}

// Integer division truncates toward zero, so negatives are mirrored to round alike: with step 15,
// 22 gives 15, 23 gives 30 and -23 gives -30.
std::int64_t snapMinutes(std::int64_t minutes, int step) {
    assert(step > 0);
    const std::int64_t half = step / 2;
    return minutes >= 0 ? (minutes + half) / step * step : -((-minutes + half) / step * step);
}

}  // namespace vor::agenda
