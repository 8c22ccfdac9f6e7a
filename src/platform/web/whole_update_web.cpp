// In the page the window's pixels are put into the canvas whole, in one
// call, and the browser shows the canvas at its next paint: nothing more is
// needed.
#include "whole_update.h"

WholeUpdate PrepareWholeUpdate(SDL_Window* /*window*/)
{
    return WholeUpdate{};
}

// The game sends its own black frame before the first.
bool PaintBlackBehindFrames(SDL_Window* /*window*/)
{
    return false;
}
