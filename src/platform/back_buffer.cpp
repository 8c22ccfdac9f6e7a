#include "back_buffer.h"

#include "png_decode.h"

#include <algorithm>
#include <cstring>
#include <new>


namespace {

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;

alignas(64) std::uint32_t backBuffer[ScreenWidth * ScreenHeight];

// A clear is only noted; it is carried out when something reads or draws
// into the buffer, unless that something is an opaque draw covering the
// whole screen (the background, every frame), which makes it unneeded.
bool clearPending = false;

void FillWith(std::uint32_t colour)
{
    std::fill_n(backBuffer, ScreenWidth * ScreenHeight, colour);
}

inline void SettleClear()
{
    if (clearPending) {
        clearPending = false;
        FillWith(OpaqueBlack);
    }
}

// Shorter copied or left-out stretches than this, next to a blended run,
// are blended along with it: blending handles alpha 0 and 255 exactly, and
// one longer run costs less than several short ones.
constexpr int ShortRun = 8;

// Four pixels side by side; the compiler turns the arithmetic on them into
// the processor's vector instructions (SSE2, NEON, ...), or plain code where
// there are none. Viewed as eight 16-bit lanes, each pixel 0xAARRGGBB holds
// two channels.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));

// colour * a + screen * (255 - a), rounded and divided by 255, for each of
// red, green and blue of four pixels. Red and blue are worked on in one
// pair of 16-bit lanes, green (beside alpha, whose result is dropped) in
// another; no lane exceeds 255 * 255 + 128. With t = x + 128,
// (t + (t >> 8)) >> 8 is x / 255 rounded for every x up to 255 * 255.
inline Pixels4 Blend4(Pixels4 source, Pixels4 screen)
{
    const Pixels4 alpha = source >> 24;
    const Lanes8 a = Lanes8(alpha | (alpha << 16));
    const Lanes8 na = 255 - a;
    Lanes8 redBlue = Lanes8(source & 0xFF00FFu) * a + Lanes8(screen & 0xFF00FFu) * na + 128;
    Lanes8 green = Lanes8((source >> 8) & 0xFF00FFu) * a + Lanes8((screen >> 8) & 0xFF00FFu) * na + 128;
    redBlue = (redBlue + (redBlue >> 8)) >> 8;
    green = (green + (green >> 8)) >> 8;
    return (Pixels4(redBlue) | (Pixels4(green) << 8)) | OpaqueBlack;
}

inline std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t screen)
{
    return Blend4(Pixels4{source}, Pixels4{screen})[0];
}

// A run blended four pixels at a time; the last one to three go through the
// same blend with the lanes beyond the run left empty.
void BlendRun(std::uint32_t* screen, const std::uint32_t* source, int count)
{
    Pixels4 s;
    Pixels4 d;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        std::memcpy(&s, source + i, sizeof s);
        std::memcpy(&d, screen + i, sizeof d);
        d = Blend4(s, d);
        std::memcpy(screen + i, &d, sizeof d);
    }
    if (i < count) {
        const std::size_t bytes = std::size_t(count - i) * sizeof(std::uint32_t);
        s = Pixels4{};
        d = Pixels4{};
        std::memcpy(&s, source + i, bytes);
        std::memcpy(&d, screen + i, bytes);
        d = Blend4(s, d);
        std::memcpy(screen + i, &d, bytes);
    }
}

// A row drawn without transparency from colours that may carry alpha.
void CopyOpaque(std::uint32_t* __restrict screen, const std::uint32_t* __restrict source, int count)
{
    for (int i = 0; i < count; ++i) {
        screen[i] = source[i] | OpaqueBlack;
    }
}

enum class PixelKind { LeftOut, Copied, Blended };

// How a draw with transparency treats a pixel of an image with or without
// transparency of its own.
PixelKind KindOf(std::uint32_t pixel, bool hasTransparency)
{
    if (!hasTransparency) {
        return pixel == OpaqueBlack ? PixelKind::LeftOut : PixelKind::Copied;
    }
    const std::uint32_t a = pixel >> 24;
    return a == 0 ? PixelKind::LeftOut : a == 255 ? PixelKind::Copied : PixelKind::Blended;
}

