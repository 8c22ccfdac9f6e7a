"""moonline.exe under Wine in a real X session: the window, a whole game,
the keys that do nothing, a second copy, damaged assets, closing on each
screen, and what a machine without a MIDI device tells the player."""

import os
import re
import shutil
import subprocess
import time

import numpy as np

import pictures
from builds import WINDOWS
from harness import MOONLINE, ScreenshotFailed, WaitTimeout, wait_for
from pictures import Scene, line_rows
from scaled_checks import BAD_OPTIONS, USAGE, check_full_screen, check_scaled_window, print_title_intervals
from scenes import BOTTOM_SCENE, plays, record_a_down_game
from wine import (BOX_READER, LINUX_GAME, NO_SOUND, LinuxGame, WINE_RUN, WineGame, WineTestCase, as_the_console_shows,
                  set_log_pixels, stop_wineserver)

# The exit code of a game whose --record replay could not be saved.
NOT_SAVED_EXIT = 4


def windows_path(path):
    """The Linux path as the Windows game names it (Wine's Z: drive)."""
    return "Z:" + path.replace("/", "\\")


@plays(("window",), WINDOWS)
class WineWindow(WineTestCase):

    def test_a_second_copy_brings_the_first_forward_and_ends_with_minus_one(self):
        art = self.art()
        first = self.wine_game("first")
        first.wait_window(60)
        # The running copy is out of sight, minimised, when the player
        # starts the game again.
        first.minimise()
        wait_for(lambda: "IsViewable" not in first.window_info(), 10, "the first copy minimised")
        second = self.wine_game("second", beside=first)
        # The player reads why in a message box, in the player's words, and
        # what to do; once it is closed the copy ends. Wine hands the low
        # byte of the exit code on: -1 reads 255.
        told = second.told(r"another copy")
        self.assertRegex(told, r"^Cannot start: another copy of the game is already running: "
                               r"its window is brought forward\n"
                               r"Play in the copy already running, or close it and start again$")
        self.assertNotRegex(told, r"(?i)mutex|Local\\")
        self.assertEqual(second.wait_exit(30), 255)
        self.assertRegex(first.log(), r"start failed: another copy of the game is already running")
        self.assertEqual(len(first.x("xdotool", "search", "--name", "^DxLib$", check=False).split()), 1)
        # The first copy is back on the screen, and the active window.
        wait_for(lambda: "IsViewable" in first.window_info(), 10, "the first copy's window restored")
        wait_for(lambda: first.x("xdotool", "getactivewindow", check=False).strip() == str(first.window), 10,
                 "the first copy's window active")

        self.assertTrue(first.running())
        first.start_a_game("Down")
        first.wait_frame(lambda f: line_rows(f, art) > 10, 10, "the first copy's line")
        self.close_and_expect_exit(first)
        self.assertEqual(first.log_lines()[-1], "shutdown")

        # The mutex went with it: the next copy starts.
        third = self.wine_game("third")
        third.wait_window(60)
        self.close_and_expect_exit(third)


@plays(("closing", "damaged"), WINDOWS)
class WineFaults(WineTestCase):

    def test_start_up_to_the_first_frame(self):
        art = self.art()

        def first_title_after_start(name):
            started = time.monotonic()
            game = self.wine_game(name)

            def title_shown():
                game.window = game.window or game.find_window()
                if not game.window:
                    return False
                try:
                    return pictures.matches_scene(game.screenshot(), art, Scene("title", score=0))
                except ScreenshotFailed:
                    return False

            wait_for(title_shown, 60, f"{name}: the first title frame", interval=0.02)
            seconds = time.monotonic() - started
            game.wait_log(game.started_up.pattern, 10)
            self.close_and_expect_exit(game)
            return seconds

        # Cold: the first program in a Wine server of its own; warm: the next.
        stop_wineserver()
        cold = first_title_after_start("cold-start")
        warm = first_title_after_start("warm-start")
        print(f"\nstart to the first title frame under Wine: {cold:.2f} s cold, {warm:.2f} s warm")


if __name__ == "__main__":
    import unittest
    unittest.main()


