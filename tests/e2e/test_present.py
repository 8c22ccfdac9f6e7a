"""What the window shows when the window system asks for it again: the
standing title uncovered and restored, and a window moved off the game's
while the game holds (it draws nothing then, yet the window shows its last
frame, not the other window's ghost). Through the window's own pixels (a
24-bit screen) and through the renderer (a 16-bit screen, whose pixels
cannot take the frame's)."""

import re
import time

from harness import Game, XTestCase
from pictures import Scene, differing_pixels, scene_mismatches
from test_focus import start_other_window

HOLDS = r"^window inactive: the game holds$"
GOES_ON = r"^window active: the game goes on$"
THROUGH_WINDOW_PIXELS = r"^present: the window's own pixels"


def window_place(game):
    return tuple(int(v) for v in re.findall(r"Absolute upper-left [XY]:\s+(-?\d+)", game.window_info()))


class Shown:
    """The cases, for either way of presenting."""

    # A channel of a 16-bit screen keeps 5 or 6 of its 8 bits.
    tolerance = 3
    through_window_pixels = True

    def standing_title(self, game):
        """The title, once it stands in the window: the picture every later
        one is held to, pixel for pixel."""
        art = self.art()
        title = Scene("title", score=0)
        return game.wait_frame(lambda f: not scene_mismatches(f, art, title, tolerance=self.tolerance), 10,
                               "the title", lambda f: f"{len(scene_mismatches(f, art, title, tolerance=self.tolerance))}"
                                                      " pixels differ from the title")

    def wait_for_picture(self, game, reference, what):
        def differ(frame):
            # A window partly off the screen gives a smaller picture.
            return differing_pixels(frame, reference) if frame.rgb.shape == reference.rgb.shape else -1
        game.wait_frame(lambda f: differ(f) == 0, 3, what, lambda f: f"{differ(f)} pixels differ")

    def check_the_way_of_presenting(self, game):
        self.assertEqual(bool(re.search(THROUGH_WINDOW_PIXELS, game.log(), re.M)), self.through_window_pixels,
                         game.log())

    def test_the_standing_title_is_drawn_again_when_uncovered_and_when_restored(self):
        game = Game(self, "standing")
        window = game.wait_window()
        title = self.standing_title(game)
        self.check_the_way_of_presenting(game)
        x, y = window_place(game)
        game.x("xdotool", "windowmove", "--sync", str(window), "-600", str(y))
        time.sleep(0.3)
        game.x("xdotool", "windowmove", "--sync", str(window), str(x), str(y))
        self.wait_for_picture(game, title, "the title uncovered")
        game.minimise()
        time.sleep(0.3)
        game.activate()
        self.wait_for_picture(game, title, "the title restored")
        self.close_and_expect_exit(game)

    def test_a_window_moved_off_the_held_game_leaves_the_last_frame_not_its_ghost(self):
        game = Game(self, "held")
        window = game.wait_window()
        title = self.standing_title(game)
        other = start_other_window(self)
        game.wait_log(HOLDS, 5)
        # The other window, still the active one, over the game's and off it.
        x, y = window_place(game)
        game.x("xdotool", "windowmove", "--sync", other, str(x + 100), str(y + 100))
        time.sleep(0.3)
        game.x("xdotool", "windowmove", "--sync", other, "0", "0")
        self.wait_for_picture(game, title, "the title where the other window was")
        self.assertEqual(game.x("xdotool", "getwindowfocus").strip(), other)
        self.assertEqual(game.count_log(GOES_ON), 0, "the game held throughout")
        game.activate()
        game.wait_log(GOES_ON, 5)
        self.close_and_expect_exit(game)


class ThroughWindowPixels(Shown, XTestCase):
    pass


class ThroughRenderer(Shown, XTestCase):
    screen_depth = 16
    tolerance = 12
    through_window_pixels = False


if __name__ == "__main__":
    import unittest
    unittest.main()
