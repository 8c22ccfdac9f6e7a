/*
 * Packs a float canvas into interleaved 8-bit samples and hands them to libpng's simplified API in
 * one call. The same channel choice has to drive both the packing and the declared format, since
 * libpng reads the buffer by that format alone.
 */
#include "png_writer.h"

#include <png.h>

#include <cmath>
#include <vector>

namespace {

png_byte ToByte(float v)
{
    // Clamping first keeps the rounded value within 0 to 255, so the cast cannot wrap: 0.5 becomes
    // 127.5 and rounds to 128.
    return static_cast<png_byte>(std::lround(Clamp01(v) * 255.0f));
}

std::vector<png_byte> PackPixels(const Canvas& canvas, PngChannels channels)
{
    const size_t perPixel = channels == PngChannels::Rgba ? 4 : 3;
    std::vector<png_byte> bytes;
    bytes.reserve(canvas.pixels.size() * perPixel);
    for (const Colour& c : canvas.pixels) {
        bytes.push_back(ToByte(c.r));
        bytes.push_back(ToByte(c.g));
        bytes.push_back(ToByte(c.b));
        if (channels == PngChannels::Rgba) {
            bytes.push_back(ToByte(c.a));
        }
    }
    return bytes;
}

} // namespace

bool WritePng(const std::string& path, const Canvas& canvas, PngChannels channels)
{
    const std::vector<png_byte> bytes = PackPixels(canvas, channels);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.width);
    image.height = static_cast<png_uint_32>(canvas.height);
    image.format = channels == PngChannels::Rgba ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Rows packed top to bottom (stride 0), 8-bit sRGB samples stored as they
    // are: libpng converts nothing, and marks the file sRGB.
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}
