// The window's focus in the browser: the page's canvas is active while it is
// shown and has the keyboard, read at every look at the events.
#include "window_focus.h"

#include <SDL.h>

#include "web/browser.h"

const bool FocusFromEvents = false;

void HintWindow()
{
    // Keys typed elsewhere on the page are not the game's.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
}

bool FocusAtShow()
{
    return CanvasActive();
}

bool ReadFocus(bool* focused)
{
    *focused = CanvasActive();
    return true;
}
