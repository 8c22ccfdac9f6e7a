"""The scenes more than one build plays, written once and run against each
build they apply to: the Linux game in its X11 window, moonline.exe in its
Wine window, the page in Chromium. A scene is given the test and its
new_game(), which starts a game of the test's build through that build's
driver, and reads what differs between the builds from the game's build
facts (builds.py).

SCENES is the table: which scenes each build plays, and in which of its test
classes. A build's test class takes its scenes with @plays(groups, build); a
scene that only one build has stays in that build's own test file.
"""

import os
import re
import shutil
import time

import damage
import pictures
from builds import LINUX, WEB, WINDOWS
from pictures import SCREEN_HEIGHT, SCREEN_WIDTH, LEFT_EXIT, Scene, ScreenTeller, differing_pixels, line_rows, \
    matches_scene, play_scene, read_hp, read_score, straight_line
from sound import Recording, device_format
from waiting import WAIT_SCALE, wait_for

# A game whose line runs straight down from the top of the moon leaves the
# moon through its bottom on step 440: the trail holds rows 0 to 439, the
# head lies on row 440, and every step scored a point.
BOTTOM_SCENE = Scene("gameover", score=440, hp=0, cells=straight_line(440))

# Sixty frames a second, one step a frame, on every build.
FRAME_RATE = (59, 61)

# The quietest tenth of a second of the tune is far louder than this (RMS).
AUDIBLE = 0.005

WINDOW_CLOSED = r"^window closed$"
SHUTDOWN = r"^shutdown$"
HOLDS = r"^window inactive: the game holds$"
GOES_ON = r"^window active: the game goes on$"


def record_a_down_game(test, recorded):
    """In a Linux game started with --record, a replay to play on another
    build: a Down game to the bottom of the moon, its game-over screen left
    for the title, the window closed and the replay saved. Gives that screen
    and the title."""
    recorded.wait_window()
    recorded.start_a_game("Down")
    over = recorded.wait_scene(test.art(), BOTTOM_SCENE, 20)
    recorded.keyup("Down")
    time.sleep(2)  # the game-over screen stands long enough to be seen in the replay
    recorded.hold_until("Return", lambda: differing_pixels(recorded.screenshot(), over) > 0, 10, "the title")
    title = recorded.screenshot()
    test.close_and_expect_exit(recorded)
    recorded.wait_log(r"^replay: .* saved \(\d+ frames, 1 games")
    return over, title



def matches_play(frame, art):
    """The frame is the play screen of a line that ran straight down: the
    line's length tells the step, and everything else follows from it."""
    rows = line_rows(frame, art)
    return rows >= 2 and pictures.matches_scene(frame, art, play_scene(rows - 1))


def steps_on_play_screen(frame, art):
    """The steps of a line that ran straight down, when the frame shows it."""
    rows = line_rows(frame, art)
    return rows - 1 if rows >= 2 and matches_scene(frame, art, play_scene(rows - 1)) else None


def check_frame_rate(test, build, slowest, fastest, how):
    """The game stepped at sixty frames a second: the rate it can have had,
    slowest to fastest by the measurement's own uncertainty, reaches into
    FRAME_RATE. A game that other programs keep from the processor falls
    behind, so the tests that play whole games run alone."""
    low, high = FRAME_RATE
    print(f"\nframe rate ({build.name}): {how}")
    if WAIT_SCALE > 1:
        # A build slowed for checking (the sanitizers) keeps its pace only
        # roughly; the bounds are for the game as it ships.
        print(f"not held to {low} to {high}: the waits are stretched {WAIT_SCALE:g} times for a slow build")
        return
    test.assertGreater(fastest, low, f"{build.name}: at most {fastest:.2f} frames a second")
    test.assertLess(slowest, high, f"{build.name}: at least {slowest:.2f} frames a second")