struct Stretch {
    int begin;
    int end;
    PixelKind kind;
};

// Cuts one row of an image's colours into runs, appending them to image.runs.
// `stretches` is scratch space of at least `width` entries.
void AddRowRuns(const std::uint32_t* row, int width, std::vector<Stretch>& stretches,
                DrawableImage& image)
{
    stretches.clear();
    for (int x = 0; x < width;) {
        const PixelKind kind = KindOf(row[x], image.hasTransparency);
        int end = x + 1;
        while (end < width && KindOf(row[end], image.hasTransparency) == kind) {
            ++end;
        }
        stretches.push_back({x, end, kind});
        x = end;
    }
    // Short stretches beside a blended one join it.
    const std::size_t count = stretches.size();
    for (std::size_t i = 0; i < count; ++i) {
        Stretch& s = stretches[i];
        const bool nextToBlend = (i > 0 && stretches[i - 1].kind == PixelKind::Blended) ||
                                 (i + 1 < count && stretches[i + 1].kind == PixelKind::Blended);
        if (s.kind != PixelKind::Blended && s.end - s.begin < ShortRun && nextToBlend) {
            s.kind = PixelKind::Blended;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Stretch& s = stretches[i];
        if (s.kind == PixelKind::LeftOut) {
            continue;
        }
        const bool blend = s.kind == PixelKind::Blended;
        if (!image.runs.empty() && image.runs.size() > image.rowRuns.back() &&
            image.runs.back().end == s.begin && image.runs.back().blend == blend) {
            image.runs.back().end = static_cast<std::uint16_t>(s.end);
        } else {
            image.runs.push_back({static_cast<std::uint16_t>(s.begin),
                                  static_cast<std::uint16_t>(s.end), blend});
        }
    }
}

}  // namespace

bool PrepareImage(const DecodedImage& decoded, int left, int top, int width, int height,
                  DrawableImage& image)
{
    image = DrawableImage{};
    try {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        image.width = width;
        image.height = height;
        image.hasTransparency = decoded.hasTransparency;
        image.pixels.resize(count);
        bool anyDrawn = false;
        bool allOpaque = true;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in =
                decoded.rgba.data() + (std::size_t(top + y) * std::size_t(decoded.width) + left) * 4;
            std::uint32_t* out = image.pixels.data() + std::size_t(y) * width;
            for (int x = 0; x < width; ++x, in += 4) {
                const std::uint32_t colour = (std::uint32_t{in[0]} << 16) |
                                             (std::uint32_t{in[1]} << 8) | in[2];
                // Without transparency of its own, an image keys out its
                // pure black when drawn with transparency.
                const std::uint32_t alpha = decoded.hasTransparency ? in[3] : colour == 0 ? 0 : 255;
                out[x] = ((decoded.hasTransparency ? alpha : 255) << 24) | colour;
                anyDrawn = anyDrawn || alpha != 0;
                allOpaque = allOpaque && alpha == 255;
            }
        }
        image.keyedEmpty = !anyDrawn;
        image.keyedOpaque = allOpaque;
        if (!image.keyedEmpty && !image.keyedOpaque) {
            std::vector<Stretch> stretches;
            stretches.reserve(std::size_t(width));
            image.rowRuns.reserve(std::size_t(height) + 1);
            for (int y = 0; y < height; ++y) {
                image.rowRuns.push_back(static_cast<std::uint32_t>(image.runs.size()));
                AddRowRuns(image.pixels.data() + std::size_t(y) * width, width, stretches, image);
            }
            image.rowRuns.push_back(static_cast<std::uint32_t>(image.runs.size()));
            image.runs.shrink_to_fit();
        }
    } catch (const std::bad_alloc&) {
        image = DrawableImage{};
        return false;
    }
    return true;
}

const std::uint32_t* BackBufferPixels()
{
    SettleClear();
    return backBuffer;
}

