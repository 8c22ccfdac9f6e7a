// Xlib's calls, looked up once.
#include "linux/xlib_linux.h"

#include <dlfcn.h>

namespace {

// dlsym gives an untyped address, so the cast takes its type from the field passed in; a missing
// name leaves null there and returns false.
template <typename Call>
bool Find(void* library, const char* name, Call* call)
{
    *call = reinterpret_cast<Call>(dlsym(library, name));
    return *call != nullptr;
}

// The && chain stops at the first name not found and leaves the later fields null, so the result
// is usable only when *found is true.
XlibCalls LookUp(bool* found)
{
    XlibCalls calls;
    // The reference is kept until the process ends.
    void* library = dlopen("libX11.so.6", RTLD_LAZY);
    *found = library != nullptr && Find(library, "XOpenDisplay", &calls.openDisplay) &&
             Find(library, "XCloseDisplay", &calls.closeDisplay) &&
             Find(library, "XDefaultRootWindow", &calls.defaultRootWindow) &&
             Find(library, "XResourceManagerString", &calls.resourceManagerString) &&
             Find(library, "XInternAtom", &calls.internAtom) &&
             Find(library, "XGetWindowProperty", &calls.getWindowProperty) && Find(library, "XFree", &calls.free) &&
             Find(library, "XSendEvent", &calls.sendEvent) && Find(library, "XFlush", &calls.flush);
    return calls;
}

}  // namespace

const XlibCalls* Xlib()
{
    // Set by LookUp while calls is initialised, so it must come first; later calls reuse both.
    static bool found = false;
    static const XlibCalls calls = LookUp(&found);
    return found ? &calls : nullptr;
}

XConnection::XConnection() : calls_(Xlib())
{
    if (calls_ != nullptr) {
        display_ = calls_->openDisplay(nullptr);
    }
}

// A non-null display_ implies a non-null calls_, since only openDisplay sets it.
XConnection::~XConnection()
{
    if (display_ != nullptr) {
        calls_->closeDisplay(display_);
    }
}
