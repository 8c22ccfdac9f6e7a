// The image store behind LoadImageFile, LoadImageTiles and ReleaseImages.
// Handles are 1, 2, 3, ... in load order; a released handle stays dead (it
// is never given out again until the store is reset). The back buffer draws
// the store's images by handle (BackBufferDrawImage).
#pragma once

#include <string>

#include "drawable_image.h"
#include "platform.h"
#include "png_decode.h"

// What a load makes of an image once its file is decoded: the store's
// entry for the whole image, or -1 when memory runs out; and its tiles, cut
// as LoadImageTiles says (0, or -1 with every handle -1 and the reason for
// the log). LoadImageFile and LoadImageTiles store what they decode through
// these.
ImageHandle AddImage(const DecodedImage& decoded);
int AddImageTiles(const DecodedImage& decoded, int count, int across, int down, int tileWidth, int tileHeight,
                  ImageHandle* handles, std::string& reason);

// The image behind a handle, or null for -1, any handle never given out,
// and a released image.
const DrawableImage* ImageForHandle(ImageHandle image);

// Releases every image and forgets every handle, so the next load gets
// handle 1 again; for the end of the platform.
void ResetImageStore();
