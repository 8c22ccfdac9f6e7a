// The images decoded ahead: while the window is being made, the game's own
// PNG files are read and decoded beside it, in the order the game loads
// them, so that the loads that follow only take what is ready. A load of a
// file that was not decoded ahead, or whose bytes changed since, decodes it
// as always.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "drawable_image.h"
#include "png_decode.h"

// What is decoded ahead at most, counted as the decoded pixels (four bytes
// each, from the file's header, before any is decoded): the game's nine
// images take about 4.5 MB. A file that does not fit what is left is passed
// over and decoded when it is loaded.
constexpr std::size_t MaxBytesDecodedAhead = std::size_t{16} * 1024 * 1024;

// Starts decoding the files `names` of `folder` (a path ending in the
// system's separator, as MapGamePath makes it), in that order, where the
// system can do so beside the caller. No other file of the folder is read.
void StartImagePrefetch(const std::string& folder, const std::vector<std::string>& names);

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
// ahead and its bytes are still the same: waits for it if it is being
// decoded now, moves it into `ahead` and returns true. Otherwise returns
// false, at once for a file not started yet (which is then left to the
// caller). A file is taken once; once every name was asked for, the
// prefetch ends here.
bool TakePrefetchedImage(const std::string& file, ImageAhead& ahead);

// Waits until every name was decoded ahead or passed over, and returns the
// decoded bytes (four a pixel) held now for the loads to come.
std::size_t WaitForImagePrefetch();

// The loads are over: whatever was decoded and not taken is let go, and
// the thread is joined.
void EndImagePrefetch();