@plays(("telling",), WINDOWS)
class WineTelling(WineTestCase):
    """--help, --version and a folder without data, in message boxes and on
    the console."""

    def test_started_from_a_command_prompt_the_prompt_has_the_text_too(self):
        game = PromptGame(self, "prompt", "--version")
        self.assertIn("moonline ", game.told(r"moonline \d"))
        self.assertEqual(game.wait_exit(30), 0)

    def test_a_silent_game_says_so_once_on_the_console_and_in_log_txt_and_never_in_a_box(self):
        # Wine's test prefix has no MIDI device. The player is told once, in
        # the game's words, with what to check, on the console: the game's
        # standard error, or the console of the command prompt it was
        # started from (as above). Started from Explorer it has none, and
        # Log.txt says it. No box stands in front of the game for it.
        art = self.art()
        for how, start in (("standard error", lambda: self.wine_game("stderr")),
                           ("a command prompt", lambda: PromptGame(self, "prompt"))):
            with self.subTest(started_from=how):
                game = start()

                def console():
                    return as_the_console_shows(game.stdout_text() + game.stderr_text())
                # A copy left running by a failure would refuse the next one.
                try:
                    try:
                        wait_for(lambda: NO_SOUND.search(console()), 60, "the silent game told")
                    except WaitTimeout as not_told:
                        self.fail(f"{how}: {not_told}; the console has {console()!r}")
                    game.wait_window(60)
                    game.wait_scene(art, Scene("title", score=0), 20)
                    self.assertRegex(game.log(), r"(?m)^music: no MIDI output device; the game runs silent\n"
                                                 r"music: check that Windows has a sound device, .+$")
                    game.start_a_game("Down")
                    game.wait_frame(lambda frame: line_rows(frame, art) > 10, 10, "the line going down")
                    game.wait_log(game.build.tune_started, 5)
                    self.assertEqual(game.boxes(), [])
                    self.close_and_expect_exit(game, timeout=30)
                    self.assertEqual(len(NO_SOUND.findall(console())), 1, console())
                    self.assertEqual(" ".join(console().split()),
                                     "moonline: no sound: no MIDI output device; the game plays on silent "
                                     "moonline: check that Windows has a sound device, turned on and not muted in "
                                     "its sound settings, and that no other program holds the MIDI output",
                                     "the console has the note, and nothing else")
                finally:
                    game.finish()


class WineScaled(WineTestCase):
    screen = (2000, 1500)

    def test_scale_2_and_3_show_each_game_pixel_as_a_sharp_square_through_a_whole_game(self):
        art = self.art()
        one = self.wine_game("1x")
        one.wait_window(60)
        reference = one.wait_scene(art, Scene("title", score=0), 20)
        print_title_intervals(one, "at 1x")
        self.close_and_expect_exit(one)
        for scale in (2, 3):
            with self.subTest(scale=scale):
                game = self.wine_game(f"{scale}x", args=["--scale", str(scale)])
                check_scaled_window(self, game, art, scale, reference)
                self.close_and_expect_exit(game)

    def test_a_bad_option_or_a_scale_too_big_for_the_screen_is_refused_with_the_usage(self):
        for args, says in BAD_OPTIONS + [(["--scale", "4"], r"--scale 4 does not fit the screen")]:
            with self.subTest(args=args):
                game = self.wine_game("refused", args=args)
                told = game.told("(?i)" + says)
                self.assertRegex(told, USAGE)
                self.assertEqual(game.wait_exit(30), 2)
                self.assertRegex(game.stderr_text(), USAGE)
                game.finish()


class WineFullScreen(WineTestCase):
    screen = (1920, 1080)

    def test_the_frame_is_centred_at_2x_on_black(self):
        game = self.wine_game("full", args=["--fullscreen"])
        check_full_screen(self, game, self.art(), self.screen, 2)
        self.close_and_expect_exit(game)