def check_ran_only_while_active(test, before, after, shot_at, held_since, held_until, after_at):
    """The line grew from `before` steps (seen at shot_at) to `after` (seen
    at after_at) across a hold from held_since to held_until. The game never
    runs faster than its 60 frames a second, and held it does not run at
    all: it can only have run before the hold was seen and after it was
    lifted."""
    running = (held_since - shot_at) + (after_at - held_until)
    test.assertGreaterEqual(after, before)
    test.assertLessEqual(after - before, 61 * running + 3,
                         f"{after - before} steps in {after_at - shot_at:.1f} s, of which the game could run "
                         f"only {running:.1f} s")


def log_order_of_a_run(build, *middle):
    """The lines a run logs from its start-up to its shutdown, around
    `middle`, for a build whose window was closed."""
    return list(build.start_up) + [pattern for pattern in middle if pattern is not None] + [SHUTDOWN]


# -- the scenes ---------------------------------------------------------------

def the_title_is_the_linux_builds_pixel_for_pixel(test, new_game):
    """The game is captioned "DxLib" and 640x480, and its first title screen
    is the Linux build's on the same assets, to the pixel."""
    art = test.art()
    game = new_game("title")
    title = game.wait_scene(art, Scene("title", score=0), 20)
    print(f"\n{game.name}: {time.monotonic() - game.started_at:.2f} s from its start to the first title frame")
    test.assertEqual(game.caption(), "DxLib")
    test.assertEqual((title.width, title.height), (SCREEN_WIDTH, SCREEN_HEIGHT))
    if game.build.has_window:
        test.close_and_expect_exit(game)

    linux = test.linux_game("linux-title")
    reference = linux.wait_scene(art, Scene("title", score=0), 20)
    test.close_and_expect_exit(linux)
    test.assertEqual((reference.width, reference.height), (title.width, title.height))
    differing = differing_pixels(title, reference)
    test.assertEqual(differing, 0, f"{differing} pixels of the title differ from the Linux build's")


