"""When the game's frames reach the X server: XDamage reports each change of
the window's pixels, and the gaps between reports are the frame intervals a
player sees, whatever draws them (the Linux game, or Wine's Direct3D).
Through ctypes, with libX11 and libXdamage; None when either is missing."""

import ctypes
import ctypes.util
import select
import time

REPORT_NON_EMPTY = 3  # one report, until the damage is taken away again
DAMAGE_NOTIFY = 0


def _libraries():
    names = [ctypes.util.find_library(n) for n in ("X11", "Xdamage")]
    if None in names:
        return None
    x11, damage = (ctypes.CDLL(n) for n in names)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    damage.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return x11, damage


def frame_times(display, window, seconds):
    """The times (time.monotonic) at which the window's pixels changed,
    watched for `seconds`; None when XDamage cannot be had."""
    libraries = _libraries()
    if libraries is None:
        return None
    x11, damage = libraries
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return None
    try:
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            return None
        handle = damage.XDamageCreate(dpy, window, REPORT_NON_EMPTY)
        x11.XFlush(dpy)
        event = ctypes.create_string_buffer(192)  # an XEvent: its type is the first int
        times = []
        fd = x11.XConnectionNumber(dpy)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if not x11.XPending(dpy):
                select.select([fd], [], [], max(0.0, end - time.monotonic()))
                continue
            x11.XNextEvent(dpy, event)
            if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == event_base.value + DAMAGE_NOTIFY:
                times.append(time.monotonic())
                damage.XDamageSubtract(dpy, handle, 0, 0)
                x11.XFlush(dpy)
        damage.XDamageDestroy(dpy, handle)
        return times
    finally:
        x11.XCloseDisplay(dpy)


def describe_intervals(times):
    """p50 and p99 of the gaps between frames, in milliseconds, as text."""
    if not times or len(times) < 3:
        return "no frame intervals seen"
    gaps = sorted((b - a) * 1000 for a, b in zip(times, times[1:]))
    at = lambda share: gaps[min(len(gaps) - 1, int(share * len(gaps)))]
    return f"frame intervals p50 {at(0.5):.1f} ms, p99 {at(0.99):.1f} ms, longest {gaps[-1]:.1f} ms ({len(gaps)})"
