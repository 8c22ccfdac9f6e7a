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

from harness import Game, XTestCase

WINE_RUN = os.environ.get("MOONLINE_WINE_RUN", "")
LINUX_GAME = os.environ.get("MOONLINE_LINUX_BIN", "")


class WineGame(Game):
    """moonline.exe under Wine. Its log names the game's paths as they stand,
    with backslashes."""

    started_up = re.compile(r"^image data\\Item\.png: ", re.M)
    tune_line = re.compile(r"^music data\\kusomusic\.mid: ", re.M)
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

    def wine_game(self, name, **options):
        return WineGame(self, name, **options)
