// The few Xlib calls the game makes itself, beside SDL's own: looked up in
// the Xlib that SDL loads, so that the game needs no X library of its own
// to link and starts on a system without one.
#pragma once

#include <X11/Xlib.h>

struct XlibCalls {
    Display* (*openDisplay)(const char* name) = nullptr;
    int (*closeDisplay)(Display* display) = nullptr;
    Window (*defaultRootWindow)(Display* display) = nullptr;
    char* (*resourceManagerString)(Display* display) = nullptr;
    Atom (*internAtom)(Display* display, const char* name, Bool onlyIfExists) = nullptr;
    int (*getWindowProperty)(Display* display, Window window, Atom property, long offset, long length, Bool remove,
                             Atom type, Atom* actualType, int* actualFormat, unsigned long* items,
                             unsigned long* bytesAfter, unsigned char** value) = nullptr;
    int (*free)(void* data) = nullptr;
    Status (*sendEvent)(Display* display, Window window, Bool propagate, long mask, XEvent* event) = nullptr;
    int (*flush)(Display* display) = nullptr;
};

// The calls, all of them found; nullptr when there is no Xlib or it lacks one.
const XlibCalls* Xlib();

// One connection to the X server the environment names, closed when it
// goes; none when there is no Xlib or the display does not open.
class XConnection {
public:
    XConnection();
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }
    const XlibCalls& calls() const { return *calls_; }

private:
    const XlibCalls* calls_ = nullptr;
    Display* display_ = nullptr;
};
