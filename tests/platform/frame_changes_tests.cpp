// What changed from one frame to the next, as rectangles, and a frame's
// rectangle copied at a whole-number scale (frame_changes.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "frame_changes.h"

// Lets a failed check print a rectangle as {3,10 7x3}. It stands outside the unnamed namespace so
// that GoogleTest's templates find it through the type of its argument.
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
    // Twenty changed rows, 100 to 138, each with an unchanged row after it, so that no two of them
    // touch and could share a rectangle.
    std::vector<std::pair<int, int>> everyOtherRow;
    for (int y = 100; y < 140; y += 2) {
        everyOtherRow.emplace_back(7, y);
    }
    // Changed rows that touch share one rectangle as wide as their outermost pixels: x from 3 to 9
    // is 7 wide. One row gives one rectangle however far apart its pixels are: 20 to 600 is 581.
    // When the rectangles run out, the last takes in all the rest, unchanged rows too: 114 to 138
    // is 25 rows.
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
        // The call also brings shown up to the new frame, which is why the same frame taken again
        // has no changes.
        EXPECT_EQ(shown, frame) << c.what;
        EXPECT_EQ(TakeFrameChanges(frame.data(), shown.data(), rects), 0) << c.what << ", again";
    }
}

// A frame whose every pixel differs from every other.
std::vector<std::uint32_t> NumberedFrame()
{
    std::vector<std::uint32_t> frame(ScreenWidth * ScreenHeight);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // A 640 by 480 frame has 307200 pixels, so its numbers stay below the top byte. With that
        // byte 0xFF, no pixel equals the 0 or the 0x12345678 that the tests below fill their
        // targets with.
        frame[i] = static_cast<std::uint32_t>(i) | 0xFF000000u;
    }
    return frame;
}

TEST(FrameChanges, ARectangleIsCopiedAsSquaresOfItsScaleAndNothingAroundIt)
{
    const std::vector<std::uint32_t> frame = NumberedFrame();
    constexpr int scale = 3;
    constexpr int pitch = 40;
    constexpr int left = 2;
    constexpr int top = 1;
    const FrameRect rect{5, 6, 3, 2};
    std::vector<std::uint32_t> to(pitch * 40, 0);
    const FrameRect written = CopyFrameScaled(frame.data(), rect, scale, FrameTarget{to.data(), pitch, pitch, 40},
                                              left, top);
    // The place is added after scaling: 2 + 5 * 3 = 17 across and 1 + 6 * 3 = 19 down, 9 by 6
    // pixels in size.
    EXPECT_EQ(written, (FrameRect{left + 5 * scale, top + 6 * scale, 3 * scale, 2 * scale}));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < pitch; ++x) {
            const int fx = (x - left) / scale;
            const int fy = (y - top) / scale;
            // Division rounds towards zero, so x = 0 gives (0 - 2) / 3 = 0, a real frame column.
            // Comparing x and y with the place first keeps the pixels before it out.
            const bool inside = x >= left && y >= top && fx >= rect.x && fx < rect.x + rect.width && fy >= rect.y &&
                                fy < rect.y + rect.height;
            EXPECT_EQ(to[y * pitch + x], inside ? frame[fy * ScreenWidth + fx] : 0u) << x << "," << y;
        }
    }
}

// A window made smaller than the frame from outside (a tiling window
// manager, xrandr, a display shrinking under full screen): the copy writes
// the part of the frame that falls inside the window's pixels and not one
// pixel past them, whatever the rectangle and the place.
TEST(FrameChanges, ACopyIntoAWindowSmallerThanTheFrameStaysInsideIt)
{
    struct Case {
        int width, height, scale, left, top;
        FrameRect rect;
    };
    // In the row at scale 2 the rectangle would cover 980 to 1019 across and 680 to 719 down, and
    // the window cuts it to 20 by 20 pixels. The window of no size at all must get no pixel.
    const Case cases[] = {
        {600, 400, 1, 0, 0, {0, 0, ScreenWidth, ScreenHeight}},
        {1000, 470, 1, 180, 0, {0, 0, ScreenWidth, ScreenHeight}},
        {630, 700, 1, 0, 110, {0, 0, ScreenWidth, ScreenHeight}},
        // The head at the bottom right, wholly outside the window.
        {600, 400, 1, 0, 0, {620, 450, 3, 2}},
        // A rectangle across the window's edge, at a scale.
        {1000, 700, 2, 0, 0, {490, 340, 20, 20}},
        {5, 7, 3, 1, 2, {0, 0, ScreenWidth, ScreenHeight}},
        {0, 0, 1, 0, 0, {0, 0, ScreenWidth, ScreenHeight}},
    };
    const std::vector<std::uint32_t> frame = NumberedFrame();
    constexpr std::uint32_t untouched = 0x12345678u;
    for (const Case& c : cases) {
        // Room around the window's own pixels on every side, to see a write
        // that strays.
        const int pitch = c.width + 16;
        const int rows = c.height + 16;
        std::vector<std::uint32_t> room(static_cast<std::size_t>(pitch) * rows, untouched);
        // The target starts 8 rows down and 8 pixels in, with the room's pitch but the window's
        // own size, so a stray write of up to 8 pixels lands in the room and is seen.
        const FrameTarget to{room.data() + 8 * pitch + 8, pitch, c.width, c.height};
        const FrameRect written = CopyFrameScaled(frame.data(), c.rect, c.scale, to, c.left, c.top);
        int count = 0;
        for (int y = -8; y < c.height + 8; ++y) {
            for (int x = -8; x < c.width + 8; ++x) {
                // The -1 is needed because division rounds towards zero: with left 1 and scale 3,
                // x = 0 would come out as frame column 0 and count as drawn.
                const int fx = x - c.left < 0 ? -1 : (x - c.left) / c.scale;
                const int fy = y - c.top < 0 ? -1 : (y - c.top) / c.scale;
                const bool drawn = x >= 0 && y >= 0 && x < c.width && y < c.height && fx >= c.rect.x &&
                                   fx < c.rect.x + c.rect.width && fy >= c.rect.y && fy < c.rect.y + c.rect.height;
                const std::uint32_t want = drawn ? frame[fy * ScreenWidth + fx] : untouched;
                // The count goes up for wrong pixels alone, and the first three of each window are
                // reported, so a copy gone wrong does not flood the output.
                if (room[(y + 8) * pitch + x + 8] != want && ++count <= 3) {
                    ADD_FAILURE() << c.width << "x" << c.height << " at " << x << "," << y;
                }
                // The returned rectangle must hold each pixel drawn. Together with the four checks
                // after the loops, it can neither leave out a written pixel nor reach past the
                // window, even for the rectangle wholly outside it.
                if (drawn) {
                    EXPECT_TRUE(x >= written.x && x < written.x + written.width && y >= written.y &&
                                y < written.y + written.height)
                        << c.width << "x" << c.height << ": " << written << " leaves out " << x << "," << y;
                }
            }
        }
        EXPECT_GE(written.x, 0);
        EXPECT_GE(written.y, 0);
        EXPECT_LE(written.x + written.width, c.width);
        EXPECT_LE(written.y + written.height, c.height);
    }
}

}  // namespace
