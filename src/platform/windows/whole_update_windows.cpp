// On Windows SDL blits each rectangle of the window's pixels into the
// window by GDI, and the desktop's compositor shows the window as it
// stands at its next refresh: nothing more is needed. (Under Wine each blit
// is an X11 request of its own, which this leaves as it is.)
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
