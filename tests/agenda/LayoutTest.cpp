// Where the agenda puts its blocks: one piece per day column an activity covers, and
// overlapping pieces side by side in lanes of their own.
#include "agenda/Layout.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace vor::agenda {
namespace {

// Day 45362 is 11 March 2024 on the day count that the date values use. The 64-bit literal makes
// the product 64-bit, the type the spans are written in.
constexpr std::int64_t kDay0 = 45362LL * kMinutesPerDay;  // a Monday's midnight

// Counts absolute minutes, so a negative day reaches back before the view: at(-1, 12) is noon on
// the Sunday, 720 minutes before kDay0.
std::int64_t at(int day, int hour, int minute = 0) { return kDay0 + day * kMinutesPerDay + hour * 60 + minute; }
// Minutes from a column's own midnight, the scale of from and to in the expected pieces: hm(10,
// 30) is 630, and 1440 is the column's end.
int hm(int hour, int minute = 0) { return hour * 60 + minute; }

// Mirrors the fields of Piece that the test checks, adding the equality and the printing that
// EXPECT_EQ needs for whole vectors. A field added here must also go into both operators and the
// push_back below, or a difference in it goes unnoticed.
struct Expected {
    int index, day, from, to;
    bool cutBefore, cutAfter;
    // lane counts from 0, while lanes is how many the overlapping group shares, so the last of
    // three nested pieces is 2 of 3.
    int lane, lanes;
    friend bool operator==(const Expected& a, const Expected& b) {
        return std::tie(a.index, a.day, a.from, a.to, a.cutBefore, a.cutAfter, a.lane, a.lanes) ==
               std::tie(b.index, b.day, b.from, b.to, b.cutBefore, b.cutAfter, b.lane, b.lanes);
    }
    friend std::ostream& operator<<(std::ostream& os, const Expected& e) {
        return os << "{#" << e.index << " day " << e.day << " " << e.from << "-" << e.to << (e.cutBefore ? " cut<" : "")
                  << (e.cutAfter ? " cut>" : "") << " lane " << e.lane << "/" << e.lanes << "}";
    }
};

// An expected index is a position in spans, whereas pieces are listed by day and then by start, so
// the two orders can differ.
struct LaneCase {
    std::string name;
    std::vector<Span> spans;
    int days;
    std::vector<Expected> pieces;
};

// Every activity keeps a lane of its own while it overlaps another, whatever the shape of the
// overlap, and is cut at the edges of its day column and of the view.
TEST(AgendaLayout, OverlappingActivitiesEachGetALaneAndCutsAreMarked) {
    // Ends are exclusive, so 13:30 can both end one piece and start the next in lane 0. With the
    // 15-minute minimum, 09:00-09:05 takes up room until 09:15 and pushes the 09:10 piece into
    // lane 1, yet its to stays 09:05.
    const std::vector<LaneCase> cases = {
        {"none", {}, 1, {}},
        {"two overlapping",
         {{at(0, 10), at(0, 12)}, {at(0, 9), at(0, 10, 30)}},
         1,
         {{1, 0, hm(9), hm(10, 30), false, false, 0, 2}, {0, 0, hm(10), hm(12), false, false, 1, 2}}},
        {"three nested",
         {{at(0, 9, 30), at(0, 10)}, {at(0, 8), at(0, 12)}, {at(0, 9), at(0, 11)}},
         1,
         {{1, 0, hm(8), hm(12), false, false, 0, 3},
          {2, 0, hm(9), hm(11), false, false, 1, 3},
          {0, 0, hm(9, 30), hm(10), false, false, 2, 3}}},
        {"touching ends share a lane",
         {{at(0, 13), at(0, 13, 30)}, {at(0, 13, 30), at(0, 15)}},
         1,
         {{0, 0, hm(13), hm(13, 30), false, false, 0, 1}, {1, 0, hm(13, 30), hm(15), false, false, 0, 1}}},
        {"a later group starts again at one lane",
         {{at(0, 9), at(0, 10)}, {at(0, 9, 30), at(0, 10, 30)}, {at(0, 11), at(0, 12)}},
         1,
         {{0, 0, hm(9), hm(10), false, false, 0, 2},
          {1, 0, hm(9, 30), hm(10, 30), false, false, 1, 2},
          {2, 0, hm(11), hm(12), false, false, 0, 1}}},
        {"crossing midnight in the week: one piece each side",
         {{at(0, 22), at(1, 2)}, {at(1, 1), at(1, 3)}},
         7,
         {{0, 0, hm(22), 1440, false, true, 0, 1},
          {0, 1, 0, hm(2), true, false, 0, 2},
          {1, 1, hm(1), hm(3), false, false, 1, 2}}},
        {"crossing midnight out of a one-day view",
         {{at(0, 22), at(1, 2)}},
         1,
         {{0, 0, hm(22), 1440, false, true, 0, 1}}},
        {"longer than the view: cut at both edges",
         {{at(-1, 12), at(1, 12)}, {at(0, 10), at(0, 11)}},
         1,
         {{0, 0, 0, 1440, true, true, 0, 2}, {1, 0, hm(10), hm(11), false, false, 1, 2}}},
        {"ending at the view's first midnight, or starting at its end: not in it",
         {{at(-1, 20), at(0, 0)}, {at(1, 0), at(1, 2)}},
         1,
         {}},
        {"short ones close together are drawn a quarter tall and so do not cover each other",
         {{at(0, 9), at(0, 9, 5)}, {at(0, 9, 10), at(0, 9, 20)}},
         1,
         {{0, 0, hm(9), hm(9, 5), false, false, 0, 2}, {1, 0, hm(9, 10), hm(9, 20), false, false, 1, 2}}},
        {"zero length at midnight still shows",
         {{at(0, 0), at(0, 0)}},
         1,
         {{0, 0, 0, 0, false, false, 0, 1}}},
    };
    for (const LaneCase& c : cases) {
        std::vector<Expected> got;
        for (const Piece& p : layoutPieces(c.spans, kDay0, c.days, 15))
            got.push_back({p.index, p.day, p.from, p.to, p.cutBefore, p.cutAfter, p.lane, p.lanes});
        // Compares count and order as well as values; a mismatch does not stop the remaining
        // cases.
        EXPECT_EQ(got, c.pieces) << c.name;
    }
}

// A drag's distance goes to the nearest quarter hour, either way.
TEST(AgendaLayout, SnapsToTheNearestStep) {
    // The turning point is 7.5 minutes, so no whole minute is a tie. Negative distances round by
    // size, not toward zero: -8 gives -15, and -52 is 7 from -45 but 8 from -60.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {0, 0}, {7, 0}, {8, 15}, {22, 15}, {23, 30}, {-7, 0}, {-8, -15}, {-52, -45}, {120, 120}};
    for (auto [minutes, snapped] : cases) EXPECT_EQ(snapMinutes(minutes, 15), snapped) << minutes;
}

}  // namespace
}  // namespace vor::agenda
