// What changed from one frame to the next, as rectangles, and a frame's
// rectangle copied at a whole-number scale (frame_changes.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "frame_changes.h"

// Lets gtest print rectangles readably when a comparison fails. It stands outside the unnamed
// namespace, beside FrameRect's own scope, so that argument-dependent lookup from inside gtest
// finds it.
std::ostream& operator<<(std::ostream& out, const FrameRect& r)
{
    return out << "{" << r.x << "," << r.y << " " << r.width << "x" << r.height << "}";
}

namespace {

TEST(FrameChanges, CoverEveryChangedPixelWithAFewRectanglesAndKeepTheFrame)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> changed;
        std::vector<FrameRect> rects;
    };
    std::vector<std::pair<int, int>> everyOtherRow;
    for (int y = 100; y < 140; y += 2) {
        everyOtherRow.emplace_back(7, y);
    }
    // Changed rows that touch merge into one rectangle spanning their outermost columns: x 3, 9
    // and 6 in rows 10 to 12 give x 3, width 7, height 3. An unchanged row between them starts a
    // new one. With 20 separate rows the first seven keep their own, and the last rectangle takes
    // in rows 114 to 138, 25 high.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one pixel", {{5, 7}}, {{5, 7, 1, 1}}},
        {"the corners", {{0, 0}, {639, 479}}, {{0, 0, 1, 1}, {639, 479, 1, 1}}},
        {"rows next to each other", {{3, 10}, {9, 11}, {6, 12}}, {{3, 10, 7, 3}}},
        {"a row between", {{3, 10}, {3, 12}}, {{3, 10, 1, 1}, {3, 12, 1, 1}}},
        {"two in one row", {{20, 50}, {600, 50}}, {{20, 50, 581, 1}}},
        {"more than the most",
         everyOtherRow,
         {{7, 100, 1, 1}, {7, 102, 1, 1}, {7, 104, 1, 1}, {7, 106, 1, 1}, {7, 108, 1, 1}, {7, 110, 1, 1},
          {7, 112, 1, 1}, {7, 114, 1, 25}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> shown(ScreenWidth * ScreenHeight, 0xFF102030);
        std::vector<std::uint32_t> frame = shown;
        for (const auto& [x, y] : c.changed) {
            frame[y * ScreenWidth + x] = 0xFFFFFFFF;
        }
        FrameRect rects[MostFrameRects];
        const int count = TakeFrameChanges(frame.data(), shown.data(), rects);
        EXPECT_EQ(std::vector<FrameRect>(rects, rects + count), c.rects) << c.what;
        EXPECT_EQ(shown, frame) << c.what;
        // The first call brought `shown` up to date, so the same frame now has no changes.
        EXPECT_EQ(TakeFrameChanges(frame.data(), shown.data(), rects), 0) << c.what << ", again";
    }
}

TEST(FrameChanges, ARectangleIsCopiedAsSquaresOfItsScaleAndNothingAroundIt)
{
    std::vector<std::uint32_t> frame(ScreenWidth * ScreenHeight);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Each pixel gets its own nonzero value, so a wrong source pixel or a write outside the
        // rectangle shows up against the zeroed target.
        frame[i] = static_cast<std::uint32_t>(i) | 0xFF000000u;
    }
    constexpr int scale = 3;
    constexpr int pitch = 40;
    constexpr int left = 2;
    constexpr int top = 1;
    const FrameRect rect{5, 6, 3, 2};
    std::vector<std::uint32_t> to(pitch * 40, 0);
    // `left` and `top` place the whole frame's corner, not the rectangle's: pixel 5,6 lands at 2 +
    // 5 * 3 = 17 across and 1 + 6 * 3 = 19 down.
    CopyFrameScaled(frame.data(), rect, scale, to.data(), pitch, left, top);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < pitch; ++x) {
            const int fx = (x - left) / scale;
            const int fy = (y - top) / scale;
            // The checks against left and top are needed because division rounds toward zero: x =
            // 1 would otherwise count as frame column 0.
            const bool inside = x >= left && y >= top && fx >= rect.x && fx < rect.x + rect.width && fy >= rect.y &&
                                fy < rect.y + rect.height;
            EXPECT_EQ(to[y * pitch + x], inside ? frame[fy * ScreenWidth + fx] : 0u) << x << "," << y;
        }
    }
}

}  // namespace
