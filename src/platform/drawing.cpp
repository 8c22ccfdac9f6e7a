// The game's drawing operations (TargetBackBuffer, ClearBackBuffer,
// DrawImageAt): the image store's images drawn into the back buffer.
#include "back_buffer.h"
#include "image_prefetch.h"
#include "platform.h"

// Drawing goes to the back buffer from the start; the game draws nothing
// before it asks for it, once its images are loaded: what was decoded
// ahead for them and not taken is let go.
void TargetBackBuffer()
{
    EndImagePrefetch();
}

void ClearBackBuffer()
{
    BackBufferClear();
}

void DrawImageAt(int x, int y, ImageHandle image, int transparent)
{
    BackBufferDrawImage(x, y, image, transparent != 0);
}
