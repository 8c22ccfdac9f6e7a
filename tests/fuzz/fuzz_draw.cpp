// Fuzz target of the drawing core: the image store and the back buffer,
// through the calls the platform makes of them, against a plain model that
// draws each call at once, pixel by pixel, with the simplest code there is.
// Whatever the back buffer leaves for later, keeps from the last frame or
// draws faster, every frame taken must equal the model's screen; the
// rectangles it tells changed must cover every pixel that differs from the
// frame taken before, and there must be none exactly when none does.
//
// An input is a list of steps; each is one byte whose low nibble says what
// (below), followed by the bytes that step reads. Bytes past the end read
// as 0, so any input is a whole list.
//
//   0  load an image into the store          size, kind, seed, transparency
//   1  load tiles of an image into the store  size, kind, seed, count,
//                                             across/down, tile width, height
//   2  clear
//   3  fill with a colour                     three bytes
//   4  draw a stored image                    handle, position, transparent
//   5  draw a passing image                   size, kind, seed, position, ...
//   6  release every image
//   7  reset the store (handles start again at 1)
//   8  take the frame and compare
//   9  the frame again: a clear, the draws since the last one, a read
//  10  a line of cells: one stored image drawn along a row or column
//  11  the game's frame: clear, background, moon, a few cells, a read
//  12-15  as 4
//
// A frame is also taken at the end. make_draw_corpus.py writes the seeds.
#include "drawing.h"
#include "system_operations.h"
#include "png_decode.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ScreenPixels = std::size_t{ScreenWidth} * ScreenHeight;
constexpr std::uint32_t OpaqueBlack = 0xFF000000u;

// The model's pixel loops are the fuzzer's own, plain enough to need no
// sanitizer: their coverage and checks would cost most of the time.
#if defined(__clang__)
#define MODEL_CODE __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define MODEL_CODE
#endif

