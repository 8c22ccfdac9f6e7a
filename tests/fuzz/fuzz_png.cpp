// Fuzz target of the image loader: PNG decoding, cutting an image into
// tiles, and drawing the results into the back buffer. Every draw is done
// twice, once by the back buffer and once by a plain pixel-by-pixel model of
// the drawing rules, and the two screens must match exactly; so besides
// crashes and undefined behaviour this also catches wrong pixels, stray
// writes outside the clipped rectangle and a clear that goes missing.
//
// An input is a control block of ControlBytes bytes followed by the file:
//
//   byte 0      flags
//               bit 0   rewrite every chunk's CRC before decoding, so that
//                       changes inside a chunk get past libpng's CRC check
//               bit 1   the IDAT chunks hold the filtered rows uncompressed:
//                       they are deflated into one IDAT first (every CRC is
//                       rewritten too), so that changes reach the pixels
//               bit 2   begin with a pending clear after the fill
//               bit 3   clear again between the whole-image draws and the tiles
//               bits 4-6 all set: also load the file through the image
//                       store (decoded ahead, then LoadImageFile,
//                       LoadImageTiles, DrawImageAt)
//               bit 7   with the store: release the images and draw again
//   byte 1, 2   tile width and height, less one
//   byte 3      tiles across (low nibble) and down (high nibble), less one
//   byte 4      tile count, less one (may be more than across * down)
//   byte 5      tile i is drawn with transparency when bit i % 8 is set
//   byte 6, 7   the fill colour the screen begins with
//   bytes 8-15  four draw positions, x then y, one byte each (Position)
//
// make_corpus.py writes inputs in this form.
#include "drawing.h"
#include "image_prefetch.h"
#include "system_operations.h"
#include "png_decode.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ControlBytes = 16;
constexpr std::size_t ScreenPixels = std::size_t{ScreenWidth} * ScreenHeight;

[[noreturn]] void Fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("fuzz_png: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

std::uint32_t ReadBigEndian(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
           (std::uint32_t{p[2]} << 8) | p[3];
}

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint32_t ChunkCrc(const std::uint8_t* typeAndData, std::size_t size)
{
    return static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), typeAndData, static_cast<uInt>(size)));
}

// The chunks of a file after its 8-byte signature, as far as their lengths
// hold; whatever is left over is `rest`.
struct Chunk {
    std::size_t offset;  // of the length field
    std::uint32_t length;
};

std::vector<Chunk> SplitChunks(const std::vector<std::uint8_t>& file, std::size_t& rest)
{
    std::vector<Chunk> chunks;
    std::size_t at = std::min<std::size_t>(8, file.size());
    while (file.size() - at >= 12) {
        const std::uint32_t length = ReadBigEndian(&file[at]);
        if (length > file.size() - at - 12) {
            break;
        }
        chunks.push_back({at, length});
        at += 12 + std::size_t{length};
    }
    rest = at;
    return chunks;
}

