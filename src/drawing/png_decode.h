// PNG decoding for the image loader: any PNG, to 8-bit RGBA, with the sample
// values as stored in the file (16-bit samples scaled to 8 bits, no gamma or
// colour-space conversion).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Images larger than this on either side, or larger than MaxDecodedBytes
// once decoded, are refused before any pixel memory is taken.
constexpr int MaxImageSide = 16384;
constexpr std::size_t MaxDecodedBytes = std::size_t{64} * 1024 * 1024;

struct DecodedImage {
    int width = 0;
    int height = 0;
    // The file has an alpha channel (RGBA or grey with alpha) or a tRNS chunk.
    bool hasTransparency = false;
    // width * height pixels, row after row, four bytes each: R, G, B, A.
    std::vector<std::uint8_t> rgba;
};

// Decode a PNG held in memory. On failure returns false, leaves `image`
// empty and puts a short reason for the log in `reason`.
bool DecodePngMemory(const void* data, std::size_t size, DecodedImage& image, std::string& reason);
