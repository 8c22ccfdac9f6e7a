#include "back_buffer.h"

#include "png_decode.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// colour * a + screen * (255 - a), rounded and divided by 255, for each of
// red, green and blue. With t = x + 128, (t + (t >> 8)) >> 8 is x / 255
// rounded for every x up to 255 * 255.
inline std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t screen)
{
    const std::uint32_t a = source >> 24;
    const std::uint32_t na = 255 - a;
    std::uint32_t redBlue = (source & 0xFF00FFu) * a + (screen & 0xFF00FFu) * na + 0x800080u;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    std::uint32_t green = ((source >> 8) & 0xFFu) * a + ((screen >> 8) & 0xFFu) * na + 0x80u;
    green = ((green + (green >> 8)) >> 8) & 0xFFu;
    return OpaqueBlack | redBlue | (green << 8);
}

#if defined(__x86_64__) && defined(__GNUC__)
// BlendRun (below) on processors with AVX2, eight pixels at a time.
[[gnu::target("avx2")]] void BlendRunAvx2(std::uint32_t* screen, const std::uint32_t* source, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(OpaqueBlack));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(screen + i));
        const __m256i sLow = _mm256_unpacklo_epi8(s, zero);
        const __m256i sHigh = _mm256_unpackhi_epi8(s, zero);
        const __m256i aLow = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLow, 0xFF), 0xFF);
        const __m256i aHigh = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHigh, 0xFF), 0xFF);
        __m256i tLow = _mm256_add_epi16(
            _mm256_mullo_epi16(sLow, aLow),
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, aLow)));
        __m256i tHigh = _mm256_add_epi16(
            _mm256_mullo_epi16(sHigh, aHigh),
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, aHigh)));
        tLow = _mm256_add_epi16(tLow, half);
        tHigh = _mm256_add_epi16(tHigh, half);
        tLow = _mm256_srli_epi16(_mm256_add_epi16(tLow, _mm256_srli_epi16(tLow, 8)), 8);
        tHigh = _mm256_srli_epi16(_mm256_add_epi16(tHigh, _mm256_srli_epi16(tHigh, 8)), 8);
        const __m256i result = _mm256_or_si256(_mm256_packus_epi16(tLow, tHigh), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(screen + i), result);
    }
    for (; i < count; ++i) {
        screen[i] = BlendPixel(source[i], screen[i]);
    }
}

const bool haveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool haveAvx2 = false;
#endif

void BlendRun(std::uint32_t* screen, const std::uint32_t* source, int count)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (haveAvx2 && count >= 8) {
        BlendRunAvx2(screen, source, count);
        return;
    }
#endif
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(OpaqueBlack));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(screen + i));
        const __m128i sLow = _mm_unpacklo_epi8(s, zero);
        const __m128i sHigh = _mm_unpackhi_epi8(s, zero);
        const __m128i dLow = _mm_unpacklo_epi8(d, zero);
        const __m128i dHigh = _mm_unpackhi_epi8(d, zero);
        const __m128i aLow = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLow, 0xFF), 0xFF);
        const __m128i aHigh = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHigh, 0xFF), 0xFF);
        // Every 16-bit lane stays below 65536: at most 255 * 255 + 128.
        __m128i tLow = _mm_add_epi16(_mm_mullo_epi16(sLow, aLow),
                                     _mm_mullo_epi16(dLow, _mm_sub_epi16(full, aLow)));
        __m128i tHigh = _mm_add_epi16(_mm_mullo_epi16(sHigh, aHigh),
                                      _mm_mullo_epi16(dHigh, _mm_sub_epi16(full, aHigh)));
        tLow = _mm_add_epi16(tLow, half);
        tHigh = _mm_add_epi16(tHigh, half);
        tLow = _mm_srli_epi16(_mm_add_epi16(tLow, _mm_srli_epi16(tLow, 8)), 8);
        tHigh = _mm_srli_epi16(_mm_add_epi16(tHigh, _mm_srli_epi16(tHigh, 8)), 8);
        const __m128i result = _mm_or_si128(_mm_packus_epi16(tLow, tHigh), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(screen + i), result);
    }
#endif
    for (; i < count; ++i) {
        screen[i] = BlendPixel(source[i], screen[i]);
    }
}

enum class PixelKind { LeftOut, Copied, Blended };

PixelKind KindOf(std::uint32_t pixel)
{
    const std::uint32_t a = pixel >> 24;
    return a == 0 ? PixelKind::LeftOut : a == 255 ? PixelKind::Copied : PixelKind::Blended;
}

struct Stretch {
    int begin;
    int end;
    PixelKind kind;
};

// Cuts one row of keyed colours into runs, appending them to image.runs.
// `stretches` is scratch space of at least `width` entries.
void AddRowRuns(const std::uint32_t* row, int width, std::vector<Stretch>& stretches,
                DrawableImage& image)
{
    stretches.clear();
    for (int x = 0; x < width;) {
        const PixelKind kind = KindOf(row[x]);
        int end = x + 1;
        while (end < width && KindOf(row[end]) == kind) {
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
        image.solid.resize(count);
        image.keyed.resize(count);
        bool anyDrawn = false;
        bool allOpaque = true;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in =
                decoded.rgba.data() + (std::size_t(top + y) * std::size_t(decoded.width) + left) * 4;
            std::uint32_t* solid = image.solid.data() + std::size_t(y) * width;
            std::uint32_t* keyed = image.keyed.data() + std::size_t(y) * width;
            for (int x = 0; x < width; ++x, in += 4) {
                const std::uint32_t colour = (std::uint32_t{in[0]} << 16) |
                                             (std::uint32_t{in[1]} << 8) | in[2];
                std::uint32_t alpha = in[3];
                if (!decoded.hasTransparency) {
                    alpha = colour == 0 ? 0 : 255;
                }
                solid[x] = OpaqueBlack | colour;
                keyed[x] = (alpha << 24) | colour;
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
                AddRowRuns(image.keyed.data() + std::size_t(y) * width, width, stretches, image);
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
    if (opaque) {
        const std::uint32_t* source = image.solid.data();
        const std::size_t bytes = std::size_t(right - left) * sizeof(std::uint32_t);
        for (int row = top; row < bottom; ++row) {
            std::memcpy(backBuffer + ((y + row) * ScreenWidth + x + left),
                        source + std::size_t(row) * image.width + left, bytes);
        }
        return;
    }
    const DrawRun* runs = image.runs.data();
    const std::uint32_t* rowRuns = image.rowRuns.data();
    for (int row = top; row < bottom; ++row) {
        const std::uint32_t* source = image.keyed.data() + std::size_t(row) * image.width;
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
        if (!transparent) {
            screen = image.solid[0];
            return;
        }
        const std::uint32_t pixel = image.keyed[0];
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
