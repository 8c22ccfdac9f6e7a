// The game's image and drawing operations (LoadImageFile, LoadImageTiles,
// ReleaseImages, TargetBackBuffer, ClearBackBuffer, DrawImageAt): the
// platform's files, the images decoded ahead and the log around the drawing
// core (drawing.h), which does the rest.
#include "drawing.h"
#include "image_prefetch.h"
#include "log.h"
#include "paths.h"
#include "platform.h"
#include "png_file.h"

#include <string>
#include <utility>

namespace {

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
    const ImageHandle handle = prepared ? AddReadiedImage(std::move(image)) : AddImage(decoded);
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

void ReleaseImages()
{
    ReleaseStoredImages();
}

// Drawing goes to the back buffer from the start: there is nothing to do.
void TargetBackBuffer() {}

void ClearBackBuffer()
{
    BackBufferClear();
}

void DrawImageAt(int x, int y, ImageHandle image, int transparent)
{
    BackBufferDrawImage(x, y, image, transparent != 0);
}
