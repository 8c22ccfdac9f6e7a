#!/usr/bin/env python3
"""How long a key press takes to reach the screen, measured from outside:
the press injected through XTEST, the window's pixels polled from the X
server (Xvfb, with openbox) until the first frame that shows what the press
did. The game is steered in a zigzag (Right, Down, Left, Down, ...) and a
press counts as seen when the line's head is first drawn one step in the
new direction; the bare window (bench/bare_key_window.cpp, built as
build/bench/moonline_bare_key_window) changes its colour on every press.
Presses fall at random times within the frames.

    bench/key_latency.py --moonline build/moonline --data build/data \\
        --bare build/bench/moonline_bare_key_window [--args=--low-latency] [--presses 192]
    bench/key_latency.py --wine-run build-windows/game/wine-run-game.sh \\
        --moonline build-windows/game/moonline.exe --data build-windows/game/data \\
        --bare build-windows/game/bench/moonline_bare_key_window.exe

With --wine-run, the Windows build and the bare window built for Windows
with it, both under Wine.

Prints p50, p95 and the longest, in milliseconds, for each program.
"""

import argparse
import ctypes
import ctypes.util
import os
import random
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tests", "windows"),
                os.path.join(ROOT, "tests", "support")]

OPTIONS = None
ARENA_X = 100
START = (ARENA_X + 220, 0)
BOX = 9  # the square polled around the head


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class X:
    """XTEST presses and XGetImage reads on one display connection."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage = None
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open {display}")

    def key(self, name, down):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x11.XSync(self.dpy, 0)

    def pixels(self, window, x, y, width, height):
        """{(x, y): (r, g, b)} of the window's rectangle."""
        image = self.x11.XGetImage(self.dpy, window, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return {}
        im = image.contents
        read = {}
        for row in range(height):
            base = row * im.bytes_per_line
            for col in range(width):
                b, g, r = im.data[base + col * 4], im.data[base + col * 4 + 1], im.data[base + col * 4 + 2]
                read[(x + col, y + row)] = (r, g, b)
        # The image's data and the structure, both Xlib's.
        self.x11.XFree(im.data)
        self.x11.XFree(image)
        return read


def percentiles(values):
    values = sorted(values)
    at = lambda share: values[min(len(values) - 1, int(share * len(values)))]
    return f"p50 {at(0.5):.1f} ms, p95 {at(0.95):.1f} ms, longest {values[-1]:.1f} ms ({len(values)} presses)"


def press_until(x, key, seen, timeout=1.0):
    """Presses `key`, polls until seen() is true; the milliseconds between."""
    x.key(key, True)
    pressed = time.monotonic()
    try:
        while time.monotonic() - pressed < timeout:
            if seen():
                return (time.monotonic() - pressed) * 1000
        return None
    finally:
        x.key(key, False)


def measure_bare(test, x):
    game = test.bare
    window = game.window
    centre = lambda: x.pixels(window, 320, 240, 1, 1).get((320, 240))
    latencies = []
    for _ in range(OPTIONS.presses):
        time.sleep(random.uniform(0.03, 0.06))
        before = centre()
        took = press_until(x, "space", lambda: centre() != before)
        if took is not None:
            latencies.append(took)
    return latencies


def measure_game(test, x, game, dot):
    """Zigzag presses, each seen when the head first steps the new way."""
    window = game.window
    steps = {"Right": (1, 0), "Left": (-1, 0), "Down": (0, 1)}
    order = ["Right", "Down", "Left", "Down"]
    head, going = None, (0, 1)

    def advance():
        """Follows the trail from the head as far as it is drawn; the
        directions it took."""
        nonlocal head
        hx, hy = head
        left, top = min(max(0, hx - BOX // 2), 640 - BOX), min(max(0, hy - BOX // 2), 480 - BOX)
        read = x.pixels(window, left, top, BOX, BOX)
        taken = []
        while True:
            for d in (going,) + tuple(v for v in steps.values() if v != going):
                nxt = (head[0] + d[0], head[1] + d[1])
                if read.get(nxt) == dot and nxt not in trail:
                    trail.add(nxt)
                    head = nxt
                    taken.append(d)
                    break
            else:
                return taken

    latencies = []
    while len(latencies) < OPTIONS.presses:
        # A new game: Return on the title (or on the game-over screen, then
        # again on the title), the head from the top, going down.
        for _ in range(2):
            x.key("Return", True)
            time.sleep(0.1)
            x.key("Return", False)
            time.sleep(0.3)
            if x.pixels(window, START[0], 2, 1, 1).get((START[0], 2)) == dot:
                break
        head, going = START, (0, 1)
        trail = {START}
        time.sleep(0.05)
        advance()
        turn = 0
        while head[1] < 400 and len(latencies) < OPTIONS.presses:
            key = order[turn % 4]
            wanted = steps[key]
            # Some steps on first, and a press at a random time in a frame.
            run = random.randint(6, 12) if wanted != (0, 1) else random.randint(3, 5)
            start = head
            while abs(head[0] - start[0]) + abs(head[1] - start[1]) < run:
                advance()
            time.sleep(random.uniform(0, 0.017))

            def seen():
                nonlocal going
                if wanted in advance():
                    going = wanted
                    return True
                return False
            took = press_until(x, key, seen)
            if took is None:
                break
            latencies.append(took)
            turn += 1
        # Up, into its own trail: over.
        x.key("Up", True)
        time.sleep(0.2)
        x.key("Up", False)
        time.sleep(0.5)
    return latencies


def make_case():
    import harness
    base = harness.XTestCase
    if OPTIONS.wine_run:
        import wine
        base = wine.WineTestCase

    class Case(base):
        def test_latency(self):
            x = X(self.x.display)
            random.seed(5)
            if OPTIONS.bare:
                prefix = [OPTIONS.wine_run] if OPTIONS.wine_run else []
                bare = harness.Game(self, "bare", start=False, command_prefix=prefix)
                bare.program = OPTIONS.bare
                bare.started_up = type(bare.started_up)
                bare.start()
                bare.window = harness.wait_for(
                    lambda: (bare.x("xdotool", "search", "--onlyvisible", "--pid", str(bare.process.pid), "--name", "bare",
                                    check=False).split() or [None])[0], 20, "the bare window")
                bare.window = int(bare.window)
                time.sleep(1.0)
                bare.activate()
                self.bare = bare
                print(f"bare SDL2 window          {percentiles(measure_bare(self, x))}")
                bare.process.terminate()
                bare.process.wait(10)
            args = [a for a in OPTIONS.args.split() if a]
            game = self.driver(self, "latency", args=args)
            game.wait_window()
            game.activate()
            dot = self.art().dot_colour()
            latencies = measure_game(self, x, game, tuple(dot))
            build = "moonline.exe under Wine" if OPTIONS.wine_run else "moonline"
            print(f"{build} {' '.join(args) or '(no options)':<16} {percentiles(latencies)}")
    return Case


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--moonline", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--bare")
    parser.add_argument("--presses", type=int, default=192)
    parser.add_argument("--args", default="", help="options for the game")
    parser.add_argument("--wine-run", help="the Windows build's Wine wrapper: both programs under Wine")
    OPTIONS = parser.parse_args()
    if OPTIONS.wine_run:
        OPTIONS.wine_run = os.path.abspath(OPTIONS.wine_run)
        os.environ["MOONLINE_WINE_RUN"] = OPTIONS.wine_run
    os.environ["MOONLINE_BIN"] = os.path.abspath(OPTIONS.moonline)
    os.environ["MOONLINE_DATA"] = os.path.abspath(OPTIONS.data)
    if OPTIONS.bare:
        OPTIONS.bare = os.path.abspath(OPTIONS.bare)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(make_case())
    result = unittest.TextTestRunner(verbosity=0, stream=sys.stderr).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