[[noreturn]] void Fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("fuzz_draw: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int Signed16() { return static_cast<std::int16_t>(std::uint16_t(Byte() | Byte() << 8)); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// -- the model ----------------------------------------------------------

// The rule: colour * a + screen * (255 - a), divided by 255 and rounded.
MODEL_CODE std::uint32_t ModelBlend(std::uint32_t colour, std::uint32_t a, std::uint32_t screen)
{
    std::uint32_t out = OpaqueBlack;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (colour >> shift) & 0xFF;
        const std::uint32_t d = (screen >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// An image as the model keeps it: 0xAARRGGBB, rows of `width` pixels.
struct ModelImage {
    int width = 0;
    int height = 0;
    bool hasTransparency = false;
    std::vector<std::uint32_t> argb;
};

std::uint32_t model[ScreenPixels];

MODEL_CODE void ModelFill(std::uint32_t colour)
{
    for (std::uint32_t& pixel : model) {
        pixel = colour | OpaqueBlack;
    }
}

MODEL_CODE void ModelDraw(const ModelImage& image, int x, int y, bool transparent)
{
    // The image's columns and rows that land on the screen.
    const long long left = std::max(0LL, -static_cast<long long>(x));
    const long long top = std::max(0LL, -static_cast<long long>(y));
    const long long right = std::min<long long>(image.width, static_cast<long long>(ScreenWidth) - x);
    const long long bottom = std::min<long long>(image.height, static_cast<long long>(ScreenHeight) - y);
    // Plain pointers: the model calls nothing the sanitizers instrument.
    const std::uint32_t* pixels = image.argb.data();
    for (long long row = top; row < bottom; ++row) {
        for (long long column = left; column < right; ++column) {
            const std::uint32_t pixel = pixels[row * image.width + column];
            const std::uint32_t colour = pixel & 0xFFFFFFu;
            std::uint32_t& out = model[(y + row) * ScreenWidth + (x + column)];
            if (!transparent) {
                out = OpaqueBlack | colour;
            } else if (image.hasTransparency) {
                out = ModelBlend(colour, pixel >> 24, out);
            } else if (colour != 0) {
                out = OpaqueBlack | colour;
            }
        }
    }
}

// The model's store: handle h is images[h - 1]; null once released.
std::vector<std::shared_ptr<const ModelImage>> modelStore;

// -- making images --------------------------------------------------------

struct Size {
    int width;
    int height;
};

// Sizes that matter: one pixel, the digit tiles, the item, the whole
// screen, a little and a lot larger, one row and one column.
constexpr Size Sizes[] = {{1, 1},   {1, 1},   {2, 2},     {3, 1},     {6, 11},  {20, 20},
                          {37, 23}, {60, 40}, {640, 480}, {640, 480}, {641, 481}, {700, 500},
                          {440, 480}, {1, 480}, {640, 1}, {9, 7}};

Size ReadSize(Input& in)
{
    const std::uint8_t b = in.Byte();
    if (b < 0x80) {
        return Sizes[b % (sizeof Sizes / sizeof Sizes[0])];
    }
    return {1 + in.Byte() % 64, 1 + in.Byte() % 64};
}

MODEL_CODE std::uint32_t NextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// An image of one of a few kinds: opaque colours, opaque with black
// patches, alpha 0 throughout, alpha 255 throughout, runs of every alpha
// kind, random alpha. Kinds 0 and 1 have no transparency of their own.
MODEL_CODE std::shared_ptr<ModelImage> MakeImage(Size size, std::uint8_t kind, std::uint8_t seed)
{
    auto image = std::make_shared<ModelImage>();
    image->width = size.width;
    image->height = size.height;
    kind %= 6;
    image->hasTransparency = kind >= 2;
    image->argb.resize(std::size_t(size.width) * std::size_t(size.height));
    std::uint32_t state = seed * 2654435761u + 1;
    std::uint32_t* p = image->argb.data();
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x, ++p) {
            std::uint32_t colour = NextRandom(state) & 0xFFFFFFu;
            std::uint32_t alpha = 255;
            switch (kind) {
            case 1: colour = ((x / 4 + y / 3) % 2 == 0 || x == y) ? 0 : colour; break;
            case 2: alpha = 0; break;
            case 4:
                switch (y % 4) {
                case 0: alpha = x < size.width / 3 ? 0 : x < 2 * size.width / 3 ? 255 : 100; break;
                case 1: alpha = (x / 3) % 3 == 0 ? 0 : (x / 3) % 3 == 1 ? 255 : 1; break;
                case 2: alpha = x % 11 == 0 ? 254 : x % 2 == 0 ? 0 : 255; break;
                default: alpha = (x + y) % 9 < 4 ? 0 : 255; break;
                }
                break;
            case 5: alpha = NextRandom(state) & 255; break;
            default: break;
            }
            if (seed % 5 == 0) {
                colour = 0;  // black, which only images without transparency key out
            }
            *p = alpha << 24 | colour;
        }
    }
    return image;
}

MODEL_CODE DecodedImage AsDecoded(const ModelImage& image)
{
    DecodedImage decoded;
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.hasTransparency = image.hasTransparency;
    decoded.rgba.resize(image.argb.size() * 4);
    std::uint8_t* out = decoded.rgba.data();
    const std::uint32_t* in = image.argb.data();
    for (std::size_t i = 0, count = image.argb.size(); i < count; ++i) {
        const std::uint32_t pixel = in[i];
        *out++ = std::uint8_t(pixel >> 16);
        *out++ = std::uint8_t(pixel >> 8);
        *out++ = std::uint8_t(pixel);
        *out++ = std::uint8_t(pixel >> 24);
    }
    return decoded;
}

MODEL_CODE std::shared_ptr<ModelImage> Crop(const ModelImage& image, int left, int top, int width, int height)
{
    auto tile = std::make_shared<ModelImage>();
    tile->width = width;
    tile->height = height;
    tile->hasTransparency = image.hasTransparency;
    tile->argb.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = &image.argb[std::size_t(top + y) * std::size_t(image.width) + std::size_t(left)];
        tile->argb.insert(tile->argb.end(), row, row + width);
    }
    return tile;
}

// -- positions ------------------------------------------------------------

struct Position {
    int x;
    int y;
};

// The game's places, the screen's corners and edges, just and far outside.
constexpr Position Positions[] = {
    {0, 0},     {100, 0},   {-1, -1},  {639, 479}, {640, 479}, {639, 480},     {-5, -3},      {625, 465},
    {0, 479},   {639, 0},   {-700, -500}, {310, 229}, {100, 5}, {INT_MIN, INT_MIN}, {INT_MAX, 5}, {-640, 0},
};

Position ReadPosition(Input& in)
{
    const std::uint8_t b = in.Byte();
    if (b < 0x80) {
        return Positions[b % (sizeof Positions / sizeof Positions[0])];
    }
    const int x = in.Signed16() % 800;
    const int y = in.Signed16() % 600;
    return {x, y};
}

// -- the steps ------------------------------------------------------------

// The frame taken before, as the model has it (the first is told against
// all zeros); it lasts from one input to the next, as the drawing core's does.
std::uint32_t lastRead[ScreenPixels];
// Which pixels the frame's rectangles cover.
bool covered[ScreenPixels];