void BackBufferClear()
{
    clearPending = true;
}

void BackBufferFill(std::uint32_t colour)
{
    clearPending = false;
    FillWith(colour | OpaqueBlack);
}

namespace {

// Everything but single pixels; kept apart so that the single-pixel path
// in BackBufferDraw pays for no more than it uses.
[[gnu::noinline]] void DrawClipped(const DrawableImage& image, int x, int y, bool transparent)
{
    if (x >= ScreenWidth || y >= ScreenHeight || x <= -image.width || y <= -image.height) {
        return;
    }
    // The part of the image that lands on the screen: columns [left, right)
    // and rows [top, bottom) of the image.
    const int left = std::max(0, -x);
    const int top = std::max(0, -y);
    const int right = std::min(image.width, ScreenWidth - x);
    const int bottom = std::min(image.height, ScreenHeight - y);
    if (left >= right || top >= bottom) {
        return;
    }
    if (transparent && image.keyedEmpty) {
        return;
    }
    const bool opaque = !transparent || image.keyedOpaque;
    if (opaque && right - left == ScreenWidth && bottom - top == ScreenHeight) {
        clearPending = false;
    } else {
        SettleClear();
    }
    const std::uint32_t* pixels = image.pixels.data();
    if (opaque) {
        // Every pixel is opaque already unless the image has transparency
        // and is drawn without it.
        const bool forceOpaque = !transparent && image.hasTransparency && !image.keyedOpaque;
        const std::size_t bytes = std::size_t(right - left) * sizeof(std::uint32_t);
        for (int row = top; row < bottom; ++row) {
            std::uint32_t* to = backBuffer + ((y + row) * ScreenWidth + x + left);
            const std::uint32_t* from = pixels + std::size_t(row) * image.width + left;
            if (forceOpaque) {
                CopyOpaque(to, from, right - left);
            } else {
                std::memcpy(to, from, bytes);
            }
        }
        return;
    }
    const DrawRun* runs = image.runs.data();
    const std::uint32_t* rowRuns = image.rowRuns.data();
    for (int row = top; row < bottom; ++row) {
        const std::uint32_t* source = pixels + std::size_t(row) * image.width;
        // Screen pixel of image column c: screenRow[x + c].
        std::uint32_t* screenRow = backBuffer + (y + row) * ScreenWidth;
        const DrawRun* run = runs + rowRuns[row];
        const DrawRun* last = runs + rowRuns[row + 1];
        for (; run != last; ++run) {
            const int begin = std::max<int>(run->begin, left);
            const int end = std::min<int>(run->end, right);
            if (begin >= end) {
                if (run->begin >= right) {
                    break;
                }
                continue;
            }
            if (run->blend) {
                BlendRun(screenRow + (x + begin), source + begin, end - begin);
            } else {
                std::memcpy(screenRow + (x + begin), source + begin,
                            std::size_t(end - begin) * sizeof(std::uint32_t));
            }
        }
    }
}

}  // namespace

void BackBufferDraw(const DrawableImage& image, int x, int y, bool transparent)
{
    // The line's cells: one pixel, drawn thousands of times a frame.
    if (image.width == 1 && image.height == 1) {
        if (static_cast<unsigned>(x) >= unsigned{ScreenWidth} ||
            static_cast<unsigned>(y) >= unsigned{ScreenHeight}) {
            return;
        }
        SettleClear();
        std::uint32_t& screen = backBuffer[y * ScreenWidth + x];
        const std::uint32_t pixel = image.pixels[0];
        if (!transparent) {
            screen = pixel | OpaqueBlack;
            return;
        }
        if (!image.hasTransparency) {
            if (pixel != OpaqueBlack) {
                screen = pixel;
            }
            return;
        }
        const std::uint32_t a = pixel >> 24;
        if (a == 255) {
            screen = pixel;
        } else if (a != 0) {
            screen = BlendPixel(pixel, screen);
        }
        return;
    }
    DrawClipped(image, x, y, transparent);
}
