#include "back_buffer.h"

#include "png_decode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>


namespace back_buffer_detail {

alignas(64) std::uint32_t backBuffer[ScreenWidth * ScreenHeight];
bool pending = false;

}  // namespace back_buffer_detail

namespace {

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;

using back_buffer_detail::backBuffer;

// A clear or a whole-screen picture noted but not carried out yet.
bool picturePending = false;

// While `picturePending`, the picture the buffer is to hold: screen row y is
// ScreenWidth pixels from picture + y * pictureStride; black when null.
const std::uint32_t* picture = nullptr;
std::size_t pictureStride = 0;
// The lasting image the pending picture is drawn from; 0 for any other.
std::uint64_t pictureImage = 0;

// The last lasting image laid over a lasting picture, and the screen that
// made: the background and the moon of every frame, which never change,
// are copied from here instead of blended again.
// The picture is known by its image and where in it the screen begins.
struct LaidOver {
    std::uint64_t pictureImage = 0;
    const std::uint32_t* picture = nullptr;
    std::uint64_t image = 0;
    int x = 0;
    int y = 0;

    bool operator==(const LaidOver& other) const
    {
        return pictureImage == other.pictureImage && picture == other.picture && image == other.image &&
               x == other.x && y == other.y;
    }
};
LaidOver laidOver;
alignas(64) std::uint32_t laidOverScreen[ScreenWidth * ScreenHeight];

// Images may be readied on the thread that decodes them ahead.
std::atomic<std::uint64_t> imagesReadied{0};

void FillWith(std::uint32_t colour)
{
    std::fill_n(backBuffer, ScreenWidth * ScreenHeight, colour);
}

void CopyPixels(std::uint32_t* to, const std::uint32_t* from, int count)
{
    std::memcpy(to, from, std::size_t(count) * sizeof(std::uint32_t));
}

// Screen rows [first, end) from a picture whose rows are `stride` pixels
// apart: one block where they lie end to end.
void CopyPictureRows(const std::uint32_t* from, std::size_t stride, int first, int end)
{
    if (stride == std::size_t(ScreenWidth)) {
        CopyPixels(backBuffer + first * ScreenWidth, from + std::size_t(first) * ScreenWidth,
                   (end - first) * ScreenWidth);
        return;
    }
    for (int y = first; y < end; ++y) {
        CopyPixels(backBuffer + y * ScreenWidth, from + std::size_t(y) * stride, ScreenWidth);
    }
}

void SettlePicture()
{
    if (!picturePending) {
        return;
    }
    picturePending = false;
    if (picture == nullptr) {
        FillWith(OpaqueBlack);
        return;
    }
    CopyPictureRows(picture, pictureStride, 0, ScreenHeight);
    picture = nullptr;
}

// Shorter copied or left-out stretches than this, next to a blended run,
// are blended along with it: blending handles alpha 0 and 255 exactly, and
// one longer run costs less than several short ones.
constexpr int ShortRun = 8;

// Blocks of pixels side by side; the compiler turns the arithmetic on them
// into the processor's vector instructions (SSE2, NEON, AVX2, ...), or plain
// code where there are none. Viewed as 16-bit lanes, each pixel 0xAARRGGBB
// holds two channels.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));
using Pixels8 = std::uint32_t __attribute__((vector_size(32)));
using Lanes16 = std::uint16_t __attribute__((vector_size(32)));
using Pixels16 = std::uint32_t __attribute__((vector_size(64)));
using Lanes32 = std::uint16_t __attribute__((vector_size(64)));

// colour * a + screen * (255 - a), rounded and divided by 255, for each of
// red, green and blue of a block of pixels, in place in `screen`. Red and
// blue are worked on in one pair of 16-bit lanes, green (beside alpha,
// whose result is dropped) in another; no lane exceeds 255 * 255 + 128.
// With t = x + 128, (t + (t >> 8)) >> 8 is x / 255 rounded for every x up
// to 255 * 255. Blocks go by reference, so that a wide one never crosses a
// call in registers the caller may not have.
template <class Pixels, class Lanes>
[[gnu::always_inline]] inline void BlendBlock(Pixels& screen, const Pixels& source)
{
    const Pixels alpha = source >> 24;
    const Lanes a = Lanes(alpha | (alpha << 16));
    const Lanes na = 255 - a;
    Lanes redBlue = Lanes(source & 0xFF00FFu) * a + Lanes(screen & 0xFF00FFu) * na + 128;
    Lanes green = Lanes((source >> 8) & 0xFF00FFu) * a + Lanes((screen >> 8) & 0xFF00FFu) * na + 128;
    redBlue = (redBlue + (redBlue >> 8)) >> 8;
    green = (green + (green >> 8)) >> 8;
    screen = (Pixels(redBlue) | (Pixels(green) << 8)) | OpaqueBlack;
}

[[gnu::always_inline]] inline std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t screen)
{
    Pixels4 d{screen};
    BlendBlock<Pixels4, Lanes8>(d, Pixels4{source});
    return d[0];
}

