"""The Windows build under Wine, in the real-window harness of tests/e2e:
moonline.exe started through the build's Wine wrapper (its own prefix, Wine's
messages and sound drivers off), in a working directory of its own with
data\\ beside it, as a player unpacks the zip.

The wrapper is MOONLINE_WINE_RUN; MOONLINE_LINUX_BIN names a Linux build of
the game for comparisons, if there is one.
"""

import os
import re
import subprocess

from builds import WINDOWS
from harness import Game, XTestCase

WINE_RUN = os.environ.get("MOONLINE_WINE_RUN", "")
LINUX_GAME = os.environ.get("MOONLINE_LINUX_BIN", "")


class WineGame(Game):
    """moonline.exe under Wine. Its log names the game's paths as they stand,
    with backslashes."""

    started_up = re.compile(r"^image data\\Item\.png: ", re.M)
    tune_line = re.compile(r"^music data\\kusomusic\.mid: ", re.M)
    build = WINDOWS
    # The MIDI output opens before the window does.
    sound_ready = None

    def __init__(self, test, name, **options):
        options.setdefault("command_prefix", [WINE_RUN])
        super().__init__(test, name, **options)


class LinuxGame(Game):
    """The Linux build, on the same assets, for comparisons."""

    program = LINUX_GAME


def stop_wineserver():
    """Ends the game prefix's Wine server and whatever still runs in it, so
    that the next X server starts with a fresh one."""
    subprocess.run([WINE_RUN, "--stop"], capture_output=True, timeout=60)


# Where Wine keeps the display's dots an inch (Windows' display scaling:
# 96 is 100%).
LOG_PIXELS_KEY = r"HKCU\Control Panel\Desktop"


def set_log_pixels(dpi):
    """Sets the game prefix's display scaling, or with None gives it back
    its default; the next Wine server reads it."""
    stop_wineserver()
    if dpi is None:
        command = ["reg", "delete", LOG_PIXELS_KEY, "/v", "LogPixels", "/f"]
    else:
        command = ["reg", "add", LOG_PIXELS_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
    subprocess.run([WINE_RUN] + command, capture_output=True, timeout=120)
    stop_wineserver()


class WineTestCase(XTestCase):
    """One X server and one fresh Wine server for the class's tests."""

    @classmethod
    def setUpClass(cls):
        if not WINE_RUN or not os.path.exists(WINE_RUN):
            raise RuntimeError(f"no Wine wrapper: MOONLINE_WINE_RUN={WINE_RUN!r}")
        stop_wineserver()
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        stop_wineserver()
        super().tearDownClass()

    driver = WineGame

    def wine_game(self, name, **options):
        return WineGame(self, name, **options)

    def linux_game(self, name):
        if not LINUX_GAME:
            self.skipTest("no Linux build to compare with")
        game = LinuxGame(self, name)
        game.wait_window()
        return game