class DownGame:
    """A game with Down held runs from the title to the bottom of the moon at
    sixty frames a second, the game-over screen shows the whole trail, Return
    leads back to the title with the last score on it, and the next game
    counts from nothing. A build's test may extend a step."""

    def __init__(self, test, new_game):
        self.test = test
        self.game = new_game("game")
        self.build = self.game.build
        self.art = test.art()
        self.teller = ScreenTeller(self.art)

    def run(self):
        self.title()
        self.start()
        if self.build.watched_in_play:
            self.watch_the_line()
        else:
            self.leave_the_game_alone()
        self.bottom()
        self.back_to_the_title()
        self.next_game()
        self.end()

    def title(self):
        art, test = self.art, self.test
        title = self.game.wait_scene(art, Scene("title", score=0), 20)
        test.assertEqual(read_score(title, art, "title"), "00000")
        test.assertEqual(line_rows(title, art), 0)

    def start(self):
        # Down held from before the start: the line runs straight down.
        self.game.start_a_game("Down")
        self.test.assertRegex(self.game.log(), re.compile(self.build.tune_started, re.M))

    def play_frame(self, longer_than, what):
        """A frame of the play screen with a line longer than `longer_than`
        rows, the clock's readings before and after it was taken, and how
        long the game had been kept waiting for a processor by then."""
        art = self.art
        frame = self.game.wait_frame(
            lambda f: line_rows(f, art) > longer_than and matches_play(f, art), 10, what,
            lambda f: pictures.describe_mismatches(
                pictures.scene_mismatches(f, art, play_scene(max(line_rows(f, art) - 1, 1)))))
        return frame, self.game.last_frame_between, self.game.kept_waiting()

    def watch_the_line(self):
        """The line grows down from the top of the moon, one cell a step; the
        counters show the steps so far (the score one frame behind). The HP
        counter over five seconds gives the frame rate."""
        test, art = self.test, self.art
        first, (first_from, first_to), first_kept = self.play_frame(6, "the line growing")
        time.sleep(5.0)  # the line reaches the bottom on step 440, after 7.3 s
        later, (later_from, later_to), later_kept = self.play_frame(line_rows(first, art) + 5, "a longer line")
        for frame in (first, later):
            steps = line_rows(frame, art) - 1
            test.assertEqual(read_score(frame, art, "play"), f"{steps - 1:05d}")
            test.assertEqual(read_hp(frame, art, "play"), f"{10000 - steps:04d}")
        steps = int(read_hp(first, art, "play")) - int(read_hp(later, art, "play"))
        # Each frame was taken at some moment while its screenshot ran, and
        # shows the step of the last frame presented by then. The game only
        # falls behind, never ahead, while other programs keep it waiting for
        # a processor: that time does not count for the fastest rate. (It
        # counts a little too much: the game spins out the end of each frame,
        # and a wait there costs it nothing.)
        kept = later_kept - first_kept
        slowest = (steps - 1) / (later_to - first_from)
        fastest = (steps + 1) / max(later_from - first_to - kept, 1e-3)
        middle = (later_from + later_to - first_from - first_to) / 2
        check_frame_rate(test, self.build, slowest, fastest,
                         f"{steps / middle:.1f} frames a second ({steps} HP in {middle:.2f} s, kept waiting "
                         f"{kept:.2f} s; {slowest:.2f} to {fastest:.2f} by the screenshots' own time)")

    def leave_the_game_alone(self):
        """No screenshots until the game is over: the log's own clock gives
        the frame rate, 440 steps from the tune's start to its halt. The time
        the game was kept waiting for a processor meanwhile does not count
        for the fastest rate it can have had (it counts a little too much:
        the game spins out the end of each frame)."""
        kept_from = self.game.kept_waiting()
        self.while_unwatched()
        self.game.wait_log(self.build.tune_halted, 5)
        kept = self.game.kept_waiting() - kept_from
        seconds = self.game.seconds_between_log_lines(self.build.tune_started, self.build.tune_halted)
        check_frame_rate(self.test, self.build, 440 / seconds, 440 / max(seconds - kept, 1e-3),
                         f"{440 / seconds:.2f} frames a second (440 steps in {seconds:.3f} s, kept waiting "
                         f"{kept:.2f} s)")

    def while_unwatched(self):
        time.sleep(5.5)  # the line reaches the bottom on step 440, after 7.3 s

    def bottom(self):
        test, art, game = self.test, self.art, self.game
        game.wait_frame(self.teller.is_game_over, 20, "the game-over screen")
        over = game.wait_scene(art, BOTTOM_SCENE, 5)
        test.assertEqual(read_score(over, art, "gameover"), "00440")
        test.assertEqual(read_hp(over, art, "gameover"), "0000")
        # The whole trail shows through the overlay, and nothing below the head.
        test.assertEqual(line_rows(over, art, "gameover"), 441)
        if self.build.tune_halted:
            game.wait_log(self.build.tune_halted, 5)
        game.keyup("Down")

    def back_to_the_title(self):
        # Return: the title again, and the last score stays on it.
        test, art, game = self.test, self.art, self.game
        game.hold_until("Return", lambda: self.teller.is_title(game.screenshot()), 10, "the title after game over")
        game.wait_scene(art, Scene("title", score=440), 5)
        time.sleep(0.5)
        again = game.screenshot()
        test.assertTrue(self.teller.is_title(again))
        test.assertEqual(read_score(again, art, "title"), "00440")

    def next_game(self):
        # Until the next game, whose score starts from nothing.
        test, art, game = self.test, self.art, self.game
        game.start_a_game("Down")
        frame = game.wait_frame(lambda f: line_rows(f, art) > 2 and matches_play(f, art), 10,
                                "the second game's line")
        score = read_score(frame, art, "play")
        test.assertRegex(score, r"^\d{5}$")
        test.assertLess(int(score), 300)
        test.assertEqual(int(score), line_rows(frame, art) - 2)

    def end(self):
        build, test, game = self.build, self.test, self.game
        tune = (build.tune_started, build.tune_halted, build.tune_started)
        if build.has_window:
            test.close_and_expect_exit(game)
            test.assertLogOrder(game, *log_order_of_a_run(build, *tune, WINDOW_CLOSED, build.tune_halted))
        else:
            test.assertLogOrder(game, *(pattern for pattern in tune if pattern))


