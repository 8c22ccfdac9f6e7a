"""What the window shows: when the window system asks for it again, the
standing title uncovered and restored, and a window moved off the game's
while the game holds (it draws nothing then, yet the window shows its last
frame, not the other window's ghost), through the window's own pixels (a
24-bit screen) and through the renderer (a 16-bit screen, whose pixels
cannot take the frame's); and in play, each frame whole to any program
that looks at the window, with the X server's shared memory and without."""

import os
import re
import time

from harness import Game, XTestCase
from pictures import Scene, differing_pixels, line_rows, matches_scene, read_hp, read_score, scene_mismatches
from scenes import BOTTOM_SCENE
from test_focus import start_other_window
from waiting import WAIT_SCALE
from window_grabs import WindowGrabber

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

        def mismatches(frame):
            return scene_mismatches(frame, art, title, tolerance=self.tolerance)
        return game.wait_frame(lambda f: not mismatches(f), 10, "the title",
                               lambda f: f"{len(mismatches(f))} pixels differ from the title")

    def wait_for_picture(self, game, reference, what):
        def differ(frame):
            # A window partly off the screen gives a smaller picture.
            return differing_pixels(frame, reference) if frame.rgb.shape == reference.rgb.shape else -1
        game.wait_frame(lambda f: differ(f) == 0, 3, what, lambda f: f"{differ(f)} pixels differ")

    def check_the_way_of_presenting(self, game):
        self.assertEqual(bool(re.search(THROUGH_WINDOW_PIXELS, game.log(), re.M)), self.through_window_pixels,
                         game.log())

    def test_the_standing_title_is_drawn_again_when_uncovered_and_when_restored(self):
        # The title stands: the same frame is not presented again, so the
        # window shows it only if the game draws it again when asked.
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
        game.wait_window()
        title = self.standing_title(game)
        other = start_other_window(self)
        game.wait_log(HOLDS, 5)
        # On a busy machine the window manager may give the game the focus a
        # moment after its window shows, before the other window takes it:
        # the hold that counts is the one since.
        went_on = game.count_log(GOES_ON)
        # The other window, still the active one, over the game's and off it.
        x, y = window_place(game)
        game.x("xdotool", "windowmove", "--sync", other, str(x + 100), str(y + 100))
        time.sleep(0.3)
        game.x("xdotool", "windowmove", "--sync", other, "0", "0")
        self.wait_for_picture(game, title, "the title where the other window was")
        self.assertEqual(game.x("xdotool", "getwindowfocus").strip(), other)
        self.assertEqual(game.count_log(GOES_ON), went_on, "the game held throughout")
        game.activate()
        game.wait_log(GOES_ON, 5)
        self.close_and_expect_exit(game)


class ThroughWindowPixels(Shown, XTestCase):
    pass


class ThroughRenderer(Shown, XTestCase):
    screen_depth = 16
    tolerance = 12
    through_window_pixels = False


def one_step(frame, art, rows):
    """The line's length and both counters tell the same step of a line run
    straight down (play_scene): the score one behind the steps, the HP
    counting down from 10000."""
    steps = rows - 1
    return (read_score(frame, art, "play") == f"{steps - 1:05d}" and
            read_hp(frame, art, "play") == f"{10000 - steps:04d}")


class WholeFrames:
    """A game run straight down at --scale 2, its window grabbed over and
    over by another program meanwhile: each grab of the play screen shows one
    whole frame, the line's length, the counters and the item all of the same
    step. (A frame's changes sent as separate pieces can be caught half
    sent: the head of one step with the counters of the step before.)"""

    screen = (1600, 1200)
    scale = 2

    def test_every_grab_of_the_window_in_play_shows_one_whole_frame(self):
        art = self.art()
        game = Game(self, "whole", args=["--scale", str(self.scale)])
        game.frame_place = (0, 0, self.scale)
        window = game.wait_window()
        game.wait_scene(art, Scene("title", score=0), 20)
        grabber = WindowGrabber(self.x.display, window, (640 * self.scale, 480 * self.scale))
        if not grabber.available():
            self.skipTest("no libX11 to grab the window with")
        self.addCleanup(grabber.close)
        game.start_a_game("Down")
        grabs = whole = 0
        torn = []
        deadline = time.monotonic() + 20 * WAIT_SCALE
        over = False
        while not over and time.monotonic() < deadline:
            grabbed = grabber.grab()
            if grabbed is None:
                continue
            frame = grabbed.unscaled(0, 0, self.scale)
            # Play frames only: from the line's second row to its last on
            # the moon. (On the game-over screen the line reads shorter: it
            # runs under the screen's caption.)
            rows = line_rows(frame, art)
            if not 2 <= rows <= BOTTOM_SCENE.score:
                continue
            if one_step(frame, art, rows):
                grabs += 1
                whole += 1
            elif matches_scene(frame, art, BOTTOM_SCENE):
                over = True
            else:
                grabs += 1
                torn.append(rows)
                frame.save_png(os.path.join(self.artifacts, f"torn-{len(torn)}.png"))
        print(f"\n{type(self).__name__}: {whole} of {grabs} grabs in play one whole frame; "
              f"torn at line lengths {torn[:10]}")
        self.assertTrue(over, "the game over was never seen")
        self.assertGreater(grabs, 100, "too few grabs to tell")
        self.assertEqual(torn, [], f"{len(torn)} of {grabs} grabs showed parts of two frames")
        game.wait_scene(art, BOTTOM_SCENE, 10)
        self.close_and_expect_exit(game)


class WholeFramesWithSharedMemory(WholeFrames, XTestCase):
    pass


class WholeFramesWithoutSharedMemory(WholeFrames, XTestCase):
    server_args = ("-extension", "MIT-SHM")


if __name__ == "__main__":
    import unittest
    unittest.main()
