#!/usr/bin/env python3
"""Takes the README's screenshots: a game under way (play.png) and its
game-over screen (gameover.png), in a real X server, with the harness the
end-to-end tests use.

    screenshots.py --moonline build/moonline --data build/data --out docs
"""

import argparse
import os
import shutil
import sys
import tempfile


class Session:
    """What a Game needs of the test that runs it, without a test."""

    def __init__(self, x, artifacts):
        self.x = x
        self.games = []
        self.artifacts = artifacts
        self.cleanups = []

    def addCleanup(self, function):
        self.cleanups.append(function)

    def close(self):
        for function in reversed(self.cleanups):
            function()


# The route: each key is held until the score counter has reached the
# number. Down the moon, right, down, left across the middle, up; then a
# turn straight back ends the game on its own trail.
ROUTE = [("Down", 120), ("Right", 190), ("Down", 260), ("Left", 380), ("Up", 430)]


def save(frame, path):
    """Saves a screenshot as a PNG file, squeezed hard (and losslessly), since
    it goes into the repository."""
    frame.save_png(path, smallest=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--moonline", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.environ["MOONLINE_BIN"] = os.path.abspath(args.moonline)
    os.environ["MOONLINE_DATA"] = os.path.abspath(args.data)
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path[:0] = [here, os.path.join(os.path.dirname(here), "support")]
    import harness
    import pictures

    os.makedirs(args.out, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="moonline-shots-")
    x = harness.XServer(scratch)
    session = Session(x, scratch)
    try:
        x.start()
        art = pictures.Art(harness.DATA_DIR)
        teller = pictures.ScreenTeller(art)
        game = harness.Game(session, "screenshots")
        game.wait_window()
        game.wait_scene(art, pictures.Scene("title"))

        def score(frame):
            text = pictures.read_score(frame, art, "play")
            return int(text) if text.isdigit() else -1

        game.start_a_game(ROUTE[0][0])
        for n, (key, until) in enumerate(ROUTE):
            if n > 0:
                game.release_keys()
                game.keydown(key)
            frame = game.wait_frame(lambda f: score(f) >= until, 20, f"the score {until}")
        game.release_keys()
        save(frame, os.path.join(args.out, "play.png"))

        game.keydown("Down")
        over = game.wait_frame(teller.is_game_over, 10, "the game-over screen")
        game.release_keys()
        save(over, os.path.join(args.out, "gameover.png"))
        game.close()
        game.wait_exit(10)
        print(f"wrote {args.out}/play.png and {args.out}/gameover.png")
    finally:
        session.close()
        x.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
