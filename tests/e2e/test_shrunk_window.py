"""A window made smaller than the frame from outside: a tiling window
manager, xrandr or a display shrinking under full screen can do it to any
window, whatever size the game asked for. The game runs on and shows the
part of its frame that fits (its top-left part, or the middle of the side
that still has room), with the window server's shared memory and without,
and through the renderer (a 16-bit screen, whose pixels cannot take the
frame's)."""

import numpy as np

from harness import Game, XTestCase, end_process_group
from pictures import SCREEN_HEIGHT, SCREEN_WIDTH, Frame, Scene, colour_gap, scene_mismatches

# Window sizes smaller than the frame one way or both, each with where the
# frame's top-left corner then lies in it.
SIZES = [((600, 400), (0, 0)), ((1000, 470), (180, 0)), ((630, 700), (0, 110))]


class ShrunkWindow:
    """The cases, for an X server with MIT-SHM and one without. No window
    manager holds the window to its size: it takes what it is given."""

    # Room for every size whole on the screen.
    screen = (1280, 1024)
    # How far a channel of the title may be off (a 16-bit screen keeps 5 or
    # 6 of its 8 bits); the title seen is then the picture the rest is held
    # to, as near as `near` (0: pixel for pixel).
    tolerance = 3
    near = 0

    def differing(self, seen, wanted):
        return int(np.count_nonzero(colour_gap(seen.rgb, wanted.rgb) > self.near))

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        end_process_group(cls.x.openbox)
        cls.x.openbox = None

    def expected_view(self, title, size, place):
        """The window as it should look: black, with the part of the title
        that fits at `place`."""
        width, height = size
        x, y = place
        view = np.zeros((height, width, 3), np.uint8)
        shown_w = min(SCREEN_WIDTH, width - x)
        shown_h = min(SCREEN_HEIGHT, height - y)
        view[y:y + shown_h, x:x + shown_w] = title.rgb[:shown_h, :shown_w]
        return Frame(view)

    def test_a_window_smaller_than_the_frame_shows_what_fits_and_the_game_runs_on(self):
        art = self.art()
        game = Game(self, "shrunk")
        game.wait_window()
        scene = Scene("title", score=0)
        title = game.wait_frame(lambda frame: not scene_mismatches(frame, art, scene, tolerance=self.tolerance), 10,
                                "the title")
        # In the screen's corner, where each size is whole on the screen.
        game.x("xdotool", "windowmove", "--sync", str(game.window), "0", "0")
        for size, place in SIZES:
            with self.subTest(size=size):
                game.x("xdotool", "windowsize", "--sync", str(game.window), str(size[0]), str(size[1]))
                wanted = self.expected_view(title, size, place)
                game.wait_frame(lambda frame: game.last_window.rgb.shape[:2] == (size[1], size[0]) and
                                self.differing(game.last_window, wanted) == 0,
                                10, f"the title's part that fits a {size[0]}x{size[1]} window",
                                lambda frame: f"{game.last_window.width}x{game.last_window.height}, "
                                              f"{self.differing(game.last_window, wanted)} pixels differ"
                                              if game.last_window.rgb.shape[:2] == (size[1], size[0]) else
                                              f"{game.last_window.width}x{game.last_window.height}")
        # A game played in the smallest window: the frame's changes, the
        # head's among them, fall outside the window too.
        game.x("xdotool", "windowsize", "--sync", str(game.window), "600", "400")
        game.start_a_game()
        game.hold_until("Right", lambda: game.count_log(r"^music: halted") >= 1, 20, "the game over")
        self.assertTrue(game.running(), game.ended_how())
        # No close box without a window manager: ended as at log-out.
        game.process.terminate()
        self.assertEqual(game.wait_exit(), 0, game.stderr_text())


class ShrunkWindowWithSharedMemory(ShrunkWindow, XTestCase):
    pass


class ShrunkWindowWithoutSharedMemory(ShrunkWindow, XTestCase):
    server_args = ("-extension", "MIT-SHM")


class ShrunkWindowThroughRenderer(ShrunkWindow, XTestCase):
    screen_depth = 16
    tolerance = 12
    # The renderer's black beside the frame reads a step above black there
    # (8, 0, 8).
    near = 8