def escape_and_alt_return_change_nothing(test, new_game):
    """In play, Escape and Alt+Return neither end the game nor make the
    window full screen: the line goes on growing in its 640x480 window."""
    art = test.art()
    game = new_game("keys")
    game.start_a_game("Down")
    game.release_keys()
    rows = line_rows(game.wait_frame(lambda f: matches_play(f, art), 10, "the play screen"), art)
    for keys in (["Escape"], ["Alt_L", "Return"]):
        for key in keys:
            game.keydown(key)
        time.sleep(0.2)  # some frames with the keys held
        game.release_keys()
    game.wait_frame(lambda f: matches_play(f, art) and line_rows(f, art) > rows + 20, 10, "the line going on")
    test.assertRegex(game.window_info(), r"Width: 640\s+Height: 480")
    test.assertNotIn("FULLSCREEN", game.x("xprop", "-id", str(game.window), "_NET_WM_STATE"))
    test.close_and_expect_exit(game)


def closing_on_each_screen_ends_the_game_cleanly(test, new_game):
    """The window closed on the title, in play (by its close box and by
    Alt+F4) and on the game-over screen: exit code 0, the tune halted where
    it played, and shutdown the last line of the log."""
    art = test.art()

    def title(game):
        game.wait_scene(art, Scene("title"), 20)

    def play(game):
        game.start_a_game("Down")
        game.wait_frame(lambda f: (steps_on_play_screen(f, art) or 0) > 10, 10, "the play screen")

    def game_over(game):
        game.start_a_game("Left")
        game.wait_scene(art, LEFT_EXIT)

    cases = [
        # (screen, how it is reached, how the window is closed, Log.txt from the game start on)
        ("title", title, "close box", lambda b: [WINDOW_CLOSED]),
        ("play", play, "close box", lambda b: [b.tune_started, WINDOW_CLOSED, b.tune_halted]),
        ("play", play, "Alt+F4", lambda b: [b.tune_started, WINDOW_CLOSED, b.tune_halted]),
        ("game over", game_over, "close box", lambda b: [b.tune_started, b.tune_halted, WINDOW_CLOSED]),
    ]
    for screen, reach, how, logged in cases:
        with test.subTest(screen=screen, closed_by=how):
            try:
                game = new_game(re.sub(r"\W+", "-", f"{screen}-{how}"))
                build = game.build
                reach(game)
                if how == "Alt+F4":
                    game.activate()
                    game.key("alt+F4")
                else:
                    game.close()
                test.assertEqual(game.wait_exit(10), 0)
                test.assertLogOrder(game, *log_order_of_a_run(build, *logged(build)))
                test.assertEqual(game.log_lines()[-1], "shutdown")
                halted = build.tune_halted and screen != "title"
                test.assertEqual(game.count_log(build.tune_halted or r"^music: halted$"), 1 if halted else 0)
            finally:
                test.finish_games()


def a_minimised_game_stands_still_and_closes_cleanly(test, new_game):
    """Minimised in play, the game holds: the line does not grow until the
    window is restored, and the tune, where one plays, goes on meanwhile.
    Closed while minimised, the game ends cleanly."""
    art = test.art()
    game = new_game("minimised")
    build = game.build
    if build.heard:
        rate, channels = device_format(game.log())
        per_second = rate * channels * 4
    game.start_a_game("Down")
    game.wait_frame(lambda f: (steps_on_play_screen(f, art) or 0) > 10, 10, "the play screen")
    game.release_keys()  # with no key held the line goes on down

    # The line's length just before the window goes.
    shot_at = time.monotonic()
    before = steps_on_play_screen(game.screenshot(), art)
    test.assertIsNotNone(before, "the play screen before minimising")
    game.minimise()
    game.wait_log(HOLDS, 10, interval=0.01)
    held_since = time.monotonic()
    if build.heard:
        held_from = game.audio_position()
        wait_for(lambda: game.audio_position() >= held_from + 3.0 * per_second, 15, "3 s minimised")
        held_to = game.audio_position()
    else:
        time.sleep(2.0)
    held_until = time.monotonic()
    game.activate()
    game.wait_log(GOES_ON, 10, interval=0.01)
    after = steps_on_play_screen(game.wait_frame(lambda f: steps_on_play_screen(f, art), 10, "play again"), art)
    after_at = time.monotonic()
    check_ran_only_while_active(test, before, after, shot_at, held_since, held_until, after_at)

    # Closed while minimised.
    game.minimise()
    wait_for(lambda: game.count_log(HOLDS) == 2, 10, "minimised again")
    game.close()
    test.assertEqual(game.wait_exit(10), 0)
    test.assertLogOrder(game, *log_order_of_a_run(build, HOLDS, GOES_ON, HOLDS, WINDOW_CLOSED, build.tune_halted))

    if build.heard:
        # The tune played on meanwhile.
        sound = Recording(game.audio_file, rate, channels)
        start, end = sound.time_of_byte(held_from), sound.time_of_byte(held_to)
        loudness = sound.loudness(start + 0.1, end - 0.1)
        test.assertGreater(min(loudness), AUDIBLE, f"the tune while minimised: {loudness}")


