"""Grabs of a window's pixels as another program sees them, as fast as the X
server gives them: XGetImage through ctypes, with libX11. None when libX11
cannot be had."""

import ctypes
import ctypes.util

import numpy as np

from pictures import Frame

ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


class XImage(ctypes.Structure):
    """The head of Xlib's XImage, as far as the pixels."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class WindowGrabber:
    """A connection of its own to the X server, for grabbing one window of a
    24-bit screen."""

    def __init__(self, display, window, size):
        name = ctypes.util.find_library("X11")
        self.x11 = None if name is None else ctypes.CDLL(name)
        self.dpy = None
        if self.x11 is None:
            return
        x11 = self.x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = x11.XOpenDisplay(display.encode())
        self.window = window
        self.width, self.height = size

    def available(self):
        return bool(self.dpy)

    def grab(self):
        """The window's pixels now, as a Frame; None when the server refused."""
        image = self.x11.XGetImage(self.dpy, self.window, 0, 0, self.width, self.height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            head = image.contents
            if head.bits_per_pixel != 32:
                raise RuntimeError(f"a {head.bits_per_pixel}-bit picture: the grabs need a 24-bit screen")
            raw = ctypes.string_at(head.data, head.bytes_per_line * head.height)
            pixels = np.frombuffer(raw, np.uint8).reshape(head.height, head.bytes_per_line // 4, 4)
            # Blue, green, red, unused: the X server's order on this machine.
            return Frame(np.ascontiguousarray(pixels[:, :head.width, 2::-1]))
        finally:
            self.x11.XFree(ctypes.c_void_p(head.data))
            self.x11.XFree(image)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None
