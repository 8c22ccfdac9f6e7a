// The image store: loading PNG files and tiles into handles, and releasing them.
#include "images.h"

#include "back_buffer.h"
#include "image_prefetch.h"
#include "log.h"
#include "paths.h"
#include "platform.h"
#include "png_decode.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace image_store_detail {
std::vector<DrawableImage> store;
ImageHandle onePixelHandle = 0;
std::uint32_t onePixelColour = 0;
}  // namespace image_store_detail

namespace {

using image_store_detail::store;

// The file's image, as decoded ahead while the window was made, or now;
// *drawable is the whole image readied already when *prepared is set.
bool DecodeImageFile(const std::string& file, DecodedImage& decoded, std::string& reason,
                     DrawableImage* drawable = nullptr, bool* prepared = nullptr)
{
    ImageAhead ahead;
    if (!TakePrefetchedImage(file, ahead)) {
        return DecodePngFile(file.c_str(), decoded, reason);
    }
    decoded = std::move(ahead.image);
    reason = std::move(ahead.reason);
    if (drawable != nullptr && ahead.prepared) {
        *drawable = std::move(ahead.drawable);
        *prepared = true;
    }
    return ahead.decoded;
}

const char* TransparencyName(const DecodedImage& image)
{
    return image.hasTransparency ? "with transparency" : "opaque";
}

}  // namespace

ImageHandle LoadImageFile(const char* path)
{
    const std::string file = MapGamePath(path);
    DecodedImage decoded;
    std::string reason;
    DrawableImage image;
    bool prepared = false;
    if (!DecodeImageFile(file, decoded, reason, &image, &prepared)) {
        LogLine("image %s: not loaded (%s)", file.c_str(), reason.c_str());
        return -1;
    }
    bool ok = store.size() < std::size_t{INT_MAX} &&
              (prepared || PrepareImage(decoded, 0, 0, decoded.width, decoded.height, image));
    if (ok) {
        image.lasting = true;
        try {
            store.push_back(std::move(image));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        LogLine("image %s: not loaded (out of memory)", file.c_str());
        return -1;
    }
    LogLine("image %s: %dx%d, %s", file.c_str(), decoded.width, decoded.height,
            TransparencyName(decoded));
    return static_cast<ImageHandle>(store.size());
}

int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth,
                   int tileHeight, ImageHandle* handles)
{
    const std::string file = MapGamePath(path);
    if (handles == nullptr || count <= 0) {
        LogLine("image %s: no tiles made (no handles to fill)", file.c_str());
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        handles[i] = -1;
    }
    if (across <= 0 || down <= 0 || tileWidth <= 0 || tileHeight <= 0 ||
        std::int64_t{count} > std::int64_t{across} * down) {
        LogLine("image %s: no tiles made (%d tiles of %dx%d, %d across, %d down)", file.c_str(),
                count, tileWidth, tileHeight, across, down);
        return -1;
    }
    DecodedImage decoded;
    std::string reason;
    if (!DecodeImageFile(file, decoded, reason)) {
        LogLine("image %s: not loaded (%s)", file.c_str(), reason.c_str());
        return -1;
    }
    // Every tile must start inside the image before any is made.
    for (int i = 0; i < count; ++i) {
        const std::int64_t left = std::int64_t{tileWidth} * (i % across);
        const std::int64_t top = std::int64_t{tileHeight} * (i / across);
        if (left >= decoded.width || top >= decoded.height) {
            LogLine("image %s: no tiles made (tile %d starts outside the %dx%d image)",
                    file.c_str(), i, decoded.width, decoded.height);
            return -1;
        }
    }
    std::vector<DrawableImage> tiles;
    bool ok = store.size() + std::size_t(count) <= std::size_t{INT_MAX};
    try {
        if (ok) {
            tiles.resize(std::size_t(count));
            store.reserve(store.size() + std::size_t(count));
        }
        for (int i = 0; ok && i < count; ++i) {
            const int left = tileWidth * (i % across);
            const int top = tileHeight * (i / across);
            const int width = std::min(tileWidth, decoded.width - left);
            const int height = std::min(tileHeight, decoded.height - top);
            ok = PrepareImage(decoded, left, top, width, height, tiles[std::size_t(i)]);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        LogLine("image %s: no tiles made (out of memory)", file.c_str());
        return -1;
    }
    // The store has room for them all: from here nothing can fail.
    for (int i = 0; i < count; ++i) {
        tiles[std::size_t(i)].lasting = true;
        store.push_back(std::move(tiles[std::size_t(i)]));
        handles[i] = static_cast<ImageHandle>(store.size());
    }
    LogLine("image %s: %dx%d, %s, %d tiles of %dx%d", file.c_str(), decoded.width,
            decoded.height, TransparencyName(decoded), count, tileWidth, tileHeight);
    return 0;
}

// A draw may still need an image's pixels until the buffer is settled.
void ReleaseImages()
{
    BackBufferSettle();
    image_store_detail::onePixelHandle = 0;
    for (DrawableImage& image : store) {
        image = DrawableImage{};
    }
}

void ResetImageStore()
{
    BackBufferSettle();
    image_store_detail::onePixelHandle = 0;
    std::vector<DrawableImage>().swap(store);
}