class WineDisplayScaling(WineTestCase):
    """Windows' display scaling at 200% (192 dots an inch), as Wine keeps it
    in the prefix's registry: set for this class, and back to 100% after."""

    screen = (2000, 1500)

    @classmethod
    def setUpClass(cls):
        set_log_pixels(192)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        set_log_pixels(None)

    def test_the_window_opens_at_2x_with_sharp_pixels(self):
        game = self.wine_game("dpi")
        check_scaled_window(self, game, self.art(), 2)
        self.assertRegex(game.log(), r'(?m)^window: "DxLib", 1280x960 \(each pixel 2x2\)$')
        self.close_and_expect_exit(game)


class WineReplay(WineTestCase):
    """A replay recorded on Linux with real keys plays to the same frames on
    the Windows build, in its window and in its check."""

    def test_a_linux_replay_plays_to_the_same_frames_under_wine(self):
        if not LINUX_GAME:
            self.skipTest("no Linux build to record with")
        path = os.path.join(self.scratch, "linux.rpl")
        over, title = record_a_down_game(self, LinuxGame(self, "recorded", args=["--record", path]))

        named = windows_path(path)
        check = subprocess.run([WINE_RUN, MOONLINE, "--check-replay", named], capture_output=True,
                               text=True, timeout=120)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertRegex(check.stdout, r"game 1: ended at frame \d+ with 440, as the file says")

        played = self.wine_game("played", args=["--replay", named])
        played.wait_window(60)
        played.activate()
        played.wait_frame(lambda frame: np.array_equal(frame.rgb, over.rgb), 30, "the recorded game-over screen")
        played.wait_log(r"^replay: game 1 ended at frame \d+ with 440, as the file says$", 10)
        played.wait_frame(lambda frame: np.array_equal(frame.rgb, title.rgb), 10, "the recorded title")
        played.wait_log(r"^replay: the file's \d+ frames are over; the keyboard takes over$", 10)
        self.close_and_expect_exit(played)

    def test_a_replay_recorded_under_wine_checks_on_linux(self):
        if not LINUX_GAME:
            self.skipTest("no Linux build to check with")
        folder = os.path.join(self.scratch, "wine-record")
        os.mkdir(folder)
        path = os.path.join(folder, "wine.rpl")
        recorded = self.wine_game("recorded", args=["--record", "Z:" + path.replace("/", "\\")])
        recorded.wait_window(60)
        recorded.start_a_game("Down")
        recorded.wait_scene(self.art(), BOTTOM_SCENE, 20)
        recorded.keyup("Down")
        self.close_and_expect_exit(recorded)
        recorded.wait_log(r"^replay: .*wine\.rpl saved \(\d+ frames, 1 games, \d+ bytes\)$")
        # Written whole and renamed: nothing else is left in the folder.
        self.assertEqual(os.listdir(folder), ["wine.rpl"])
        check = subprocess.run([LINUX_GAME, "--check-replay", path], capture_output=True, text=True, timeout=60)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertRegex(check.stdout, r"game 1: ended at frame \d+ with 440, as the file says")

    def test_a_replay_named_in_any_script_is_recorded_checked_and_played(self):
        # Japanese is outside the ANSI code page; accents are in some.
        for name in ("リプレイ", "répétition"):
            with self.subTest(name=name):
                folder = os.path.join(self.scratch, f"{name}-folder")
                os.mkdir(folder)
                path = os.path.join(folder, f"{name}.rpl")
                named = windows_path(path)
                recorded = self.wine_game("recorded", args=["--record", named])
                recorded.wait_window(60)
                recorded.start_a_game("Down")
                recorded.wait_scene(self.art(), BOTTOM_SCENE, 20)
                recorded.keyup("Down")
                self.close_and_expect_exit(recorded)
                recorded.wait_log(rf"^replay: .*\\{name}\.rpl saved \(\d+ frames, 1 games, \d+ bytes\)$")
                self.assertEqual(os.listdir(folder), [f"{name}.rpl"])

                check = subprocess.run([WINE_RUN, MOONLINE, "--check-replay", named], capture_output=True,
                                       text=True, timeout=120)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
                self.assertRegex(check.stdout, r"game 1: ended at frame \d+ with 440, as the file says")

                played = self.wine_game("played", args=["--replay", named])
                played.wait_window(60)
                played.activate()
                played.wait_log(r"^replay: game 1 ended at frame \d+ with 440, as the file says$", 30)
                self.close_and_expect_exit(played)
                recorded.finish()
                played.finish()


    def test_a_session_never_records_over_the_replay_it_plays(self):
        path = os.path.join(self.scratch, "played.rpl")
        whole = b"MOONRPLY" + bytes([1, 0, 0]) + bytes(12)
        with open(path, "wb") as f:
            f.write(whole)
        hard = os.path.join(self.scratch, "hard.rpl")
        os.link(path, hard)
        for record in (path, hard):
            with self.subTest(record=record):
                game = self.wine_game("same-file", args=["--replay", windows_path(path),
                                                         "--record", windows_path(record)])
                game.told(r"a session never writes over the replay it plays")
                self.assertEqual(game.wait_exit(30), 2)
                game.finish()
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), whole)

    def test_a_replay_that_could_not_be_saved_ends_the_game_with_exit_code_4(self):
        folder = os.path.join(self.scratch, "gone")
        os.mkdir(folder)
        game = self.wine_game("not-saved", args=["--record", windows_path(os.path.join(folder, "lost.rpl"))])
        game.wait_window(60)
        shutil.rmtree(folder)
        self.close_and_expect_exit(game, NOT_SAVED_EXIT)
        game.wait_log(r"^replay: .*lost\.rpl not saved \(.*\)$")


