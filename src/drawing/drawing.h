// The drawing core: the image store and the 640x480 back buffer, one
// object that owns both (drawing.cpp), and what changed in the frame.
//
// Pixels are 0xAARRGGBB (the layout of SDL_PIXELFORMAT_ARGB8888), rows of
// ScreenWidth pixels, top row first; every pixel of the buffer is opaque.
// Drawing and clearing never allocate.
//
// The store's images are named by handle: 1, 2, 3, ... in load order; a
// released handle stays dead (it is never given out again until the store
// is reset). The buffer draws them, and passing images, drawn at once. The
// store's draws may be left until the buffer is read: a clear, the
// background and the moon laid over it (kept from the last frame), and a
// whole frame that is the same as the last are then not drawn again. What
// is left names its image by handle and identity, and the store carries it
// out before any of its images change, so nothing is ever drawn from an
// image that has gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "../platform/platform.h"
#include "drawable_image.h"
#include "frame_changes.h"
#include "pixel_blend.h"
#include "png_decode.h"

// -- the store --------------------------------------------------------------

// The store's entry for a whole decoded image, or for one readied already
// (by the decoding ahead); -1 when memory or handles run out.
ImageHandle AddImage(const DecodedImage& decoded);
ImageHandle AddReadiedImage(DrawableImage&& image);

// The tile arguments make sense before any file is read; else the reason.
// Every handle there is to fill is -1 until its tile is made.
bool TileArgumentsMakeSense(int count, int across, int down, int tileWidth, int tileHeight, ImageHandle* handles,
                            std::string& reason);
// The tiles of a decoded image, cut as LoadImageTiles says: 0, or -1 with
// every handle -1 and the reason for the log.
int AddImageTiles(const DecodedImage& decoded, int count, int across, int down, int tileWidth, int tileHeight,
                  ImageHandle* handles, std::string& reason);

// The image behind a handle, or null for -1, any handle never given out,
// and a released image.
const DrawableImage* ImageForHandle(ImageHandle image);

// Releases every image; their handles stay dead.
void ReleaseStoredImages();
// Releases every image and forgets every handle, so the next load gets
// handle 1 again; for the end of the platform.
void ResetImageStore();

// -- the back buffer ----------------------------------------------------------

// The back buffer's pixels, up to date as of the call (a clear may be
// pending): ask again each time.
const std::uint32_t* BackBufferPixels();

// The pixels, as BackBufferPixels gives them, for the window to show, and
// what changed since the last frame taken: rectangles covering every pixel
// that differs from that frame's, none when not one does. The first frame
// taken is told against a black one with alpha 0.
const std::uint32_t* TakeFrame(FrameChanges& changes);

// Fills the whole buffer with black / with one colour (alpha ignored).
void BackBufferClear();
void BackBufferFill(std::uint32_t colour);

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
