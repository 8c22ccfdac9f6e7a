// The 640x480 back buffer and the rules for drawing images into it.
//
// Pixels are 0xAARRGGBB (the layout of SDL_PIXELFORMAT_ARGB8888), rows of
// ScreenWidth pixels, top row first; every pixel of the buffer is opaque.
// Drawing and clearing never allocate.
//
// The buffer draws two kinds of image: the image store's, named by handle,
// which stay until the store changes; and passing ones, drawn at once. The
// store's draws may be left until the buffer is read: a clear, the
// background and the moon laid over it (kept from the last frame), and a
// whole frame that is the same as the last are then not drawn again. What
// is left names its image by handle and identity, so nothing is ever drawn
// from an image that has gone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drawable_image.h"
#include "pixel_blend.h"
#include "platform.h"

// The image store's images: handle h is images[h - 1]; an image without an
// identity (released) draws nothing. The store settles the buffer
// (BackBufferSettle) before it changes its images, so that what was drawn
// from them is in the pixels, and shows the buffer the new ones after.
void BackBufferUseImages(const DrawableImage* images, std::size_t count);

// The back buffer's pixels, for the window to upload. Ask again each time:
// the pixels are only up to date as of the call (a clear may be pending).
// *sameAsLastRead, when asked for, is true only when the pixels are known
// to be those the last call returned: the same images drawn in the same
// places since a clear as before it.
const std::uint32_t* BackBufferPixels(bool* sameAsLastRead = nullptr);

// Fills the whole buffer with black / with one colour (alpha ignored).
void BackBufferClear();
void BackBufferFill(std::uint32_t colour);

// Carries out whatever is still pending, so that no image's pixels are
// needed for what was drawn so far.
void BackBufferSettle();

// Draws the whole image unscaled with its top-left corner at (x, y),
// clipped to the buffer. Without transparency every pixel is written
// opaque. With it, an image that has transparency is blended by its alpha
// (colour * a + screen * (255 - a), rounded, / 255), and an image without
// transparency leaves the screen alone where it is pure black.
//
// Pure black in an image that does have transparency is an ordinary
// colour: it is blended by its alpha like any other, not keyed out.
//
// The store's image by handle (an unknown or released one draws nothing);
// the same one-pixel image drawn opaque again and again, as the line's
// cells are, costs a store each.
void BackBufferDrawImage(int x, int y, ImageHandle image, bool transparent);
// A passing image, which may be gone after the call.
void BackBufferDraw(const DrawableImage& image, int x, int y, bool transparent);

// How blended runs are worked out (pixel_blend.h): the widest the
// processor has is chosen when the program starts; tests choose each in
// turn. UseBlendWidth is false (and changes nothing) for a width this
// processor or build does not have.
bool UseBlendWidth(BlendWidth width);
void UseWidestBlend();