// A run of at least one block's width, blended a block at a time over
// `under` into `out`, which is either `under` itself or apart from it. The
// last block ends at the run's end and may overlap the one before it: it is
// worked out from `under` as it was before the run, so that the pixels both
// cover get the same value from each.
template <class Pixels, class Lanes>
[[gnu::always_inline]] inline void BlendBlocks(std::uint32_t* out, const std::uint32_t* under,
                                               const std::uint32_t* source, int count)
{
    constexpr int width = int(sizeof(Pixels) / sizeof(std::uint32_t));
    Pixels s;
    Pixels d;
    Pixels last;
    std::memcpy(&s, source + (count - width), sizeof s);
    std::memcpy(&last, under + (count - width), sizeof last);
    BlendBlock<Pixels, Lanes>(last, s);
    for (int i = 0; i + width < count; i += width) {
        std::memcpy(&s, source + i, sizeof s);
        std::memcpy(&d, under + i, sizeof d);
        BlendBlock<Pixels, Lanes>(d, s);
        std::memcpy(out + i, &d, sizeof d);
    }
    std::memcpy(out + (count - width), &last, sizeof last);
}

// A blended run four pixels at a time; shorter ones a pixel at a time.
[[gnu::always_inline]] inline void BlendRunBy4(std::uint32_t* out, const std::uint32_t* under,
                                               const std::uint32_t* source, int count)
{
    if (count >= 4) {
        BlendBlocks<Pixels4, Lanes8>(out, under, source, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = BlendPixel(source[i], under[i]);
    }
}

void BlendRunPortable(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* source,
                      int count)
{
    BlendRunBy4(out, under, source, count);
}

using BlendRunFunction = void (*)(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, int);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MOONLINE_BLEND_AVX2 1

// Eight pixels at a time, on processors that have AVX2; the same rule
// compiled for wider registers.
__attribute__((target("avx2"))) void BlendRunAvx2(std::uint32_t* out, const std::uint32_t* under,
                                                  const std::uint32_t* source, int count)
{
    if (count >= 8) {
        BlendBlocks<Pixels8, Lanes16>(out, under, source, count);
        return;
    }
    BlendRunBy4(out, under, source, count);
}

// Sixteen at a time where AVX-512 has 16-bit lanes (AVX512BW), eight for
// the shorter runs.
__attribute__((target("avx512bw"))) void BlendRunAvx512(std::uint32_t* out, const std::uint32_t* under,
                                                        const std::uint32_t* source, int count)
{
    if (count >= 16) {
        BlendBlocks<Pixels16, Lanes32>(out, under, source, count);
        return;
    }
    if (count >= 8) {
        BlendBlocks<Pixels8, Lanes16>(out, under, source, count);
        return;
    }
    BlendRunBy4(out, under, source, count);
}

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool HasAvx512Bw()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw");
}
#endif

BlendRunFunction BlendRunFor(BlendWidth width)
{
#ifdef MOONLINE_BLEND_AVX2
    if (width == BlendWidth::Sixteen && HasAvx512Bw()) {
        return BlendRunAvx512;
    }
    if (width == BlendWidth::Eight && HasAvx2()) {
        return BlendRunAvx2;
    }
#endif
    return width == BlendWidth::Four ? BlendRunPortable : nullptr;
}

BlendRunFunction WidestBlendRun()
{
    for (BlendWidth width : {BlendWidth::Sixteen, BlendWidth::Eight}) {
        if (const BlendRunFunction run = BlendRunFor(width)) {
            return run;
        }
    }
    return BlendRunPortable;
}

// Chosen once, for the processor the game runs on.
BlendRunFunction blendRun = WidestBlendRun();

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
    image.identity = ++imagesReadied;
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
        if (count == 1) {
            image.onePixel = image.pixels[0] | OpaqueBlack;
        }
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

