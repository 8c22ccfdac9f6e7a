// What changed from one frame to the next, as a few rectangles, and a
// frame's rectangle copied at a whole-number scale: for a window whose
// pixels are sent to the screen only where the frame changed (in play, the
// head, the counters and the star). Pure, for the tests.
#pragma once

#include <cstdint>

#include "../platform/platform.h"

struct FrameRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FrameRect&) const = default;
};

constexpr int MostFrameRects = 8;

// Compares `frame` with `shown` (the frame last shown) row by row, copies
// what differs into `shown`, and fills `rects` with rectangles that cover
// every change: rows next to each other that both change make one, as wide
// as their changes reach. Gives their count, 0 when nothing changed; the
// last of MostFrameRects takes in whatever changed below it.
int TakeFrameChanges(const std::uint32_t* frame, std::uint32_t* shown, FrameRect* rects);

// Where a frame may differ from the one shown, in stretches of a row:
// bit c of rows[y] stands for columns [c * StretchWidth, (c + 1) *
// StretchWidth) of row y. Outside them the two are the same.
constexpr int StretchWidth = 32;
constexpr int RowStretches = ScreenWidth / StretchWidth;
static_assert(ScreenWidth % StretchWidth == 0 && RowStretches <= 32, "a row's stretches fit a mask");
constexpr std::uint32_t WholeRow = RowStretches == 32 ? ~0u : (1u << RowStretches) - 1;
struct MayDiffer {
    std::uint32_t rows[ScreenHeight];
};

// TakeFrameChanges, looking only where `mayDiffer` says.
int TakeFrameChangesWithin(const std::uint32_t* frame, std::uint32_t* shown, const MayDiffer& mayDiffer,
                           FrameRect* rects);

// What changed in a frame: its rectangles, none when nothing did.
struct FrameChanges {
    int count = 0;
    FrameRect rects[MostFrameRects];
};

// A picture the frame is copied into: `pitch` pixels a row, of which
// `width` x `height` are its own. Whatever lies outside it is never written.
struct FrameTarget {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
};

// Copies `rect` of the frame into `to` with each pixel an NxN square,
// N = `scale`: the rectangle's top-left pixel lands at (left + rect.x *
// scale, top + rect.y * scale), and only what falls inside the target is
// written (a window smaller than the frame shows the part that fits). Gives
// the rectangle of the target written, empty when none. Alpha is left as
// the frame has it (opaque). With swapRedBlue the picture's pixels hold red
// where the frame's hold blue and the other way round (a page's canvas, red
// first in memory).
FrameRect CopyFrameScaled(const std::uint32_t* frame, const FrameRect& rect, int scale, const FrameTarget& to,
                          int left, int top, bool swapRedBlue = false);