class WineFolders(WineTestCase):
    """Where the game finds its files: in the working folder when it has
    data\\, else in moonline.exe's own folder."""

    def test_started_from_another_folder_the_game_takes_its_own_folders_data_and_log(self):
        # Unpacked into a folder with a Japanese name, started from a folder
        # without data\\ (a shortcut with no "Start in", a command prompt).
        game = ElsewhereGame(self, "elsewhere")
        game.wait_window(60)
        game.wait_scene(self.art(), Scene("title", score=0), 20)
        self.assertRegex(game.log(), r"(?m)^data: none in the working folder; the game's files are the program's "
                                     r"folder's, Z:.*\\ムーンライン$")
        self.assertNotIn("no data folder", game.stderr_text())
        self.close_and_expect_exit(game)
        self.assertEqual(game.log_lines()[-1], "shutdown")
        self.assertFalse(os.path.exists(os.path.join(game.workdir, "Log.txt")), "no Log.txt in the working folder")


class PromptGame(WineGame):
    """moonline.exe started as a command prompt starts it: by a console
    program in a terminal of its own (script gives it one), with no
    standard handles, so that only the prompt's console, attached to,
    reaches the player. The process is script's; the game's window is the
    one in the X server."""

    program = "script"

    def __init__(self, test, name, *args):
        prompt = ["-qec", " ".join([f"'{WINE_RUN}' '{BOX_READER}' --run moonline.exe", *args]), "/dev/null"]
        super().__init__(test, name, start=False, command_prefix=(), args=prompt)
        shutil.copy(MOONLINE, os.path.join(self.workdir, "moonline.exe"))
        self.start()

    def find_window(self):
        found = self.x("xdotool", "search", "--all", "--name", "^DxLib$", check=False).split()
        return int(found[0]) if found else None


class ElsewhereGame(WineGame):
    """moonline.exe with data\\ beside it in a folder of its own, started
    from the working folder, which has neither. Its log is the program's
    folder's, and names the images by their whole paths."""

    started_up = re.compile(r"^image .+\\data\\Item\.png: ", re.M)

    def __init__(self, test, name):
        super().__init__(test, name, start=False)
        self.game_folder = os.path.join(self.workdir, "ムーンライン")
        os.mkdir(self.game_folder)
        shutil.move(self.data, self.game_folder)
        self.data = os.path.join(self.game_folder, "data")
        self.program = os.path.join(self.game_folder, "moonline.exe")
        shutil.copy(MOONLINE, self.program)
        self.start()

    def log(self):
        try:
            with open(os.path.join(self.game_folder, "Log.txt"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""
