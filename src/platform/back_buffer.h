// The 640x480 back buffer and the rules for drawing images into it.
//
// Pixels are 0xAARRGGBB (the layout of SDL_PIXELFORMAT_ARGB8888), rows of
// ScreenWidth pixels, top row first; every pixel of the buffer is opaque.
//
// Images are readied once, when they are loaded (DrawableImage): one copy of
// the colours, which serves a draw with transparency and one without, and
// per row the runs that are copied or blended, so that a draw only walks
// those runs. Drawing and clearing never allocate.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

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
    // The image outlives the next read of the buffer, or BackBufferSettle
    // is called before it goes (the image store's images). A draw of it
    // covering the whole screen may then be left until what comes next,
    // which is laid over it as it is copied.
    bool lasting = false;
    // Told apart from every other image readied in this run, copies aside;
    // a lasting image's pixels never change, so what is drawn from it can
    // be kept.
    std::uint64_t identity = 0;
    // A one-pixel image's colour as an opaque draw writes it.
    std::uint32_t onePixel = 0;
};

// Readies the width x height rectangle of `decoded` whose top-left corner
// is (left, top); the rectangle must lie inside the image. False when
// memory runs out (then `image` is left empty).
bool PrepareImage(const DecodedImage& decoded, int left, int top, int width, int height,
                  DrawableImage& image);

// The back buffer's pixels, for the window to upload. Ask again each time:
// the pixels are only up to date as of the call (a clear may be pending).
// *sameAsLastRead, when asked for, is true only when the pixels are known
// to be those the last call returned: the same images drawn in the same
// places since a clear as before it.
const std::uint32_t* BackBufferPixels(bool* sameAsLastRead = nullptr);

// Fills the whole buffer with black / with one colour (alpha ignored). The
// black fill waits until the buffer is next read or drawn into, and is
// dropped when that draw is an opaque image covering the whole screen.
void BackBufferClear();
void BackBufferFill(std::uint32_t colour);

// Carries out whatever is still pending (a clear, a lasting image's
// whole-screen draw), so that no pixels of an image are needed later; for
// before images are released.
void BackBufferSettle();

// Draws the whole image unscaled with its top-left corner at (x, y),
// clipped to the buffer. Without transparency every pixel is written
// opaque. With it, an image that has transparency is blended by its alpha
// (colour * a + screen * (255 - a), rounded, / 255), and an image without
// transparency leaves the screen alone where it is pure black.
//
// Pure black in an image that does have transparency is an ordinary
// colour: it is blended by its alpha like any other, not keyed out.
void BackBufferDraw(const DrawableImage& image, int x, int y, bool transparent);

// The buffer itself, for the line's cells, which DrawImageAt (drawing.cpp)
// writes a store each while nothing is pending.
namespace back_buffer_detail {
extern std::uint32_t backBuffer[ScreenWidth * ScreenHeight];
// Set while the buffer's pixels may not simply be written: a clear, or a
// lasting image drawn over the whole screen (the background, every frame),
// is only noted, and carried out when something reads or draws into the
// buffer (an opaque draw covering the whole screen makes it unneeded; a
// draw with transparency is done together with the copy of the noted
// image); and from a clear on the lasting images' draws are listed (see
// back_buffer.cpp).
extern bool pending;
}  // namespace back_buffer_detail

// How blended runs are worked out: four pixels at a time on every
// processor, eight on x86-64 processors that have AVX2, sixteen on those
// with AVX-512's 16-bit lanes. The widest the processor has is chosen when
// the program starts; tests choose each in turn. UseBlendWidth is false
// (and changes nothing) for a width this processor or build does not have.
enum class BlendWidth { Four, Eight, Sixteen };
bool UseBlendWidth(BlendWidth width);
void UseWidestBlend();
