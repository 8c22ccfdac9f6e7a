#include "png_writer.h"

#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

png_byte ToByte(float v)
{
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

// Everything libpng touches lives in this one call, so nothing is left
// half-changed when libpng jumps back on an error.
bool Encode(FILE* file, const std::vector<png_bytep>& rows, png_uint_32 width, png_uint_32 height, int colourType)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePng(const std::string& path, const Canvas& canvas, PngChannels channels)
{
    std::vector<png_byte> bytes = PackPixels(canvas, channels);
    const size_t stride = static_cast<size_t>(canvas.width) * (channels == PngChannels::Rgba ? 4 : 3);
    std::vector<png_bytep> rows;
    for (int y = 0; y < canvas.height; ++y) {
        rows.push_back(bytes.data() + static_cast<size_t>(y) * stride);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const int colourType = channels == PngChannels::Rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    const bool encoded = Encode(file, rows, static_cast<png_uint_32>(canvas.width),
                                static_cast<png_uint_32>(canvas.height), colourType);
    const bool closed = std::fclose(file) == 0;
    return encoded && closed;
}
