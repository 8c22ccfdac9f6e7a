// The image store: loading PNG files and tiles into handles, and releasing them.
#include "images.h"

#include "back_buffer.h"
#include "image_prefetch.h"
#include "log.h"
#include "paths.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

// Image handle h lives at images[h - 1]. A released image is left empty
// there, and an empty image draws nothing.
struct ImageStore {
    std::vector<DrawableImage> images;
};

ImageStore store;

// Every change to the store's images goes through here: the back buffer is
// settled before it, so that what it was drawn from them is in its pixels,
// and shown the images as they are after it.
template <class Change>
bool ChangeImages(Change change)
{
    BackBufferSettle();
    bool ok = false;
    try {
        ok = change(store.images);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    BackBufferUseImages(store.images.data(), store.images.size());
    return ok;
}

// Room for `count` more handles.
bool HandlesLeft(std::size_t count)
{
    return store.images.size() + count <= std::size_t{INT_MAX};
}

ImageHandle AddPrepared(DrawableImage&& image)
{
    const bool ok = ChangeImages([&](std::vector<DrawableImage>& images) {
        images.push_back(std::move(image));
        return true;
    });
    return ok ? static_cast<ImageHandle>(store.images.size()) : -1;
}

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

// The tile arguments make sense before any file is read; else the reason.
// Every handle there is to fill is -1 until its tile is made.
bool TileArgumentsMakeSense(int count, int across, int down, int tileWidth, int tileHeight, ImageHandle* handles,
                            std::string& reason)
{
    if (handles == nullptr || count <= 0) {
        reason = "no handles to fill";
        return false;
    }
    std::fill_n(handles, count, -1);
    if (across <= 0 || down <= 0 || tileWidth <= 0 || tileHeight <= 0 ||
        std::int64_t{count} > std::int64_t{across} * down) {
        reason = std::to_string(count) + " tiles of " + std::to_string(tileWidth) + "x" + std::to_string(tileHeight) +
                 ", " + std::to_string(across) + " across, " + std::to_string(down) + " down";
        return false;
    }
    return true;
}

}  // namespace

ImageHandle AddImage(const DecodedImage& decoded)
{
    DrawableImage image;
    if (!HandlesLeft(1) || !PrepareImage(decoded, 0, 0, decoded.width, decoded.height, image)) {
        return -1;
    }
    return AddPrepared(std::move(image));
}

int AddImageTiles(const DecodedImage& decoded, int count, int across, int down, int tileWidth, int tileHeight,
                  ImageHandle* handles, std::string& reason)
{
    if (!TileArgumentsMakeSense(count, across, down, tileWidth, tileHeight, handles, reason)) {
        return -1;
    }
    // Every tile must start inside the image before any is made.
    for (int i = 0; i < count; ++i) {
        const std::int64_t left = std::int64_t{tileWidth} * (i % across);
        const std::int64_t top = std::int64_t{tileHeight} * (i / across);
        if (left >= decoded.width || top >= decoded.height) {
            reason = "tile " + std::to_string(i) + " starts outside the " + std::to_string(decoded.width) + "x" +
                     std::to_string(decoded.height) + " image";
            return -1;
        }
    }
    std::vector<DrawableImage> tiles;
    bool ok = HandlesLeft(std::size_t(count));
    try {
        if (ok) {
            tiles.resize(std::size_t(count));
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
    const std::size_t first = store.images.size();
    ok = ok && ChangeImages([&](std::vector<DrawableImage>& images) {
        // Room for them all first: then nothing can fail.
        images.reserve(images.size() + std::size_t(count));
        for (DrawableImage& tile : tiles) {
            images.push_back(std::move(tile));
        }
        return true;
    });
    if (!ok) {
        reason = "out of memory";
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        handles[i] = static_cast<ImageHandle>(first + std::size_t(i) + 1);
    }
    return 0;
}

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
    const ImageHandle handle = !prepared ? AddImage(decoded) : HandlesLeft(1) ? AddPrepared(std::move(image)) : -1;
    if (handle == -1) {
        LogLine("image %s: not loaded (out of memory)", file.c_str());
        return -1;
    }
    LogLine("image %s: %dx%d, %s", file.c_str(), decoded.width, decoded.height,
            TransparencyName(decoded));
    return handle;
}

int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth,
                   int tileHeight, ImageHandle* handles)
{
    const std::string file = MapGamePath(path);
    std::string reason;
    if (!TileArgumentsMakeSense(count, across, down, tileWidth, tileHeight, handles, reason)) {
        LogLine("image %s: no tiles made (%s)", file.c_str(), reason.c_str());
        return -1;
    }
    DecodedImage decoded;
    if (!DecodeImageFile(file, decoded, reason)) {
        LogLine("image %s: not loaded (%s)", file.c_str(), reason.c_str());
        return -1;
    }
    if (AddImageTiles(decoded, count, across, down, tileWidth, tileHeight, handles, reason) != 0) {
        LogLine("image %s: no tiles made (%s)", file.c_str(), reason.c_str());
        return -1;
    }
    LogLine("image %s: %dx%d, %s, %d tiles of %dx%d", file.c_str(), decoded.width,
            decoded.height, TransparencyName(decoded), count, tileWidth, tileHeight);
    return 0;
}

const DrawableImage* ImageForHandle(ImageHandle image)
{
    if (image <= 0 || std::size_t(image) > store.images.size()) {
        return nullptr;
    }
    const DrawableImage& found = store.images[std::size_t(image) - 1];
    return found.identity != 0 ? &found : nullptr;
}

void ReleaseImages()
{
    ChangeImages([](std::vector<DrawableImage>& images) {
        for (DrawableImage& image : images) {
            image = DrawableImage{};
        }
        return true;
    });
}

void ResetImageStore()
{
    ChangeImages([](std::vector<DrawableImage>& images) {
        std::vector<DrawableImage>().swap(images);
        return true;
    });
}
