// The game's drawing operations (TargetBackBuffer, ClearBackBuffer,
// DrawImageAt): the image store's images drawn into the back buffer.
#include "back_buffer.h"
#include "platform.h"

// Drawing goes to the back buffer from the start: there is nothing to do.
void TargetBackBuffer() {}

void ClearBackBuffer()
{
    BackBufferClear();
}

void DrawImageAt(int x, int y, ImageHandle image, int transparent)
{
    BackBufferDrawImage(x, y, image, transparent != 0);
}