namespace {

// Calls visit(begin, end, blend) for each of image row `row`'s runs, cut to
// the image columns [left, right) that land on the screen.
template <class Visit>
[[gnu::always_inline]] inline void ForEachRunOnScreen(const DrawableImage& image, int row, int left, int right,
                                                      Visit visit)
{
    const DrawRun* run = image.runs.data() + image.rowRuns[row];
    const DrawRun* last = image.runs.data() + image.rowRuns[row + 1];
    for (; run != last && run->begin < right; ++run) {
        const int begin = std::max<int>(run->begin, left);
        const int end = std::min<int>(run->end, right);
        if (begin < end) {
            visit(begin, end, run->blend);
        }
    }
}

// A draw with transparency over the pending picture, both in one pass: each
// screen pixel is written once, from the picture, the image, or the image
// blended over the picture. Columns [left, right) and rows [top, bottom) of
// the image land on the screen.
void DrawOverPicture(const DrawableImage& image, int x, int y, int left, int top, int right,
                     int bottom)
{
    picturePending = false;
    const std::uint32_t* under = picture;
    picture = nullptr;
    // The rows above and below the image, then the image's own.
    CopyPictureRows(under, pictureStride, 0, y + top);
    CopyPictureRows(under, pictureStride, y + bottom, ScreenHeight);
    for (int screenY = y + top; screenY < y + bottom; ++screenY) {
        std::uint32_t* screenRow = backBuffer + screenY * ScreenWidth;
        const std::uint32_t* underRow = under + std::size_t(screenY) * pictureStride;
        const int row = screenY - y;
        const std::uint32_t* source = image.pixels.data() + std::size_t(row) * image.width;
        // Screen columns before `done` are written.
        int done = 0;
        ForEachRunOnScreen(image, row, left, right, [&](int begin, int end, bool blend) {
            const int at = x + begin;
            CopyPixels(screenRow + done, underRow + done, at - done);
            if (blend) {
                blendRun(screenRow + at, underRow + at, source + begin, end - begin);
            } else {
                CopyPixels(screenRow + at, source + begin, end - begin);
            }
            done = x + end;
        });
        CopyPixels(screenRow + done, underRow + done, ScreenWidth - done);
    }
}

// DrawOverPicture, or, when the same lasting image was last laid over the
// same lasting picture at the same place, that screen as the new picture.
void DrawOverLastingPicture(const DrawableImage& image, int x, int y, int left, int top, int right,
                            int bottom)
{
    const LaidOver now{pictureImage, picture, image.lasting ? image.identity : 0, x, y};
    const bool keep = now.pictureImage != 0 && now.image != 0;
    if (keep && now == laidOver) {
        picture = laidOverScreen;
        pictureStride = ScreenWidth;
        pictureImage = 0;
        return;
    }
    DrawOverPicture(image, x, y, left, top, right, bottom);
    if (keep) {
        std::memcpy(laidOverScreen, backBuffer, sizeof laidOverScreen);
        laidOver = now;
    }
}

void DrawClipped(const DrawableImage& image, int x, int y, bool transparent)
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
    // Every pixel is opaque already unless the image has transparency and
    // is drawn without it.
    const bool forceOpaque = !transparent && image.hasTransparency && !image.keyedOpaque;
    const std::uint32_t* pixels = image.pixels.data();
    if (opaque && right - left == ScreenWidth && bottom - top == ScreenHeight) {
        // Whatever the buffer held or was to hold is covered.
        picturePending = false;
        picture = nullptr;
        if (image.lasting && !forceOpaque) {
            // Left to the next read, or to the next draw, which then lays
            // itself over this picture as it copies it.
            picturePending = true;
            picture = pixels + std::size_t(top) * image.width + left;
            pictureStride = std::size_t(image.width);
            pictureImage = image.identity;
            return;
        }
    } else if (!opaque && picturePending && picture != nullptr) {
        DrawOverLastingPicture(image, x, y, left, top, right, bottom);
        return;
    } else {
        SettlePicture();
    }
    if (opaque) {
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
    for (int row = top; row < bottom; ++row) {
        const std::uint32_t* source = pixels + std::size_t(row) * image.width;
        // Screen pixel of image column c: screenRow[x + c].
        std::uint32_t* screenRow = backBuffer + (y + row) * ScreenWidth;
        ForEachRunOnScreen(image, row, left, right, [&](int begin, int end, bool blend) {
            if (blend) {
                blendRun(screenRow + (x + begin), screenRow + (x + begin), source + begin, end - begin);
            } else {
                CopyPixels(screenRow + (x + begin), source + begin, end - begin);
            }
        });
    }
}

void DrawNow(const DrawableImage& image, int x, int y, bool transparent)
{
    if (image.width == 1 && image.height == 1) {
        if (static_cast<unsigned>(x) >= unsigned{ScreenWidth} ||
            static_cast<unsigned>(y) >= unsigned{ScreenHeight} || (transparent && image.keyedEmpty)) {
            return;
        }
        SettlePicture();
        std::uint32_t& screen = backBuffer[y * ScreenWidth + x];
        screen = !transparent || image.keyedOpaque ? image.onePixel : BlendPixel(image.pixels[0], screen);
        return;
    }
    DrawClipped(image, x, y, transparent);
}

// -- the frame's list ------------------------------------------------------
//
// From a clear on, the draws of lasting images are listed rather than
// made, up to MaxListed of them. When the buffer is next read, a list the
// same as the one the buffer already holds (the title screen's, frame after
// frame) changes nothing, and the reader is told so; any other is drawn
// then, in order. A draw that cannot be listed draws the list first and
// then itself, and so does every draw after it until the next clear.

struct ListedDraw {
    const DrawableImage* image;
    std::uint64_t identity;
    int x;
    int y;
    bool transparent;

