/*
 * Builds PNG files in memory for the tests and gives a test a temporary working directory. Pixel
 * data goes through libpng, whose write callback appends to a vector; ARGB pixels are first
 * reordered into rows and then take the same path. Header-only files are put together chunk by
 * chunk instead, with zlib supplying the checksums, so they can declare a huge size without
 * holding any pixels. Bad input to the encoder ends the process and is not reported to the caller.
 */
#include "test_png.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

void AppendToVector(png_structp png, png_bytep data, std::size_t size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Nothing is buffered here, but libpng needs the function: given null it falls back to its stdio
// flush, which would treat the vector pointer as a FILE.
void NoFlush(png_structp) {}

// The fixtures are made by the tests themselves: a failure here is a bug in
// the test.
[[noreturn]] void AbortOnError(png_structp, png_const_charp message)
{
    std::fprintf(stderr, "test PNG encoder: %s\n", message);
    // libpng does not allow an error handler to return. Ending the process here is also why
    // EncodePng needs no setjmp.
    std::abort();
}

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Highest byte first, as PNG stores its integers: 1025 becomes 00 00 04 01.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void AppendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& payload)
{
    AppendBigEndian(out, static_cast<std::uint32_t>(payload.size()));
    // Taken after the length is written, because the CRC covers type and payload but not the
    // length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    // The data pointer is fetched only after the inserts, which may have moved the vector's
    // storage.
    const auto crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, int colourType, int bitDepth,
                                    const std::vector<std::uint8_t>& rows,
                                    const std::vector<std::uint8_t>& palette,
                                    const std::vector<std::uint8_t>& trns)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, AbortOnError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToVector, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    // Three bytes make a colour; an incomplete triple at the end is ignored.
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3) {
        colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
    }
    if (!colours.empty()) {
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    }
    png_write_info(png, info);
    if (!trns.empty()) {
        // tRNS must stand after PLTE and before IDAT. png_write_info has just written the palette,
        // and image data starts with the first row. The payload goes out unchanged, so callers
        // pass it in file layout.
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("tRNS"), trns.data(), trns.size());
    }
    // The height must not be zero, and rows must hold complete packed rows with no gaps, because
    // libpng reads a full row from each pointer.
    const std::size_t rowBytes = rows.size() / std::size_t(height);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rows.data() + std::size_t(y) * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> EncodeArgbPng(int width, int height,
                                        const std::vector<std::uint32_t>& argb, bool withAlpha)
{
    std::vector<std::uint8_t> rows;
    for (std::uint32_t pixel : argb) {
        // Pixels are 0xAARRGGBB while PNG wants red first and alpha last: 0x80010203 becomes 1, 2,
        // 3, 128.
        rows.push_back(static_cast<std::uint8_t>(pixel >> 16));
        rows.push_back(static_cast<std::uint8_t>(pixel >> 8));
        rows.push_back(static_cast<std::uint8_t>(pixel));
        if (withAlpha) {
            rows.push_back(static_cast<std::uint8_t>(pixel >> 24));
        }
    }
    return EncodePng(width, height, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, 8, rows);
}

std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    // Bit depth 8, RGBA, then default compression, filter and no interlacing. The file is 45 bytes
    // long whatever size it declares.
    header.insert(header.end(), {8, PNG_COLOR_TYPE_RGBA, 0, 0, 0});
    AppendChunk(out, "IHDR", header);
    AppendChunk(out, "IEND", {});
    return out;
}


ScratchFolder::ScratchFolder() : previous_(std::filesystem::current_path())
{
    // The current directory belongs to the whole process, so tests using this must not run in
    // parallel threads.
    std::filesystem::current_path(folder_.path());
}

// Back to where the test was before the folder (and everything in it) goes.
ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    // The overload with an error code does not throw on a failed change, which in a destructor
    // would end the process.
    std::filesystem::current_path(previous_, ignored);
}
