"""What tells the three builds apart in a test's eyes: how each one's log
names things and what it can and cannot do. Each driver (the X11 window of
harness.py, the Wine window of tests/windows, the Chromium page of
tests/web) carries its build's row."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Build:
    name: str
    # How the log names the data folder: the game's paths as this system
    # writes them.
    data_folder: str
    # Log.txt's line about the tune when a game starts, and when it ends
    # (None: the tune never plays, so nothing is halted).
    tune_started: str
    tune_halted: str
    # Lines this system logs at every start-up and the others do not.
    start_up: tuple
    # How long the first window may take to show.
    window_seconds: float
    # Screenshots leave the game's pace alone. (In the browser taking one
    # holds up the page, its frames and its sound.)
    watched_in_play: bool
    # The game has a window that a window manager closes and minimises.
    has_window: bool
    # What the game's sound goes to can be listened to.
    heard: bool


STARTED = r"^music data/kusomusic\.mid: started$"
HALTED = r"^music: halted$"

LINUX = Build("linux", r"data/", STARTED, HALTED, (),
              window_seconds=20, watched_in_play=True, has_window=True, heard=True)
# Wine's test prefix has no MIDI device: the tune is read and not played.
WINDOWS = Build("windows", r"data\\", r"^music data\\kusomusic\.mid: not played \(no MIDI output device\)$", None,
                (r"^music: no MIDI output device; the game runs silent$",),
                window_seconds=60, watched_in_play=True, has_window=True, heard=False)
WEB = Build("web", r"data/", STARTED, HALTED, (),
            window_seconds=20, watched_in_play=False, has_window=False, heard=True)