    bool operator==(const ListedDraw& other) const
    {
        return identity == other.identity && x == other.x && y == other.y && transparent == other.transparent;
    }
};

constexpr int MaxListed = 64;

enum class Frame {
    Direct,   // draws go straight into the buffer
    Listing,  // since a clear, draws are listed
    Held,     // the buffer holds what `held` lists, and nothing else
};

Frame frame = Frame::Direct;
ListedDraw listed[MaxListed];
int listedCount = 0;
ListedDraw held[MaxListed];
int heldCount = 0;
// The buffer's pixels changed after the last read.
bool changedSinceRead = true;

// The one-pixel path of BackBufferDraw writes only while nothing of this is
// in the way.
void UpdateFastPath()
{
    back_buffer_detail::pending = picturePending || frame != Frame::Direct;
}

// Makes the buffer hold what the list says.
void DrawList()
{
    if (frame != Frame::Listing) {
        return;
    }
    frame = Frame::Held;
    if (listedCount == heldCount && std::equal(listed, listed + listedCount, held)) {
        return;
    }
    picturePending = true;
    picture = nullptr;
    for (int i = 0; i < listedCount; ++i) {
        DrawNow(*listed[i].image, listed[i].x, listed[i].y, listed[i].transparent);
    }
    SettlePicture();
    std::copy(listed, listed + listedCount, held);
    heldCount = listedCount;
    changedSinceRead = true;
}

// From here on the buffer holds more than a list.
void GoDirect()
{
    DrawList();
    frame = Frame::Direct;
    heldCount = -1;
    changedSinceRead = true;
    UpdateFastPath();
}

void Settle()
{
    DrawList();
    SettlePicture();
    UpdateFastPath();
}

}  // namespace

void BackBufferDraw(const DrawableImage& image, int x, int y, bool transparent)
{
    if (frame == Frame::Listing && image.lasting && image.identity != 0 && listedCount < MaxListed) {
        listed[listedCount++] = ListedDraw{&image, image.identity, x, y, transparent};
        return;
    }
    if (frame != Frame::Direct) {
        GoDirect();
    }
    DrawNow(image, x, y, transparent);
    UpdateFastPath();
}

const std::uint32_t* BackBufferPixels(bool* sameAsLastRead)
{
    Settle();
    if (sameAsLastRead != nullptr) {
        // Straight draws are not counted: after any, every read is a change.
        *sameAsLastRead = frame == Frame::Held && !changedSinceRead;
    }
    changedSinceRead = false;
    return backBuffer;
}

void BackBufferSettle()
{
    Settle();
}

void BackBufferClear()
{
    if (frame == Frame::Direct) {
        heldCount = -1;
    }
    frame = Frame::Listing;
    listedCount = 0;
    UpdateFastPath();
}

void BackBufferFill(std::uint32_t colour)
{
    frame = Frame::Direct;
    heldCount = -1;
    changedSinceRead = true;
    picturePending = false;
    picture = nullptr;
    FillWith(colour | OpaqueBlack);
    UpdateFastPath();
}

bool UseBlendWidth(BlendWidth width)
{
    const BlendRunFunction chosen = BlendRunFor(width);
    if (chosen == nullptr) {
        return false;
    }
    blendRun = chosen;
    return true;
}

void UseWidestBlend()
{
    blendRun = WidestBlendRun();
}