MODEL_CODE void CheckChanges(const char* step, const std::uint32_t* pixels, const FrameChanges& changes)
{
    if (changes.count < 0 || changes.count > MostFrameRects) {
        Fail("%s: %d rectangles", step, changes.count);
    }
    std::memset(covered, 0, sizeof covered);
    for (int i = 0; i < changes.count; ++i) {
        const FrameRect& r = changes.rects[i];
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.width > ScreenWidth - r.x ||
            r.height > ScreenHeight - r.y) {
            Fail("%s: rectangle %d is %dx%d at (%d, %d)", step, i, r.width, r.height, r.x, r.y);
        }
        for (int y = r.y; y < r.y + r.height; ++y) {
            std::memset(covered + y * ScreenWidth + r.x, 1, std::size_t(r.width) * sizeof(bool));
        }
    }
    bool differs = false;
    for (std::size_t i = 0; i < ScreenPixels; ++i) {
        if (pixels[i] != lastRead[i]) {
            differs = true;
            if (!covered[i]) {
                Fail("%s: (%zu, %zu) changed outside the frame's rectangles", step, i % ScreenWidth,
                     i / ScreenWidth);
            }
        }
    }
    if (differs != (changes.count > 0)) {
        Fail("%s: the frame %s, but %d rectangles were told", step, differs ? "changed" : "did not change",
             changes.count);
    }
}

void Read(const char* step)
{
    FrameChanges changes;
    const std::uint32_t* pixels = TakeFrame(changes);
    if (std::memcmp(pixels, model, sizeof model) != 0) {
        std::size_t differ = 0;
        while (pixels[differ] == model[differ]) {
            ++differ;
        }
        Fail("%s: screen (%zu, %zu) is %08x, the model gives %08x", step, differ % ScreenWidth,
             differ / ScreenWidth, pixels[differ], model[differ]);
    }
    CheckChanges(step, pixels, changes);
    std::memcpy(lastRead, pixels, sizeof lastRead);
}

ImageHandle ModelHandle(std::uint8_t b)
{
    // Now and then one that was never given out, or -1.
    const int count = static_cast<int>(modelStore.size());
    return static_cast<ImageHandle>(b % (count + 2)) - (b & 0x80 ? 1 : 0);
}

void DrawStored(ImageHandle handle, Position at, bool transparent)
{
    DrawImageAt(at.x, at.y, handle, transparent ? 1 : 0);
    if (handle > 0 && std::size_t(handle) <= modelStore.size() && modelStore[std::size_t(handle) - 1]) {
        ModelDraw(*modelStore[std::size_t(handle) - 1], at.x, at.y, transparent);
    }
}

// At most this many images in the store at once, so that no input takes
// much memory.
constexpr std::size_t MaxStored = 32;

void Load(Input& in)
{
    if (modelStore.size() >= MaxStored) {
        return;
    }
    const Size size = ReadSize(in);
    const std::uint8_t kind = in.Byte();
    const std::shared_ptr<ModelImage> image = MakeImage(size, kind, in.Byte());
    const ImageHandle handle = AddImage(AsDecoded(*image));
    modelStore.push_back(image);
    if (handle != static_cast<ImageHandle>(modelStore.size())) {
        Fail("a load gave handle %d, not %zu", handle, modelStore.size());
    }
}

void LoadTiles(Input& in)
{
    if (modelStore.size() >= MaxStored) {
        return;
    }
    const Size size = ReadSize(in);
    const std::uint8_t kind = in.Byte();
    const std::shared_ptr<ModelImage> image = MakeImage(size, kind, in.Byte());
    const int count = 1 + in.Byte() % 12;
    const std::uint8_t layout = in.Byte();
    const int across = 1 + layout % 10;
    const int down = 1 + (layout >> 4) % 3;
    const int tileWidth = 1 + in.Byte() % 24;
    const int tileHeight = 1 + in.Byte() % 24;
    ImageHandle handles[12];
    std::string reason;
    const int result = AddImageTiles(AsDecoded(*image), count, across, down, tileWidth, tileHeight, handles, reason);
    // A tile that starts outside the image, or more tiles than cells, fails
    // the whole call.
    bool fits = count <= across * down;
    for (int i = 0; fits && i < count; ++i) {
        fits = tileWidth * (i % across) < image->width && tileHeight * (i / across) < image->height;
    }
    if ((result == 0) != fits) {
        Fail("%d tiles of %dx%d from a %dx%d image: %d", count, tileWidth, tileHeight, image->width, image->height,
             result);
    }
    for (int i = 0; i < count; ++i) {
        if (!fits) {
            if (handles[i] != -1) {
                Fail("a failed tile call left handle %d", handles[i]);
            }
            continue;
        }
        const int left = tileWidth * (i % across);
        const int top = tileHeight * (i / across);
        modelStore.push_back(Crop(*image, left, top, std::min(tileWidth, image->width - left),
                                  std::min(tileHeight, image->height - top)));
        if (handles[i] != static_cast<ImageHandle>(modelStore.size())) {
            Fail("tile %d got handle %d, not %zu", i, handles[i], modelStore.size());
        }
    }
}

