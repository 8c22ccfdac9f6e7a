"""moonline.exe under Wine in a real X session: the window, a whole game,
the keys that do nothing, a second copy, damaged assets, closing on each
screen, and the log of a machine without a MIDI device."""

import re
import time

import numpy as np

import damage
import pictures
from checks import (check_escape_and_alt_return_change_nothing, check_frame_rate, check_ran_only_while_active,
                    matches_play)
from harness import ScreenshotFailed, wait_for
from pictures import LEFT_EXIT, Scene, line_rows, read_hp, read_score, straight_line
from wine import LINUX_GAME, LinuxGame, WineTestCase, stop_wineserver

# Down held from the start leaves the moon through its bottom on step 440.
BOTTOM_SCENE = Scene("gameover", score=440, hp=0, cells=straight_line(440))

NO_MIDI_DEVICE = r"^music: no MIDI output device; the game runs silent$"
TUNE_NOT_PLAYED = r"^music data\\kusomusic\.mid: not played \(no MIDI output device\)$"


class WineWindow(WineTestCase):

    def test_the_window_is_640x480_captioned_dxlib_and_the_title_is_the_linux_builds_pixel_for_pixel(self):
        art = self.art()
        game = self.wine_game("window")
        game.wait_window(60)
        info = game.window_info()
        self.assertIn('"DxLib"', info.splitlines()[1])
        self.assertRegex(info, r"Width: 640\s+Height: 480")
        title = game.wait_scene(art, Scene("title", score=0), 20)
        self.close_and_expect_exit(game)

        if not LINUX_GAME:
            self.skipTest("no Linux build to compare with")
        linux = LinuxGame(self, "linux")
        linux.wait_window()
        reference = linux.wait_scene(art, Scene("title", score=0), 20)
        self.close_and_expect_exit(linux)
        self.assertEqual((title.width, title.height), (reference.width, reference.height))
        differing = int(np.count_nonzero((title.rgb != reference.rgb).any(axis=2)))
        self.assertEqual(differing, 0, f"{differing} pixels of the title differ from the Linux build's")

    def test_a_game_runs_to_the_bottom_of_the_moon_and_back_to_the_title(self):
        art = self.art()
        game = self.wine_game("game")
        game.wait_window(60)
        game.wait_scene(art, Scene("title", score=0), 20)
        game.start_a_game("Down")

        # The frame rate, as on Linux (the line reaches the bottom on step
        # 440, after 7.3 s).
        check_frame_rate(self, game, art, 5.0)

        teller = pictures.ScreenTeller(art)
        game.wait_frame(teller.is_game_over, 20, "the game-over screen")
        over = game.wait_scene(art, BOTTOM_SCENE, 5)
        self.assertEqual(read_score(over, art, "gameover"), "00440")
        self.assertEqual(read_hp(over, art, "gameover"), "0000")
        game.keyup("Down")

        game.hold_until("Return", lambda: teller.is_title(game.screenshot()), 10, "the title after game over")
        game.wait_scene(art, Scene("title", score=440), 5)
        self.close_and_expect_exit(game)
        self.assertLogOrder(game, NO_MIDI_DEVICE, TUNE_NOT_PLAYED, r"^window closed$", r"^shutdown$")

    def test_escape_and_alt_return_change_nothing(self):
        art = self.art()
        game = self.wine_game("keys")
        game.wait_window(60)
        check_escape_and_alt_return_change_nothing(self, game, art)
        self.close_and_expect_exit(game)

    def test_a_second_copy_ends_with_minus_one_while_the_first_plays_on(self):
        art = self.art()
        first = self.wine_game("first")
        first.wait_window(60)
        second = self.wine_game("second", beside=first)
        # Wine hands the low byte of the exit code on: -1 reads 255.
        self.assertEqual(second.wait_exit(30), 255)
        self.assertRegex(first.log(), r"start failed: another copy of the game is already running")
        self.assertEqual(len(first.x("xdotool", "search", "--name", "^DxLib$", check=False).split()), 1)

        self.assertTrue(first.running())
        first.start_a_game("Down")
        first.wait_frame(lambda f: line_rows(f, art) > 10, 10, "the first copy's line")
        self.close_and_expect_exit(first)
        self.assertEqual(first.log_lines()[-1], "shutdown")

        # The mutex went with it: the next copy starts.
        third = self.wine_game("third")
        third.wait_window(60)
        self.close_and_expect_exit(third)


class WineFaults(WineTestCase):

    def test_a_damaged_picture_and_a_damaged_tune_are_survived(self):
        art = self.art(missing=("Moon.png",))
        game = self.wine_game("damaged", start=False)
        game.damage("Moon.png", "truncated")
        game.damage("kusomusic.mid", "truncated")
        game.start()
        game.wait_window(60)
        game.wait_scene(art, Scene("title", score=0), 20)
        game.start_a_game("Left")
        game.wait_scene(art, LEFT_EXIT)
        game.release_keys()
        self.close_and_expect_exit(game)
        truncated = r"[^)]*(?i:" + damage.KINDS["truncated"] + r")"
        self.assertRegex(game.log(), r"image data\\Moon\.png: not loaded \(" + truncated)
        # The tune is read before the missing device is noticed: its damage is
        # what the log names.
        self.assertRegex(game.log(), r"music data\\kusomusic\.mid: not played \(not a standard MIDI file: " + truncated)

    def test_closing_the_window_on_each_screen_gives_exit_code_0(self):
        art = self.art()

        def title(game):
            game.wait_scene(art, Scene("title"), 20)

        def play(game):
            game.start_a_game("Down")
            game.wait_frame(lambda f: matches_play(f, art) and line_rows(f, art) > 10, 10, "the play screen")

        def game_over(game):
            game.start_a_game("Left")
            game.wait_scene(art, LEFT_EXIT)

        for screen, reach in (("title", title), ("play", play), ("game over", game_over)):
            with self.subTest(screen=screen):
                try:
                    game = self.wine_game(re.sub(r"\W+", "-", screen))
                    game.wait_window(60)
                    reach(game)
                    game.release_keys()
                    self.close_and_expect_exit(game)
                    self.assertEqual(game.log_lines()[-1], "shutdown")
                finally:
                    self.finish_games()

    def test_a_minimised_game_stands_still_and_goes_on_when_restored(self):
        art = self.art()
        game = self.wine_game("minimised")
        game.wait_window(60)
        game.start_a_game("Down")
        game.release_keys()  # with no key held the line goes on down

        shot_at = time.monotonic()
        before = line_rows(game.wait_frame(lambda f: matches_play(f, art), 10, "the play screen"), art)
        game.minimise()
        game.wait_log(r"^window inactive: the game holds$", 10, interval=0.01)
        held_since = time.monotonic()
        time.sleep(2.0)
        held_until = time.monotonic()
        game.activate()
        game.wait_log(r"^window active: the game goes on$", 10, interval=0.01)
        after = line_rows(game.wait_frame(lambda f: matches_play(f, art), 10, "the play screen again"), art)
        after_at = time.monotonic()
        check_ran_only_while_active(self, before, after, shot_at, held_since, held_until, after_at)
        self.close_and_expect_exit(game)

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
