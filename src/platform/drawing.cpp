// The game's drawing operations (TargetBackBuffer, ClearBackBuffer,
// DrawImageAt): the image store's images drawn into the back buffer.
#include "back_buffer.h"
#include "images.h"
#include "platform.h"

// Drawing goes to the back buffer from the start: there is nothing to do.
void TargetBackBuffer() {}

void ClearBackBuffer()
{
    BackBufferClear();
}

void DrawImageAt(int x, int y, ImageHandle image, int transparent)
{
    using namespace image_store_detail;
    // The line's cells: the same one-pixel image again, a store each.
    if (image > 0 && image == onePixelHandle && transparent == 0 && !back_buffer_detail::pending) {
        if (static_cast<unsigned>(x) < unsigned{ScreenWidth} && static_cast<unsigned>(y) < unsigned{ScreenHeight}) {
            back_buffer_detail::backBuffer[y * ScreenWidth + x] = onePixelColour;
        }
        return;
    }
    const DrawableImage* drawable = ImageForHandle(image);
    if (drawable == nullptr) {
        return;
    }
    if (drawable->width == 1 && drawable->height == 1) {
        onePixelHandle = image;
        onePixelColour = drawable->onePixel;
    }
    BackBufferDraw(*drawable, x, y, transparent != 0);
}