class DamagedPictureAndTune:
    """A truncated picture and a truncated tune: the game starts, draws all
    the rest, plays a Left game to its end, and its log names each file's
    damage. A build's test may extend a step."""

    DAMAGED = {"Moon.png": "truncated", "kusomusic.mid": "truncated"}

    def __init__(self, test, new_game):
        self.test = test
        self.new_game = new_game
        self.art = test.art(missing=("Moon.png",))

    def run(self):
        game = self.start()
        game.wait_scene(self.art, Scene("title", score=0), 20)
        game.start_a_game("Left")
        game.wait_scene(self.art, LEFT_EXIT)
        game.release_keys()
        self.end(game)
        truncated = r"[^)]*(?i:" + damage.KINDS["truncated"] + r")"
        data = game.build.data_folder
        self.test.assertRegex(game.log(), re.compile(rf"^image {data}Moon\.png: not loaded \(" + truncated, re.M))
        # The tune is read before a missing MIDI device or soundfont is
        # noticed: its damage is what the log names.
        self.test.assertRegex(game.log(), re.compile(
            rf"^music {data}kusomusic\.mid: not played \(not a standard MIDI file: " + truncated, re.M))

    def start(self):
        return self.new_game("damaged", damaged=self.DAMAGED)

    def end(self, game):
        if game.build.has_window:
            self.test.close_and_expect_exit(game)


