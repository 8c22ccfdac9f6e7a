// The image store behind LoadImageFile, LoadImageTiles, ReleaseImages and
// the drawing operations of platform.h. Handles are 1, 2, 3, ... in load
// order; a released handle stays dead (it is never given out again until
// the store is reset).
#pragma once

// True once the game has called TargetBackBuffer. Until then drawing goes
// to the same buffer all the same: the game draws nothing before it.
bool BackBufferTargeted();

// Releases every image and forgets every handle, so the next load gets
// handle 1 again, and forgets TargetBackBuffer; for the end of the platform.
void ResetImageStore();
