// A frame sent to the screen as one update, by whatever means this system's
// WholeUpdate holds.
#include "whole_update.h"

void UpdateWindowWhole(const WholeUpdate& how, SDL_Window* window, const SDL_Rect* rects, int count)
{
    const bool held = how.hold != nullptr && how.hold(how.display) != 0;
    // SDL's X11 driver waits for the server to have carried out every
    // request of the update before it returns.
    if (how.put != nullptr) {
        how.put(window, rects, count);
    } else if (rects == nullptr) {
        SDL_UpdateWindowSurface(window);
    } else {
        SDL_UpdateWindowSurfaceRects(window, rects, count);
    }
    if (held) {
        how.release(how.display);
        how.send(how.display);
    }
}
