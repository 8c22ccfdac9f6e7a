// A frame whole on X11: the server is held (XGrabServer) for the game's own
// connection while SDL sends the frame's rectangles, and let go at once
// after; the hold lasts one round trip a frame. Other video drivers
// (Wayland's compositor shows a surface's damage at once; the invisible
// ones have no screen) need nothing. And the window's background black, so
// that the server paints it black before the first frame.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "whole_update.h"

namespace {

// The X11 window's information, and the Xlib SDL has loaded already, which
// its display belongs to; false on any other video driver.
bool X11Window(SDL_Window* window, SDL_SysWMinfo* info, void** xlib)
{
    SDL_VERSION(&info->version);
    if (SDL_GetWindowWMInfo(window, info) != SDL_TRUE || info->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    *xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return *xlib != nullptr;
}

}  // namespace

WholeUpdate PrepareWholeUpdate(SDL_Window* window)
{
    SDL_SysWMinfo info;
    void* xlib = nullptr;
    if (!X11Window(window, &info, &xlib)) {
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

bool PaintBlackBehindFrames(SDL_Window* window)
{
    SDL_SysWMinfo info;
    void* xlib = nullptr;
    if (!X11Window(window, &info, &xlib)) {
        return false;
    }
    using SetBackground = int (*)(Display*, Window, unsigned long);
    const auto setBackground = reinterpret_cast<SetBackground>(dlsym(xlib, "XSetWindowBackground"));
    if (setBackground == nullptr || info.info.x11.display == nullptr) {
        return false;
    }
    // The window's pixels are 32-bit true colour (FrameSurface takes no
    // other): pixel 0 is black. The request goes with the window's map.
    setBackground(info.info.x11.display, info.info.x11.window, 0);
    return true;
}
