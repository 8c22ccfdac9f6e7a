// Small PNG files made on the spot, and a scratch folder to keep them in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

// Encodes rows of raw samples (height rows, each as libpng packs them for
// the colour type and bit depth) as a PNG. `trns` is written as the tRNS
// chunk's payload when not empty, and `palette` (RGB triples) as PLTE.
std::vector<std::uint8_t> EncodePng(int width, int height, int colourType, int bitDepth,
                                    const std::vector<std::uint8_t>& rows,
                                    const std::vector<std::uint8_t>& palette = {},
                                    const std::vector<std::uint8_t>& trns = {});

// Pixels given as 0xAARRGGBB, written as 8-bit RGBA, or as RGB (alpha
// dropped) when withAlpha is false.
std::vector<std::uint8_t> EncodeArgbPng(int width, int height,
                                        const std::vector<std::uint32_t>& argb, bool withAlpha);

// A signature, an IHDR claiming width x height (8-bit RGBA) and IEND, with
// correct CRCs but no image data.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height);

// A fresh empty folder for the test, made the working directory while it
// lives; removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TempFolder folder_{"moonline-images"};
    std::filesystem::path previous_;
};