void DrawPassing(Input& in)
{
    const Size size = ReadSize(in);
    const std::uint8_t kind = in.Byte();
    const std::shared_ptr<ModelImage> image = MakeImage(size, kind, in.Byte());
    const Position at = ReadPosition(in);
    const bool transparent = (in.Byte() & 1) != 0;
    {
        DrawableImage drawable;
        if (!PrepareImage(AsDecoded(*image), 0, 0, image->width, image->height, drawable)) {
            Fail("PrepareImage failed on %dx%d", image->width, image->height);
        }
        BackBufferDraw(drawable, at.x, at.y, transparent);
        // The passing image is gone once drawn: nothing may need it later.
    }
    ModelDraw(*image, at.x, at.y, transparent);
}

// A stored image drawn cell by cell along a row or a column, as the trail.
void DrawLine(Input& in)
{
    const ImageHandle handle = ModelHandle(in.Byte());
    Position at = ReadPosition(in);
    const std::uint8_t how = in.Byte();
    const int length = 1 + how % 32;
    const bool down = (how & 0x20) != 0;
    const bool transparent = (how & 0x40) != 0;
    for (int i = 0; i < length; ++i) {
        DrawStored(handle, at, transparent);
        if (down) {
            at.y = at.y == INT_MAX ? at.y : at.y + 1;
        } else {
            at.x = at.x == INT_MAX ? at.x : at.x + 1;
        }
    }
}

// The draws since the last clear, to do again.
struct Replayed {
    ImageHandle handle;
    Position at;
    bool transparent;
};
std::vector<Replayed> sinceClear;

void Clear()
{
    ClearBackBuffer();
    ModelFill(0);
    sinceClear.clear();
}

void FrameAgain()
{
    const std::vector<Replayed> draws = sinceClear;
    Clear();
    for (const Replayed& d : draws) {
        DrawStored(d.handle, d.at, d.transparent);
    }
    sinceClear = draws;
    Read("the frame again");
}

// The game's frame from the handles given: background opaque at (0, 0),
// the moon with transparency at (100, y), a few cells of the line.
void GameFrame(Input& in)
{
    const ImageHandle background = ModelHandle(in.Byte());
    const ImageHandle moon = ModelHandle(in.Byte());
    const int moonY = in.Byte() % 4;
    const ImageHandle cell = ModelHandle(in.Byte());
    const int cells = in.Byte() % 8;
    Clear();
    const Replayed draws[] = {{background, {0, 0}, false}, {moon, {100, moonY}, true}};
    for (const Replayed& d : draws) {
        DrawStored(d.handle, d.at, d.transparent);
        sinceClear.push_back(d);
    }
    for (int i = 0; i < cells; ++i) {
        DrawStored(cell, {320, 100 + i}, false);
        sinceClear.push_back({cell, {320, 100 + i}, false});
    }
    Read("the game's frame");
}

void Step(Input& in)
{
    const std::uint8_t what = in.Byte() & 15;
    switch (what) {
    case 0: Load(in); break;
    case 1: LoadTiles(in); break;
    case 2: Clear(); break;
    case 3: {
        const std::uint32_t colour = std::uint32_t(in.Byte()) << 16 | std::uint32_t(in.Byte()) << 8 | in.Byte();
        BackBufferFill(colour);
        ModelFill(colour);
        sinceClear.clear();
        break;
    }
    case 5: DrawPassing(in); break;
    case 6:
        ReleaseStoredImages();
        for (auto& image : modelStore) {
            image.reset();
        }
        break;
    case 7:
        ResetImageStore();
        modelStore.clear();
        break;
    case 8: Read("a read"); break;
    case 9: FrameAgain(); break;
    case 10: DrawLine(in); break;
    case 11: GameFrame(in); break;
    default: {
        const ImageHandle handle = ModelHandle(in.Byte());
        const Position at = ReadPosition(in);
        const bool transparent = (in.Byte() & 1) != 0;
        DrawStored(handle, at, transparent);
        sinceClear.push_back({handle, at, transparent});
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each input begins from an empty store and a filled screen.
    ResetImageStore();
    modelStore.clear();
    sinceClear.clear();
    BackBufferFill(0);
    ModelFill(0);
    Input in(data, size);
    // A bounded number of steps, so that no input runs long.
    for (int steps = 0; !in.AtEnd() && steps < 200; ++steps) {
        Step(in);
    }
    Read("the end");
    return 0;
}
