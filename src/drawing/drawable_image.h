// An image readied for drawing: one copy of its colours, which serves a
// draw with transparency and one without, and per row the runs that a draw
// with transparency copies or blends, so that a draw only walks those runs.
// Pixels are 0xAARRGGBB (the layout of SDL_PIXELFORMAT_ARGB8888), rows of
// `width` pixels, top row first.
#pragma once

#include <cstdint>
#include <vector>

struct DecodedImage;

// A run of pixels in one row of an image, drawn with transparency: copied
// when every pixel in it is opaque, else blended by alpha. Pixels between
// runs are left out.
struct DrawRun {
    std::uint16_t begin;
    std::uint16_t end;
    bool blend;
};

struct DrawableImage {
    int width = 0;
    int height = 0;
    bool hasTransparency = false;
    // The colours, row by row: in an image with transparency with the alpha
    // they blend by (a draw without transparency forces it to 0xFF), in one
    // without it opaque (a draw with transparency leaves out pure black).
    std::vector<std::uint32_t> pixels;
    // Row y's runs are runs[rowRuns[y]] up to runs[rowRuns[y + 1]]. In an
    // image without transparency every run is copied.
    std::vector<DrawRun> runs;
    std::vector<std::uint32_t> rowRuns;
    // With transparency nothing at all is drawn / every pixel is copied.
    bool keyedEmpty = false;
    bool keyedOpaque = false;
    // Given by the image store as the image joins it, told apart from
    // every other image the store has held, so that what is drawn from it
    // can be known again; 0 for one outside the store or released.
    std::uint64_t identity = 0;
    // A one-pixel image's colour as an opaque draw writes it.
    std::uint32_t onePixel = 0;
};

// Readies the width x height rectangle of `decoded` whose top-left corner
// is (left, top); the rectangle must lie inside the image. False when
// memory runs out (then `image` is left empty). Safe on any thread.
bool PrepareImage(const DecodedImage& decoded, int left, int top, int width, int height,
                  DrawableImage& image);
