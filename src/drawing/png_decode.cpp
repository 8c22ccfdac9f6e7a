#include "png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace {

// Everything libpng's callbacks and the two setjmp'd steps share. It is a
// plain record: an error longjmps straight through libpng back to the
// setjmp, so nothing between the two may need a destructor.
struct DecodeContext {
    png_structp png;
    png_infop info;
    const unsigned char* data;
    std::size_t size;
    std::size_t position;
    png_uint_32 width;
    png_uint_32 height;
    bool hasTransparency;
    char message[160];
    // The last warning libpng gave: the real cause when an error follows
    // (an IHDR over our size limits is a warning, then "Invalid IHDR data").
    char lastWarning[120];
};

void SetMessage(DecodeContext& context, const char* text)
{
    std::snprintf(context.message, sizeof context.message, "%s", text);
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* context = static_cast<DecodeContext*>(png_get_error_ptr(png));
    const char* text = message != nullptr ? message : "corrupt file";
    if (context->lastWarning[0] != '\0') {
        std::snprintf(context->message, sizeof context->message, "%s: %s", text,
                      context->lastWarning);
    } else {
        SetMessage(*context, text);
    }
    png_longjmp(png, 1);
}

// Warnings stay out of the log unless an error follows them.
void OnPngWarning(png_structp png, png_const_charp message)
{
    auto* context = static_cast<DecodeContext*>(png_get_error_ptr(png));
    std::snprintf(context->lastWarning, sizeof context->lastWarning, "%s",
                  message != nullptr ? message : "");
}

void ReadFromMemory(png_structp png, png_bytep out, std::size_t count)
{
    auto* context = static_cast<DecodeContext*>(png_get_io_ptr(png));
    if (count > context->size - context->position) {
        png_error(png, "file is truncated");
    }
    std::memcpy(out, context->data + context->position, count);
    context->position += count;
}

// Chunks that could only change colours we want as stored (gamma, colour
// space) or carry nothing for drawing. Skipping them also keeps their
// parsers out of reach of a damaged file.
const png_byte IgnoredChunks[] =
    "gAMA\0cHRM\0sRGB\0iCCP\0sBIT\0bKGD\0hIST\0pHYs\0sPLT\0tEXt\0zTXt\0iTXt\0tIME\0"
    "oFFs\0pCAL\0sCAL\0eXIf";
constexpr int IgnoredChunkCount = 17;

// Step one: the header, the limits and the transforms to 8-bit RGBA.
bool ReadHeader(DecodeContext& context)
{
    if (setjmp(png_jmpbuf(context.png)) != 0) {
        return false;
    }
    png_structp png = context.png;
    png_infop info = context.info;
    png_set_user_limits(png, MaxImageSide, MaxImageSide);
    png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
    png_set_benign_errors(png, 1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IgnoredChunks, IgnoredChunkCount);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);

    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (std::uint64_t{width} * height * 4 > MaxDecodedBytes) {
        SetMessage(context, "image too large to decode");
        return false;
    }
    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;

    if (bitDepth == 16) {
        png_set_scale_16(png);
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (hasTrns) {
        png_set_tRNS_to_alpha(png);
    }
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    if (!hasAlpha && !hasTrns) {
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        SetMessage(context, "unexpected pixel layout");
        return false;
    }
    context.width = width;
    context.height = height;
    context.hasTransparency = hasAlpha || hasTrns;
    return true;
}

// Step two: the pixels, into rows allocated by the caller, and the chunks
// after them (so a damaged or cut-off end of the file is noticed too).
bool ReadPixels(DecodeContext& context, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(context.png)) != 0) {
        return false;
    }
    png_read_image(context.png, rows);
    png_read_end(context.png, nullptr);
    return true;
}

// Why an image's file was not read, as the log says it.
}  // namespace

bool DecodePngMemory(const void* data, std::size_t size, DecodedImage& image, std::string& reason)
{
    image = DecodedImage{};
    reason.clear();
    if (data == nullptr || size == 0) {
        reason = "empty file";
        return false;
    }

    DecodeContext context{};
    context.data = static_cast<const unsigned char*>(data);
    context.size = size;
    context.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    if (context.png == nullptr) {
        reason = "out of memory";
        return false;
    }
    context.info = png_create_info_struct(context.png);
    if (context.info == nullptr) {
        png_destroy_read_struct(&context.png, nullptr, nullptr);
        reason = "out of memory";
        return false;
    }
    png_set_read_fn(context.png, &context, ReadFromMemory);

    bool ok = ReadHeader(context);
    std::vector<png_bytep> rows;
    if (ok) {
        try {
            image.rgba.resize(std::size_t{context.width} * context.height * 4);
            rows.resize(context.height);
        } catch (const std::bad_alloc&) {
            SetMessage(context, "out of memory");
            ok = false;
        }
    }
    if (ok) {
        for (png_uint_32 y = 0; y < context.height; ++y) {
            rows[y] = image.rgba.data() + std::size_t{y} * context.width * 4;
        }
        ok = ReadPixels(context, rows.data());
    }
    png_destroy_read_struct(&context.png, &context.info, nullptr);

    if (!ok) {
        image = DecodedImage{};
        reason = context.message[0] != '\0' ? context.message : "corrupt file";
        return false;
    }
    image.width = static_cast<int>(context.width);
    image.height = static_cast<int>(context.height);
    image.hasTransparency = context.hasTransparency;
    return true;
}
