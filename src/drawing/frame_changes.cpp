// What changed from one frame to the next (frame_changes.h).
#include "frame_changes.h"

#include <algorithm>
#include <cstring>

namespace {

// Whether a stretch of a row is as it was shown: its pixels XORed with the
// shown ones and ORed together, a few vector instructions, rather than a
// call of the C library's memcmp for so short a span (which under Wine's
// msvcrt compares byte by byte, and so took a quarter of a frame of play).
bool SameStretch(const std::uint32_t* row, const std::uint32_t* kept)
{
    std::uint32_t differs = 0;
    for (int i = 0; i < StretchWidth; ++i) {
        differs |= row[i] ^ kept[i];
    }
    return differs == 0;
}

// The first and last columns of a row that differ within the stretches
// `mask` names; false when none does.
bool FindRowChange(const std::uint32_t* row, const std::uint32_t* kept, std::uint32_t mask, int& left, int& right)
{
    left = -1;
    while (mask != 0) {
        const int stretch = __builtin_ctz(mask);
        mask &= mask - 1;
        const int begin = stretch * StretchWidth;
        if (SameStretch(row + begin, kept + begin)) {
            continue;
        }
        int end = begin + StretchWidth - 1;
        while (row[end] == kept[end]) {
            --end;
        }
        if (left < 0) {
            left = begin;
            while (row[left] == kept[left]) {
                ++left;
            }
        }
        right = end;
    }
    return left >= 0;
}

}  // namespace

int TakeFrameChangesWithin(const std::uint32_t* frame, std::uint32_t* shown, const MayDiffer& mayDiffer,
                           FrameRect* rects)
{
    int count = 0;
    bool open = false;  // rects[count - 1] reaches the row above
    for (int y = 0; y < ScreenHeight; ++y) {
        const std::uint32_t* row = frame + y * ScreenWidth;
        std::uint32_t* kept = shown + y * ScreenWidth;
        int left = 0;
        int right = 0;
        if (mayDiffer.rows[y] == 0 || !FindRowChange(row, kept, mayDiffer.rows[y], left, right)) {
            open = false;
            continue;
        }
        std::memcpy(kept + left, row + left, static_cast<std::size_t>(right - left + 1) * sizeof(std::uint32_t));
        if (!open && count < MostFrameRects) {
            rects[count++] = FrameRect{left, y, right - left + 1, 1};
            open = true;
            continue;
        }
        // The row joins the rectangle above it, or the last one.
        FrameRect& rect = rects[count - 1];
        const int x0 = std::min(rect.x, left);
        const int x1 = std::max(rect.x + rect.width, right + 1);
        rect.x = x0;
        rect.width = x1 - x0;
        rect.height = y + 1 - rect.y;
        open = true;
    }
    return count;
}

int TakeFrameChanges(const std::uint32_t* frame, std::uint32_t* shown, FrameRect* rects)
{
    static constexpr MayDiffer everywhere = [] {
        MayDiffer all{};
        for (std::uint32_t& row : all.rows) {
            row = WholeRow;
        }
        return all;
    }();
    return TakeFrameChangesWithin(frame, shown, everywhere, rects);
}

FrameRect CopyFrameScaled(const std::uint32_t* frame, const FrameRect& rect, int scale, const FrameTarget& to,
                          int left, int top, bool swapRedBlue)
{
    // The squares' span in the target, cut to the target's own pixels.
    const int fromX = left + rect.x * scale;
    const int fromY = top + rect.y * scale;
    const int x0 = std::max(0, fromX);
    const int y0 = std::max(0, fromY);
    const int x1 = std::min(to.width, fromX + rect.width * scale);
    const int y1 = std::min(to.height, fromY + rect.height * scale);
    if (x0 >= x1 || y0 >= y1) {
        return FrameRect{};
    }
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * sizeof(std::uint32_t);
    // Each frame row that reaches the target: its first target row drawn
    // pixel by pixel, the rest of its square's rows copied from it.
    for (int y = (y0 - top) / scale; y < ScreenHeight && top + y * scale < y1; ++y) {
        const int rowStart = std::max(y0, top + y * scale);
        const int rowEnd = std::min(y1, top + (y + 1) * scale);
        const std::uint32_t* from = frame + y * ScreenWidth;
        std::uint32_t* first = to.pixels + static_cast<std::ptrdiff_t>(rowStart) * to.pitch;
        for (int x = x0; x < x1;) {
            const int column = (x - left) / scale;
            std::uint32_t pixel = from[column];
            if (swapRedBlue) {
                pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
            }
            const int end = std::min(x1, left + (column + 1) * scale);
            for (; x < end; ++x) {
                first[x] = pixel;
            }
        }
        for (int row = rowStart + 1; row < rowEnd; ++row) {
            std::memcpy(to.pixels + static_cast<std::ptrdiff_t>(row) * to.pitch + x0, first + x0, bytes);
        }
    }
    return FrameRect{x0, y0, x1 - x0, y1 - y0};
}