# -- what the player is told ---------------------------------------------------

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
USAGE_LINE = r"Usage: moonline \[--scale N \| --fullscreen\]"


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(moonline VERSION (\S+)", f.read()).group(1)


def listed_options(help_text):
    """The options --help lists, each with its value's placeholder or None."""
    return re.findall(r"(?m)^ *(--[a-z-]+)(?: ([A-Z]+))?(?:  |: )", help_text)


def help_and_version_are_answered_without_a_window(test, new_game):
    """--help lists every option the game takes, and every option it lists
    is one the game knows; --version names the project's version. Each is
    told where the player looks, with exit code 0 and no window; with
    anything else beside it, it is refused with the usage."""
    game = test.driver(test, "help", args=["--help"])
    text = game.told(r"--version")
    test.assertEqual(game.wait_exit(30), 0)
    test.assertRegex(text, USAGE_LINE)
    options = listed_options(text)
    test.assertLessEqual({"--scale", "--fullscreen", "--help", "--version"}, {name for name, _ in options}, text)
    test.assertIsNone(game.find_window())

    # -h is --help.
    game = test.driver(test, "short-help", args=["-h"])
    test.assertEqual(game.told(r"--version"), text)
    test.assertEqual(game.wait_exit(30), 0)

    game = test.driver(test, "version", args=["--version"])
    test.assertIn(f"moonline {project_version()}", game.told(r"moonline \d"))
    test.assertEqual(game.wait_exit(30), 0)

    game = test.driver(test, "help-and-more", args=["--help", "--fullscreen"])
    text = game.told(r"takes no other argument")
    test.assertEqual(game.wait_exit(30), 2)
    test.assertRegex(text, USAGE_LINE)

    # Each listed option, given before one the game does not know, is taken:
    # the game stops at the unknown one.
    for name, placeholder in options:
        if name in ("--help", "--version"):
            continue
        with test.subTest(option=name):
            args = [name] + (["1"] if placeholder else []) + ["--no-such-option"]
            game = test.driver(test, "listed" + name, args=args)
            text = game.told(r"(?i)unknown option")
            test.assertEqual(game.wait_exit(30), 2)
            test.assertRegex(text, r"(?i)unknown option: --no-such-option")


def a_folder_without_data_starts_black_and_says_so_once(test, new_game):
    """Started where there is no data folder (a zip opened in Explorer, a
    checkout's root), the game starts all the same into its black window,
    as it does for any picture missing, and tells the player once why and
    what to do, without holding up the game: a game starts and the window
    closes while the note is still up."""
    game = test.driver(test, "no-data", start=False)
    shutil.rmtree(game.data)
    game.start()
    told = game.told(r"(?i)no data folder", timeout=game.build.window_seconds, close=False)
    test.assertRegex(told, r"(?i)no data folder in .+: the game shows no pictures and plays no tune")
    test.assertRegex(told, r"(?i)start it from the folder that holds data|start moonline\.exe there")
    game.wait_window(game.build.window_seconds)
    frame = game.screenshot()
    test.assertTrue(frame.is_black(), "the window without data stays black")
    test.assertRegex(game.log(), r"(?m)^data: no folder data in .+; the game shows no pictures and plays no tune$")
    game.start_a_game()
    test.assertEqual(len(re.findall(r"no data folder", game.stderr_text())), 1, game.stderr_text())
    test.close_and_expect_exit(game)
    test.assertEqual(game.boxes(), [], "the note went with the game")
    test.assertEqual(len(re.findall(r"no data folder", game.stderr_text())), 1, game.stderr_text())


# -- the table ----------------------------------------------------------------

class Played:
    """One row of the table: a scene (a function, or a class whose run() plays
    it), the test class group it belongs to in each build's test file, and
    the builds that play it."""

    def __init__(self, name, scene, group, builds):
        self.name, self.scene, self.group, self.builds = name, scene, group, builds


SCENES = (
    Played("the_title_is_the_linux_builds_pixel_for_pixel", the_title_is_the_linux_builds_pixel_for_pixel,
           "window", (WINDOWS, WEB)),
    Played("a_down_game_runs_to_the_bottom_of_the_moon_and_back_to_the_title", DownGame,
           "window", (LINUX, WINDOWS, WEB)),
    Played("escape_and_alt_return_change_nothing", escape_and_alt_return_change_nothing,
           "window", (LINUX, WINDOWS)),
    Played("closing_the_window_on_each_screen_ends_the_game_cleanly", closing_on_each_screen_ends_the_game_cleanly,
           "closing", (LINUX, WINDOWS)),
    Played("a_minimised_game_stands_still_and_closes_cleanly", a_minimised_game_stands_still_and_closes_cleanly,
           "closing", (LINUX, WINDOWS)),
    # The Linux build has a test of its own for each kind of damage to each
    # asset (test_damaged_assets.py).
    Played("a_damaged_picture_and_a_damaged_tune_are_survived", DamagedPictureAndTune,
           "damaged", (WINDOWS, WEB)),
    Played("help_and_version_are_answered_without_a_window", help_and_version_are_answered_without_a_window,
           "telling", (LINUX, WINDOWS)),
    Played("a_folder_without_data_starts_black_and_says_so_once", a_folder_without_data_starts_black_and_says_so_once,
           "telling", (LINUX, WINDOWS)),
)


def plays(groups, build, extended=None):
    """A class decorator: one test method on the test class for each scene of
    the groups that `build` plays. `extended` maps a scene class to this
    build's subclass of it."""
    extended = extended or {}

    def scene_test(played):
        def test(self):
            scene = extended.get(played.scene, played.scene)
            if isinstance(scene, type):
                scene(self, self.new_game).run()
            else:
                scene(self, self.new_game)
        return test

    def add(cls):
        for played in SCENES:
            if played.group in groups and build in played.builds:
                setattr(cls, f"test_{played.name}", scene_test(played))
        return cls
    return add
