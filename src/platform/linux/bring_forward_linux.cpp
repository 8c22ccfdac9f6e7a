// A second copy brings the running copy's window forward on the display
// they share: it finds the window among those the window manager lists,
// by the running copy's process id, and asks the window manager to make it
// the active one, as a task bar does when the player clicks its entry.
#include <vector>

#include <X11/Xatom.h>

#include "instance_lock.h"
#include "linux/xlib_linux.h"
#include "log.h"

namespace {

// A property of 32-bit items (Xlib hands them as longs); empty when the
// window has none.
std::vector<unsigned long> CardinalsOf(const XConnection& x, Window window, const char* name, Atom type)
{
    const XlibCalls& call = x.calls();
    const Atom property = call.internAtom(x.display(), name, False);
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    std::vector<unsigned long> got;
    if (call.getWindowProperty(x.display(), window, property, 0, 4096, False, type, &actualType, &format, &items,
                               &after, &value) == Success &&
        value != nullptr) {
        if (format == 32 && actualType == type) {
            const unsigned long* cells = reinterpret_cast<const unsigned long*>(value);
            got.assign(cells, cells + items);
        }
        call.free(value);
    }
    return got;
}

// The window manager's client whose process is pid; 0 when none.
Window WindowOf(const XConnection& x, int pid)
{
    const Window root = x.calls().defaultRootWindow(x.display());
    for (const unsigned long client : CardinalsOf(x, root, "_NET_CLIENT_LIST", XA_WINDOW)) {
        const std::vector<unsigned long> owner = CardinalsOf(x, client, "_NET_WM_PID", XA_CARDINAL);
        if (owner.size() == 1 && owner[0] == static_cast<unsigned long>(pid)) {
            return client;
        }
    }
    return 0;
}

}  // namespace

void BringRunningCopyForward(const InstanceLock& lock)
{
    if (lock.holder <= 0) {
        return;
    }
    const XConnection x;
    if (x.display() == nullptr) {
        return;
    }
    const Window window = WindowOf(x, lock.holder);
    if (window == 0) {
        LogLine("second copy: no window of the running copy (process %d) to bring forward", lock.holder);
        return;
    }
    const XlibCalls& call = x.calls();
    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = window;
    ask.xclient.message_type = call.internAtom(x.display(), "_NET_ACTIVE_WINDOW", False);
    ask.xclient.format = 32;
    // Asked for as the player's own act (2: a pager's or task bar's), which
    // it is: they just started the game again. No time, no window of ours.
    ask.xclient.data.l[0] = 2;
    ask.xclient.data.l[1] = CurrentTime;
    ask.xclient.data.l[2] = 0;
    call.sendEvent(x.display(), call.defaultRootWindow(x.display()), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &ask);
    call.flush(x.display());
    LogLine("second copy: the running copy's window (process %d) brought forward", lock.holder);
}
