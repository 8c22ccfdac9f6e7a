"""The Windows build under Wine, in the real-window harness of tests/e2e:
moonline.exe started through the build's Wine wrapper (its own prefix, Wine's
messages and sound drivers off), copied into a working directory of its own
with data\\ beside it, as a player unpacks the zip.

The wrapper is MOONLINE_WINE_RUN; MOONLINE_LINUX_BIN names a Linux build of
the game for comparisons, if there is one; MOONLINE_BOX_READER the program
that reads the game's message boxes (read_boxes.cpp).
"""

import os
import re
import shutil
import subprocess

from builds import WINDOWS
from harness import MOONLINE, Game, XTestCase
from waiting import wait_for

WINE_RUN = os.environ.get("MOONLINE_WINE_RUN", "")
LINUX_GAME = os.environ.get("MOONLINE_LINUX_BIN", "")
BOX_READER = os.environ.get("MOONLINE_BOX_READER", "")


def as_the_console_shows(text):
    """The console's text as the player reads it, blank lines left out.
    Wine's console in a terminal (a command prompt's, here script's) moves
    the cursor with escape sequences, ends its lines in CR CR LF (two line
    ends, as the harness reads text) and wraps them at the terminal's
    width."""
    return re.sub(r"\n\n+", "\n", re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\r", "", text))


# What a game that gets as far as its tune says on the console, and in no
# box, when it plays silent: Wine's test prefix has no MIDI device. (Its
# second line may be wrapped.)
NO_SOUND = re.compile(r"^moonline: no sound: [^;]+; the game plays on silent\nmoonline: check .+?the MIDI output\n",
                      re.M | re.S)


def words_as_told(text):
    """The words of what the player was told, as the console and the game's
    message box both have them: without the program's name in front of a
    line, in whatever case and spacing, colons left out."""
    return re.sub(r"(?m)^moonline: ", "", text).replace(":", "").lower().split()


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

    def start(self):
        # moonline.exe in the working folder beside data\, as a player
        # unpacks the zip: the build's own folder has a data\ of its own,
        # which the game would take when the working folder has none.
        if self.program is None:
            self.program = os.path.join(self.workdir, "moonline.exe")
            if not os.path.exists(self.program):
                shutil.copy(MOONLINE, self.program)
        return super().start()

    def read_boxes(self, close=False):
        """The text of each message box titled "Moonline" on the screen, read
        from its window; with `close`, OK pressed on each."""
        done = subprocess.run([WINE_RUN, BOX_READER] + (["--close"] if close else []), env=self.test.x.env,
                              capture_output=True, text=True, timeout=60)
        boxes = done.stdout.split("box\n")[1:]
        return [box.strip("\n") for box in boxes]

    def boxes(self):
        return self.read_boxes()

    def told(self, pattern, timeout=30, close=True):
        """What the game's message box says, once one says something that
        matches: read from its window, then OK pressed unless `close` is
        false. The console (here the game's stdout and stderr) has the same
        text, besides the note of a silent game, which is the console's
        alone and said at most once."""
        regex = re.compile(pattern, re.M)
        # The console has it before the box shows: by then the game has
        # started, and so has a Wine server just made for it, which a program
        # started beside it can otherwise wait on for a long while.
        Game.told(self, pattern, timeout)
        box = wait_for(lambda: next((b for b in self.read_boxes() if regex.search(b)), None), timeout,
                       f"{self.name}: a message box saying {pattern!r}", interval=0.2)
        if close:
            self.read_boxes(close=True)
        console = as_the_console_shows(self.stdout_text() + self.stderr_text())
        self.test.assertLessEqual(len(NO_SOUND.findall(console)), 1, f"the silent game told more than once: {console}")
        self.test.assertNotRegex(box, r"(?i)no sound|silent", "the silent game told in a box")
        self.test.assertIn(" ".join(words_as_told(box)), " ".join(words_as_told(NO_SOUND.sub("", console))),
                           "the console has the box's text")
        return box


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
