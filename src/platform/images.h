// The image store behind LoadImageFile, LoadImageTiles and ReleaseImages.
// Handles are 1, 2, 3, ... in load order; a released handle stays dead (it
// is never given out again until the store is reset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "back_buffer.h"
#include "platform.h"

namespace image_store_detail {
// Image handle h lives at store[h - 1]. A released image is left empty
// there, and an empty image draws nothing.
extern std::vector<DrawableImage> store;
// The last one-pixel image drawn, the line's cell thousands of times a
// frame, and the colour it is drawn in without transparency; 0 when none.
// Forgotten whenever images are released.
extern ImageHandle onePixelHandle;
extern std::uint32_t onePixelColour;
}  // namespace image_store_detail

// The image behind a handle, or null for -1 and any handle never given
// out. A released image is there, empty, and draws nothing. Inline: the
// line's cells are drawn thousands of times a frame.
inline const DrawableImage* ImageForHandle(ImageHandle image)
{
    const std::vector<DrawableImage>& store = image_store_detail::store;
    if (image <= 0) {
        return nullptr;
    }
    // Compared in bytes, so that no count of images need be worked out.
    const std::size_t offset = (std::size_t(image) - 1) * sizeof(DrawableImage);
    const char* first = reinterpret_cast<const char*>(store.data());
    const char* end = reinterpret_cast<const char*>(store.data() + store.size());
    if (offset >= std::size_t(end - first)) {
        return nullptr;
    }
    return reinterpret_cast<const DrawableImage*>(first + offset);
}

// Releases every image and forgets every handle, so the next load gets
// handle 1 again; for the end of the platform.
void ResetImageStore();
