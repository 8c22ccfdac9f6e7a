"""The game in a real window: the window itself, a whole game from the title
to the game-over screen and back, closing, and a second copy."""

import re
import time

import pictures
from checks import check_escape_and_alt_return_change_nothing, check_frame_rate, matches_play
from harness import Game, XServer, XTestCase
from pictures import Scene, line_rows, play_scene, read_hp, read_score, straight_line

# A game whose line runs straight down from the top of the moon leaves the
# moon through its bottom on step 440: the trail holds rows 0 to 439, the
# head lies on row 440, and every step scored a point.
BOTTOM_SCENE = Scene("gameover", score=440, hp=0, cells=straight_line(440))


class Window(XTestCase):

    def test_window_is_a_fixed_640x480_client_area_captioned_dxlib_centred_on_the_screen(self):
        game = Game(self, "window")
        window = game.wait_window()
        info = game.window_info()
        self.assertIn('"DxLib"', info.splitlines()[1])
        size = (int(re.search(r"Width: (\d+)", info).group(1)), int(re.search(r"Height: (\d+)", info).group(1)))
        self.assertEqual(size, (640, 480))

        hints = game.x("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        self.assertRegex(hints, r"minimum size: 640 by 480")
        self.assertRegex(hints, r"maximum size: 640 by 480")
        actions = game.x("xprop", "-id", str(window), "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)
        self.assertIn("_NET_WM_ACTION_MINIMIZE", actions)
        self.assertNotIn("MAXIMIZE", actions)
        self.assertNotIn("RESIZE", actions)

        # Centred: the client area's middle is the screen's, give or take the
        # window manager's frame around it.
        left, right, top, bottom = (int(v) for v in re.findall(
            r"\d+", game.x("xprop", "-id", str(window), "_NET_FRAME_EXTENTS").split("=")[1]))
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        self.assertLessEqual(abs(x - (XServer.WIDTH - 640) // 2), max(left, right), f"client area at x={x}")
        self.assertLessEqual(abs(y - (XServer.HEIGHT - 480) // 2), top + bottom, f"client area at y={y}")

        # Asking for another size changes nothing.
        game.x("xdotool", "windowsize", str(window), "800", "600")
        time.sleep(0.3)
        self.assertRegex(game.window_info(), r"Width: 640\s+Height: 480")
        self.close_and_expect_exit(game)

    def test_a_game_runs_from_the_title_to_the_bottom_of_the_moon_and_back_to_the_title(self):
        art = self.art()
        game = Game(self, "game")
        game.wait_window()
        title = game.wait_scene(art, Scene("title", score=0))
        self.assertEqual(read_score(title, art, "title"), "00000")
        self.assertEqual(line_rows(title, art), 0)

        # Down held from before the start: the line runs straight down.
        game.start_a_game("Down")
        self.assertRegex(game.log(), r"music data/kusomusic\.mid: started")
        check_frame_rate(self, game, art)

        # The line grows down from the top of the moon, one cell a step; the
        # counters show the steps so far (the score one frame behind).
        grown = [1]
        for _ in range(2):
            frame = game.wait_frame(
                lambda f: line_rows(f, art) > grown[-1] + 5 and matches_play(f, art), 10, "a longer line",
                lambda f: pictures.describe_mismatches(
                    pictures.scene_mismatches(f, art, play_scene(line_rows(f, art) - 1))))
            rows = line_rows(frame, art)
            grown.append(rows)
            steps = rows - 1
            self.assertEqual(read_score(frame, art, "play"), f"{steps - 1:05d}")
            self.assertEqual(read_hp(frame, art, "play"), f"{10000 - steps:04d}")
        self.assertGreater(grown[2], grown[1])

        teller = pictures.ScreenTeller(art)
        over = game.wait_frame(teller.is_game_over, 15, "the game-over screen")
        game.wait_scene(art, BOTTOM_SCENE, 5)
        over = game.last_frame
        self.assertEqual(read_score(over, art, "gameover"), "00440")
        self.assertEqual(read_hp(over, art, "gameover"), "0000")
        # The whole trail shows through the overlay, and nothing below the head.
        self.assertEqual(line_rows(over, art, "gameover"), 441)
        game.wait_log(r"^music: halted$", 5)
        game.keyup("Down")

        # Return: the title again, and the last score stays on it.
        game.hold_until("Return", lambda: teller.is_title(game.screenshot()), 10, "the title after game over")
        game.wait_scene(art, Scene("title", score=440), 5)
        time.sleep(0.5)
        again = game.screenshot()
        self.assertTrue(teller.is_title(again))
        self.assertEqual(read_score(again, art, "title"), "00440")

        # Until the next game, whose score starts from nothing.
        game.start_a_game("Down")
        frame = game.wait_frame(lambda f: line_rows(f, art) > 2 and matches_play(f, art), 10,
                                "the second game's line")
        score = read_score(frame, art, "play")
        self.assertRegex(score, r"^\d{5}$")
        self.assertLess(int(score), 300)
        self.assertEqual(int(score), line_rows(frame, art) - 2)
        self.close_and_expect_exit(game)
        self.assertLogOrder(game, r"music data/kusomusic\.mid: started", r"^music: halted$",
                            r"music data/kusomusic\.mid: started", r"^window closed$", r"^music: halted$",
                            r"^shutdown$")

    def test_escape_and_alt_return_change_nothing(self):
        art = self.art()
        game = Game(self, "keys")
        game.wait_window()
        check_escape_and_alt_return_change_nothing(self, game, art)
        self.close_and_expect_exit(game)

    def test_a_second_copy_ends_at_once_with_minus_one_while_the_first_plays_on(self):
        art = self.art()
        first = Game(self, "first")
        first.wait_window()
        second = Game(self, "second", runtime_dir=first.runtime_dir)
        self.assertEqual(second.wait_exit(10), 255)
        self.assertRegex(second.stderr_text(), r"another copy")
        self.assertRegex(second.log(), r"start failed: .*another copy")
        self.assertIsNone(second.find_window())
        windows = game_windows(first)
        self.assertEqual(len(windows), 1, f"DxLib windows: {windows}")

        # The first copy is unharmed: it still answers the keyboard.
        self.assertTrue(first.running())
        first.start_a_game("Down")
        first.wait_frame(lambda f: line_rows(f, art) > 10, 10, "the first copy's line")
        self.close_and_expect_exit(first)

        # Its lock went with it: the next copy starts.
        third = Game(self, "third", runtime_dir=first.runtime_dir)
        third.wait_window()
        self.close_and_expect_exit(third)


class SecondCopyInTheSameFolder(XTestCase):

    def test_a_second_copy_started_in_the_same_folder_leaves_the_first_copys_log_alone(self):
        art = self.art()
        first = Game(self, "first")
        first.wait_window()
        logged = first.log()
        second = Game(self, "second", beside=first)
        self.assertEqual(second.wait_exit(10), 255)
        self.assertRegex(second.stderr_text(), r"another copy")

        # The first copy plays on, and its Log.txt goes on telling its story.
        first.activate()
        first.keydown("Down")
        first.hold_until("Return", lambda: line_rows(first.screenshot(), art) > 2, 10, "the first copy's game")
        self.close_and_expect_exit(first)
        log = first.log()
        self.assertEqual(log.count("\0"), 0, f"NUL bytes in the first copy's Log.txt: {log[:300]!r}")
        self.assertTrue(log.startswith(logged), f"the first copy's start-up lines are gone: {log[:300]!r}")
        self.assertLogOrder(first, r"^music data/kusomusic\.mid: started$", r"^window closed$", r"^shutdown$")
        # Nothing of the second copy's is left half-overwritten after it.
        self.assertEqual(first.log_lines()[-1], "shutdown", f"the end of Log.txt: {log[-300:]!r}")


def game_windows(game):
    return game.x("xdotool", "search", "--name", "^DxLib$", check=False).split()


if __name__ == "__main__":
    import unittest
    unittest.main()