void RewriteCrcs(std::vector<std::uint8_t>& file)
{
    std::size_t rest = 0;
    for (const Chunk& chunk : SplitChunks(file, rest)) {
        const std::uint32_t crc = ChunkCrc(&file[chunk.offset + 4], 4 + std::size_t{chunk.length});
        const std::size_t at = chunk.offset + 8 + chunk.length;
        for (int i = 0; i < 4; ++i) {
            file[at + std::size_t(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
    }
}

bool IsIdat(const std::vector<std::uint8_t>& file, const Chunk& chunk)
{
    return std::memcmp(&file[chunk.offset + 4], "IDAT", 4) == 0;
}

// Deflates the IDAT payloads, taken together, into one IDAT where the first
// one was, and rewrites every CRC. A file without IDAT is only re-CRC'd.
std::vector<std::uint8_t> CompressImageData(const std::vector<std::uint8_t>& file)
{
    std::size_t rest = 0;
    const std::vector<Chunk> chunks = SplitChunks(file, rest);
    std::vector<std::uint8_t> raw;
    for (const Chunk& chunk : chunks) {
        if (IsIdat(file, chunk)) {
            raw.insert(raw.end(), file.begin() + std::ptrdiff_t(chunk.offset + 8),
                       file.begin() + std::ptrdiff_t(chunk.offset + 8 + chunk.length));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK) {
        Fail("deflate failed");
    }
    packed.resize(packedSize);

    std::vector<std::uint8_t> out(file.begin(), file.begin() + std::ptrdiff_t(std::min<std::size_t>(8, file.size())));
    bool idatWritten = false;
    for (const Chunk& chunk : chunks) {
        const bool idat = IsIdat(file, chunk);
        if (idat && idatWritten) {
            continue;
        }
        const std::uint8_t* data = idat ? packed.data() : &file[chunk.offset + 8];
        const std::size_t length = idat ? packed.size() : chunk.length;
        AppendBigEndian(out, static_cast<std::uint32_t>(length));
        const std::size_t start = out.size();
        out.insert(out.end(), &file[chunk.offset + 4], &file[chunk.offset + 8]);
        out.insert(out.end(), data, data + length);
        AppendBigEndian(out, ChunkCrc(&out[start], out.size() - start));
        idatWritten = idatWritten || idat;
    }
    out.insert(out.end(), file.begin() + std::ptrdiff_t(rest), file.end());
    return out;
}

int Saturate(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// A draw position from one control byte, for an image `size` pixels wide
// (or high) on a screen `screen` pixels wide (or high): the extremes of int,
// the positions just off and just on each edge, and a spread across and
// around the screen.
int Position(std::uint8_t b, int size, int screen)
{
    switch (b) {
    case 0: return INT_MIN;
    case 1: return -size;
    case 2: return 1 - size;
    case 3: return screen - 1;
    case 4: return screen;
    case 5: return INT_MAX;
    case 6: return 0;
    default: return (int{b} - 131) * 5;
    }
}

struct Rect {
    int left;
    int top;
    int width;
    int height;
};

// The rule: colour * a + screen * (255 - a), divided by 255 and rounded.
std::uint32_t ModelBlend(std::uint32_t colour, std::uint32_t alpha, std::uint32_t screen)
{
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (colour >> shift) & 0xFF;
        const std::uint32_t d = (screen >> shift) & 0xFF;
        out |= ((s * alpha + d * (255 - alpha)) * 2 + 255) / 510 << shift;
    }
    return out;
}

// The model screen, drawn pixel by pixel straight from the decoded image.
// It is written here on its own from the drawing rules and shares no code
// with back_buffer.cpp, on purpose: a check built on the code it checks
// would agree with that code's faults.
std::uint32_t model[ScreenPixels];

void ModelFill(std::uint32_t colour)
{
    std::fill_n(model, ScreenPixels, colour | 0xFF000000u);
}

void ModelDraw(const DecodedImage& image, const Rect& r, int x, int y, bool transparent)
{
    const std::int64_t firstColumn = std::max<std::int64_t>(0, -std::int64_t{x});
    const std::int64_t endColumn = std::min<std::int64_t>(r.width, ScreenWidth - std::int64_t{x});
    const std::int64_t firstRow = std::max<std::int64_t>(0, -std::int64_t{y});
    const std::int64_t endRow = std::min<std::int64_t>(r.height, ScreenHeight - std::int64_t{y});
    for (std::int64_t row = firstRow; row < endRow; ++row) {
        for (std::int64_t column = firstColumn; column < endColumn; ++column) {
            const std::uint8_t* p =
                &image.rgba[((std::size_t(r.top) + std::size_t(row)) * std::size_t(image.width) +
                             std::size_t(r.left) + std::size_t(column)) * 4];
            const std::uint32_t colour =
                (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
            std::uint32_t& out = model[std::size_t(y + row) * ScreenWidth + std::size_t(x + column)];
            if (!transparent) {
                out = 0xFF000000u | colour;
            } else if (image.hasTransparency) {
                out = ModelBlend(colour, p[3], out);
            } else if (colour != 0) {
                out = 0xFF000000u | colour;
            }
        }
    }
}

void CheckScreen(const char* step)
{
    const std::uint32_t* pixels = BackBufferPixels();
    if (std::memcmp(pixels, model, sizeof model) == 0) {
        return;
    }
    std::size_t differ = 0;
    while (pixels[differ] == model[differ]) {
        ++differ;
    }
    Fail("%s: screen (%zu, %zu) is %08x, the rules give %08x", step, differ % ScreenWidth,
         differ / ScreenWidth, pixels[differ], model[differ]);
}

struct Control {
    std::uint8_t flags;
    int tileWidth;
    int tileHeight;
    int across;
    int down;
    int count;
    std::uint8_t tileTransparency;
    std::uint32_t fill;
    std::uint8_t position[8];

    bool Flag(int bit) const { return (flags >> bit & 1) != 0; }
    bool ThroughStore() const { return (flags & 0x70) == 0x70; }
    int X(int which, int width) const { return Position(position[2 * which], width, ScreenWidth); }
    int Y(int which, int height) const
    {
        return Position(position[2 * which + 1], height, ScreenHeight);
    }
};

Control ReadControl(const std::uint8_t* c)
{
    Control control{};
    control.flags = c[0];
    control.tileWidth = 1 + c[1];
    control.tileHeight = 1 + c[2];
    control.across = 1 + (c[3] & 15);
    control.down = 1 + (c[3] >> 4);
    control.count = 1 + c[4];
    control.tileTransparency = c[5];
    control.fill = (std::uint32_t{c[6]} << 16) | (std::uint32_t{c[7]} << 8) | (c[6] ^ c[7]);
    std::memcpy(control.position, c + 8, sizeof control.position);
    return control;
}

// Every input begins from the fill colour, so that nothing carries over from
// the previous one, and a clear that goes missing shows.
void BeginScreen(const Control& control)
{
    BackBufferFill(control.fill);
    ModelFill(control.fill);
    if (control.Flag(2)) {
        BackBufferClear();
        ModelFill(0);
    }
}

// The rectangle of tile i, cut short at the image's edges; false when the
// tile starts outside the image.
bool TileRect(const Control& control, const DecodedImage& image, int i, Rect& rect)
{
    const std::int64_t left = std::int64_t{control.tileWidth} * (i % control.across);
    const std::int64_t top = std::int64_t{control.tileHeight} * (i / control.across);
    if (left >= image.width || top >= image.height) {
        return false;
    }
    rect.left = static_cast<int>(left);
    rect.top = static_cast<int>(top);
    rect.width = std::min(control.tileWidth, image.width - rect.left);
    rect.height = std::min(control.tileHeight, image.height - rect.top);
    return true;
}

// Where tile i is drawn: laid out as in the image, from draw position 2.
void TilePosition(const Control& control, const Rect& rect, int& x, int& y)
{
    x = Saturate(std::int64_t{control.X(2, rect.width)} + std::int64_t{rect.left});
    y = Saturate(std::int64_t{control.Y(2, rect.height)} + std::int64_t{rect.top});
}

bool TileTransparent(const Control& control, int i)
{
    return (control.tileTransparency >> (i % 8) & 1) != 0;
}

void CheckDecoded(const DecodedImage& image)
{
    if (image.width < 1 || image.height < 1 || image.width > MaxImageSide ||
        image.height > MaxImageSide) {
        Fail("decoded a %dx%d image", image.width, image.height);
    }
    const std::size_t bytes = std::size_t(image.width) * std::size_t(image.height) * 4;
    if (image.rgba.size() != bytes || bytes > MaxDecodedBytes) {
        Fail("a %dx%d image holds %zu bytes", image.width, image.height, image.rgba.size());
    }
    if (!image.hasTransparency) {
        for (std::size_t i = 3; i < bytes; i += 4) {
            if (image.rgba[i] != 255) {
                Fail("an image without transparency has alpha %d", image.rgba[i]);
            }
        }
    }
}

void Prepare(const DecodedImage& decoded, const Rect& r, DrawableImage& image)
{
    if (!PrepareImage(decoded, r.left, r.top, r.width, r.height, image)) {
        Fail("PrepareImage failed on %dx%d at (%d, %d)", r.width, r.height, r.left, r.top);
    }
    if (image.width != r.width || image.height != r.height) {
        Fail("PrepareImage made %dx%d of %dx%d", image.width, image.height, r.width, r.height);
    }
}

// The decoded image drawn straight from memory: whole, then cut into tiles.
void DrawFromMemory(const Control& control, const DecodedImage& decoded)
{
    const Rect whole{0, 0, decoded.width, decoded.height};
    DrawableImage image;
    Prepare(decoded, whole, image);

    BeginScreen(control);
    int x = control.X(0, whole.width);
    int y = control.Y(0, whole.height);
    BackBufferDraw(image, x, y, false);
    ModelDraw(decoded, whole, x, y, false);
    CheckScreen("opaque draw");
    x = control.X(1, whole.width);
    y = control.Y(1, whole.height);
    BackBufferDraw(image, x, y, true);
    ModelDraw(decoded, whole, x, y, true);
    CheckScreen("transparent draw");

    if (control.Flag(3)) {
        BackBufferClear();
        ModelFill(0);
    }
    const int tiles = std::min(control.count, control.across * control.down);
    for (int i = 0; i < tiles; ++i) {
        Rect rect{};
        if (!TileRect(control, decoded, i, rect)) {
            continue;
        }
        DrawableImage tile;
        Prepare(decoded, rect, tile);
        TilePosition(control, rect, x, y);
        BackBufferDraw(tile, x, y, TileTransparent(control, i));
        ModelDraw(decoded, rect, x, y, TileTransparent(control, i));
    }
    x = control.X(3, whole.width);
    y = control.Y(3, whole.height);
    BackBufferDraw(image, x, y, true);
    ModelDraw(decoded, whole, x, y, true);
    CheckScreen("tiles and a last transparent draw");
}

// The folder of the file the image store loads, in the temporary folder,
// named after the process so that parallel fuzzing jobs do not share it;
// the file only lives while the store reads it, decoded ahead as the
// game's start decodes its data folder.
const std::string& ScratchFolder()
{
    static const std::string path = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("moonline-fuzz-" + std::to_string(static_cast<long>(getpid())));
        std::filesystem::create_directories(folder);
        return folder.string() + "/";
    }();
    return path;
}

const std::string& ScratchFile()
{
    static const std::string path = ScratchFolder() + "image.png";
    return path;
}

void WriteScratchFile(const std::vector<std::uint8_t>& file)
{
    std::FILE* out = std::fopen(ScratchFile().c_str(), "wb");
    // An empty file has no data pointer to hand to fwrite.
    if (out == nullptr || (!file.empty() && std::fwrite(file.data(), 1, file.size(), out) != file.size()) ||
        std::fclose(out) != 0) {
        Fail("cannot write %s", ScratchFile().c_str());
    }
}

// The same file through the image store: loaded whole and as tiles, drawn by
// handle, then (with flag 7) released and drawn again, which draws nothing.
void DrawThroughStore(const Control& control, const std::vector<std::uint8_t>& file,
                      bool decoded, const DecodedImage& image)
{
    WriteScratchFile(file);
    ResetImageStore();
    const char* path = ScratchFile().c_str();
    // The whole image is taken as decoded ahead; the tiles, asked for a
    // second time, decode the file again.
    StartImagePrefetch(ScratchFolder(), {"image.png"});

    const ImageHandle whole = LoadImageFile(path);
    if (whole != (decoded ? 1 : -1)) {
        Fail("LoadImageFile gave %d for a file that %s", whole,
             decoded ? "decodes" : "does not decode");
    }
    bool tilesFit = decoded && control.count <= control.across * control.down;
    for (int i = 0; tilesFit && i < control.count; ++i) {
        Rect rect{};
        tilesFit = TileRect(control, image, i, rect);
    }
    std::vector<ImageHandle> handles(std::size_t(control.count), 12345);
    const int result = LoadImageTiles(path, control.count, control.across, control.down,
                                      control.tileWidth, control.tileHeight, handles.data());
    EndImagePrefetch();
    std::remove(path);
    if (result != (tilesFit ? 0 : -1)) {
        Fail("LoadImageTiles gave %d where the tiles %s", result, tilesFit ? "fit" : "do not fit");
    }
    for (int i = 0; i < control.count; ++i) {
        const ImageHandle expected = tilesFit ? 2 + i : -1;
        if (handles[std::size_t(i)] != expected) {
            Fail("tile %d has handle %d, not %d", i, handles[std::size_t(i)], expected);
        }
    }

    const Rect all{0, 0, image.width, image.height};
    const auto drawEverything = [&](bool released) {
        int x = control.X(0, all.width);
        int y = control.Y(0, all.height);
        DrawImageAt(x, y, whole, 0);
        if (decoded && !released) {
            ModelDraw(image, all, x, y, false);
        }
        for (int i = 0; tilesFit && i < control.count; ++i) {
            Rect rect{};
            TileRect(control, image, i, rect);
            TilePosition(control, rect, x, y);
            DrawImageAt(x, y, handles[std::size_t(i)], TileTransparent(control, i) ? 1 : 0);
            if (!released) {
                ModelDraw(image, rect, x, y, TileTransparent(control, i));
            }
        }
        x = control.X(3, all.width);
        y = control.Y(3, all.height);
        DrawImageAt(x, y, whole, 1);
        if (decoded && !released) {
            ModelDraw(image, all, x, y, true);
        }
        // Handles that were never given out draw nothing.
        for (const ImageHandle never : {-1, 0, 2 + control.count, INT_MAX, INT_MIN}) {
            DrawImageAt(0, 0, never, 0);
        }
    };
    BeginScreen(control);
    drawEverything(false);
    CheckScreen("draws through the image store");
    if (control.Flag(7)) {
        ReleaseImages();
        drawEverything(true);
        CheckScreen("draws of released images");
    }
    ResetImageStore();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < ControlBytes) {
        return 0;
    }
    const Control control = ReadControl(data);
    std::vector<std::uint8_t> file(data + ControlBytes, data + size);
    if (control.Flag(1)) {
        file = CompressImageData(file);
    } else if (control.Flag(0)) {
        RewriteCrcs(file);
    }

    DecodedImage image;
    std::string reason;
    const bool decoded = DecodePngMemory(file.data(), file.size(), image, reason);
    if (decoded) {
        CheckDecoded(image);
        DrawFromMemory(control, image);
    } else if (reason.empty() || image.width != 0 || image.height != 0 || !image.rgba.empty()) {
        Fail("a failed decode left %dx%d, %zu bytes, reason \"%s\"", image.width, image.height,
             image.rgba.size(), reason.c_str());
    }
    if (control.ThroughStore()) {
        DrawThroughStore(control, file, decoded, image);
    }
    return 0;
}
