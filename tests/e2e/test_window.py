"""The game in a real window: the window itself, a whole game from the title
to the game-over screen and back, closing, and a second copy."""

import os
import re
import time

from PIL import Image

from builds import LINUX
from harness import DATA_DIR, Game, XServer, XTestCase
from pictures import line_rows
from scenes import plays


@plays(("window",), LINUX)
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

        # The icon is the asset maker's, the desktop entry's, pixel for pixel.
        icon = Image.open(os.path.join(DATA_DIR, "..", "icons", "hicolor", "64x64", "apps", "moonline.png"))
        icon = icon.convert("RGBA")
        shown = [int(v) for v in re.findall(r"\d+", game.x(
            "xprop", "-id", str(window), "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON").partition("=")[2])]
        self.assertEqual(shown[:2], list(icon.size), "the window's icon")
        self.assertEqual(shown[2:], [a << 24 | r << 16 | g << 8 | b for r, g, b, a in icon.getdata()])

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

    def test_a_second_copy_ends_at_once_with_minus_one_while_the_first_plays_on(self):
        art = self.art()
        first = Game(self, "first")
        first.wait_window()
        second = Game(self, "second", runtime_dir=first.runtime_dir)
        self.assertEqual(second.wait_exit(10), 255)
        self.assertRegex(second.stderr_text(), r"another copy.*\nmoonline: play in the copy already running")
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
