"""The frame's order: the game waits out each frame's time before it reads
the keys, and --wait-after-drawing puts the wait after the drawing, as the
game once did. Either way the game is the same frame for frame: one replay
played in both orders ends its game on the same frame with the same score,
and shows the same game-over screen."""

import os

import numpy as np

from harness import XTestCase
from scenes import BOTTOM_SCENE


def down_game_replay(path):
    """Return on the first frame, then nothing held for 499 frames: the line
    runs down to the bottom of the moon, and the game ends on frame 441 with
    440 points."""
    with open(path, "wb") as f:
        f.write(b"MOONRPLY" + bytes([1, 0, 5]) + b"1.0.0" + (500).to_bytes(4, "little")
                + (2).to_bytes(4, "little") + bytes([16, 1, 0, 0x80 | (499 & 0x7F), 499 >> 7])
                + (1).to_bytes(4, "little") + (441).to_bytes(4, "little") + (440).to_bytes(4, "little"))


class FrameOrder(XTestCase):

    def test_one_replay_gives_the_same_frames_in_both_orders(self):
        path = os.path.join(self.scratch, "down.rpl")
        down_game_replay(path)
        art = self.art()
        screens = []
        for args in ([], ["--wait-after-drawing"]):
            with self.subTest(args=args):
                game = self.new_game("order" + "".join(args), args=["--replay", path, *args])
                game.activate()
                screens.append(game.wait_scene(art, BOTTOM_SCENE, 20))
                game.wait_log(r"^replay: game 1 ended at frame 441 with 440, as the file says$", 5)
                game.wait_log(r"^replay: the file's 500 frames are over; the keyboard takes over$", 5)
                # The file's last frames left the game-over screen standing.
                game.wait_frame(lambda frame: np.array_equal(frame.rgb, screens[-1].rgb), 5,
                                "the game-over screen standing after the file's frames")
                self.close_and_expect_exit(game)
        self.assertTrue(np.array_equal(screens[0].rgb, screens[1].rgb))
