// A frame whole on X11: the server is held (XGrabServer) for the game's own
// connection while SDL sends the frame's rectangles, and let go at once
// after; the hold lasts one round trip a frame. Other video drivers
// (Wayland's compositor shows a surface's damage at once; the invisible
// ones have no screen) need nothing.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "whole_update.h"

WholeUpdate PrepareWholeUpdate(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return WholeUpdate{};
    }
    // The Xlib SDL has loaded already, which the display belongs to.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return WholeUpdate{};
    }
    using DisplayCall = int (*)(void*);
    WholeUpdate how;
    how.display = info.info.x11.display;
    how.hold = reinterpret_cast<DisplayCall>(dlsym(xlib, "XGrabServer"));
    how.release = reinterpret_cast<DisplayCall>(dlsym(xlib, "XUngrabServer"));
    how.send = reinterpret_cast<DisplayCall>(dlsym(xlib, "XFlush"));
    if (how.display == nullptr || how.hold == nullptr || how.release == nullptr || how.send == nullptr) {
        return WholeUpdate{};
    }
    // The reference taken here keeps Xlib loaded until the process ends.
    return how;
}
