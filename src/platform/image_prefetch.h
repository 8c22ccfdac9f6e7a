// The images decoded ahead: while the window is being made, the PNG files
// of the game's data folder are read and decoded beside it, so that the
// game's loads that follow only take what is ready. A load of a file that
// was not decoded ahead, or that changed since, decodes it as always.
#pragma once

#include <string>

#include "back_buffer.h"
#include "png_decode.h"

// Starts decoding the PNG files in `folder` (a path ending in the system's
// separator, as MapGamePath makes it), where the system can do so beside
// the caller; a few dozen files and a few tens of megabytes at most.
void StartImagePrefetch(const std::string& folder);

// A file's image as decoded ahead: what DecodePngFile gave, and the whole
// image readied for drawing as the image store keeps it (unless memory ran
// out for that).
struct ImageAhead {
    bool decoded = false;
    DecodedImage image;
    std::string reason;
    bool prepared = false;
    DrawableImage drawable;
};

// When `file` (folder + name, as given to StartImagePrefetch) was decoded
// ahead and is still the same file: waits for it if need be, moves it into
// `ahead` and returns true. Otherwise returns false.
bool TakePrefetchedImage(const std::string& file, ImageAhead& ahead);

// The loads are over: whatever was decoded and not taken is let go.
void EndImagePrefetch();
