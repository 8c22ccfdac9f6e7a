// In the page the window's pixels go into the canvas where the frame
// changed, a rectangle a call, all in the same turn of the browser's event
// loop: the browser shows the canvas at its next paint, so the player sees
// the whole frame or the one before. SDL's own update would copy and put
// the whole canvas each frame, 640x480 pixels for the few the line's head
// and the counters change, and the browser would then upload and
// composite all of them.
#include "whole_update.h"

#include <cstdint>

#include <SDL_surface.h>
#include <emscripten.h>

namespace {

// clang-format off
// Copies the rectangle (x, y, width, height) of the window's pixels (pitch
// bytes a row, red in the lowest byte as the canvas takes it) into the
// page's image of the canvas, opaque, and puts that part of it into the
// canvas.
EM_JS(void, moonline_put_canvas_rect, (const std::uint32_t* pixels, int pitch, int canvasWidth, int canvasHeight,
                                       int x, int y, int width, int height), {
    const canvas = Module['canvas'];
    let put = Module['moonlineCanvasPut'];
    if (!put || put.canvas !== canvas || put.width !== canvasWidth || put.height !== canvasHeight) {
        const context = canvas.getContext('2d');
        const image = context.createImageData(canvasWidth, canvasHeight);
        put = Module['moonlineCanvasPut'] = { canvas, context, image, width: canvasWidth, height: canvasHeight,
                                              words: new Uint32Array(image.data.buffer) };
    }
    const words = put.words;
    const from = HEAPU32;
    const stride = pitch >> 2;
    for (let row = y; row < y + height; ++row) {
        let at = (pixels >> 2) + row * stride + x;
        let to = row * canvasWidth + x;
        const end = to + width;
        while (to < end) {
            words[to++] = from[at++] | 0xff000000;
        }
    }
    put.context.putImageData(put.image, 0, 0, x, y, width, height);
});
// clang-format on

void PutChangedRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        return;
    }
    const auto* pixels = static_cast<const std::uint32_t*>(surface->pixels);
    if (rects == nullptr) {
        moonline_put_canvas_rect(pixels, surface->pitch, surface->w, surface->h, 0, 0, surface->w, surface->h);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        moonline_put_canvas_rect(pixels, surface->pitch, surface->w, surface->h, r.x, r.y, r.w, r.h);
    }
}

}  // namespace

WholeUpdate PrepareWholeUpdate(SDL_Window* /*window*/)
{
    WholeUpdate how;
    how.put = PutChangedRects;
    return how;
}

// The game sends its own black frame before the first.
bool PaintBlackBehindFrames(SDL_Window* /*window*/)
{
    return false;
}
