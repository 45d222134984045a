// Where the blocks of an operator's agenda go: each activity cut into one piece per day column
// it covers, and the pieces that overlap in a column put side by side, each in a lane of its
// own, so that every one stays readable. Pure arithmetic on whole minutes, free of Qt's widgets,
// so the placement can be checked case by case.
#pragma once

#include <cstdint>
#include <vector>

namespace vor::agenda {

inline constexpr int kMinutesPerDay = 24 * 60;

// An activity's span in whole minutes from a fixed origin (the system's day 0), end after start;
// an end not after the start is taken as a start of zero length.
struct Span {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

// One day column's piece of an activity.
struct Piece {
    int index = 0;          // of the span in the input
    int day = 0;            // column, 0 = the view's first day
    int from = 0;           // minutes after the column's midnight, 0..1439
    int to = 0;             // minutes after the column's midnight, from < to <= 1440
    bool cutBefore = false; // the activity starts before this piece (an earlier day, or before the view)
    bool cutAfter = false;  // the activity goes on after this piece
    int lane = 0;           // 0-based, from the left
    int lanes = 1;          // lanes of the group of pieces this one overlaps with, directly or through others
};

// The pieces of spans inside the days from firstDay (minutes of its midnight from the origin)
// for days columns, in the order of day, then start, then the longer first. A piece is drawn at
// least minLength minutes tall, and that drawn extent is what decides an overlap, so two short
// activities close together never cover each other. Pieces that merely touch (one ends where
// the next starts) share a lane. Spans wholly outside the view give no piece. Never fails.
[[nodiscard]] std::vector<Piece> layoutPieces(const std::vector<Span>& spans, std::int64_t firstDay, int days,
                                              int minLength);

// The most lanes any group of the column day needs (1 for an empty column).
[[nodiscard]] int lanesOfDay(const std::vector<Piece>& pieces, int day);

// A minute count moved to the nearest multiple of step (halves away from zero).
[[nodiscard]] std::int64_t snapMinutes(std::int64_t minutes, int step);

}  // namespace vor::agenda
