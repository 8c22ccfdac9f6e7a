"""Damaged assets: each of the ten files missing, empty, cut short, of the
other kind, a directory, or a header that claims an enormous size. The game
runs on with what it has: everything else draws, Log.txt names the file and
says why it was not used, and the window still closes cleanly.

One test class per kind of damage (one X server each, so that CTest runs
them side by side); each class tries its damage on all ten files in turn."""

import re
import time

import damage
from harness import Game, XTestCase, wait_for
from pictures import (ASSET_FILES, IMAGE_FILES, LEFT_EXIT, MUSIC_FILE, Scene, describe_mismatches, line_rows,
                      matches_scene, play_scene, read_score, scene_mismatches)
from sound import SILENT, Recording, device_format

def steps_so_far(frame, art):
    """The steps of a line running straight down, read from the screen: from
    the line's length, or from the score counter when no line is drawn."""
    if art.dot_colour() is not None:
        rows = line_rows(frame, art)
        return rows - 1 if rows >= 2 else None
    score = read_score(frame, art, "play")
    return int(score) + 1 if score.isdigit() else None


def shows_play(frame, art):
    steps = steps_so_far(frame, art)
    return steps is not None and steps > 3 and matches_scene(frame, art, play_scene(steps))


def explain_play(frame, art):
    steps = steps_so_far(frame, art)
    if steps is None:
        return "no line and no score to read"
    return f"{steps} steps: {describe_mismatches(scene_mismatches(frame, art, play_scene(steps)))}"


class DamagedAssetCases:
    """The checks, for one kind of damage on every asset in turn."""

    kind = None

    def test_the_game_runs_on_without_each_damaged_asset_and_logs_why(self):
        for asset in ASSET_FILES:
            with self.subTest(asset=asset):
                try:
                    self.check_damaged(asset)
                finally:
                    self.finish_games()

    def assertLoggedFailure(self, game, pattern):
        found = re.search(pattern, game.log(), re.M)
        self.assertIsNotNone(found, f"no line {pattern!r} in Log.txt:\n{game.log()}")
        self.assertRegex(found.group(1), re.compile(damage.KINDS[self.kind], re.I),
                         f"the reason given for {self.kind} damage")

    def check_damaged(self, asset):
        is_image = asset in IMAGE_FILES
        game = Game(self, f"{self.kind}-{asset}", start=False)
        game.damage(asset, self.kind)
        game.start()
        game.wait_window()
        art = self.art(missing={asset} if is_image else ())
        if is_image:
            self.assertLoggedFailure(game, rf"^image data/{re.escape(asset)}: (?:not loaded|no tiles made) \((.*)\)$")

        # The title, with whatever else there is to draw.
        game.wait_scene(art, Scene("title"))

        # A short game, its game-over screen, and the title again with the
        # score kept.
        game.start_a_game("Left")
        if not is_image:
            self.assertLoggedFailure(game, rf"^music data/{re.escape(MUSIC_FILE)}: not played \((.*)\)$")
        game.wait_scene(art, LEFT_EXIT)
        game.keyup("Left")
        game.hold_until("Return", lambda: matches_scene(game.screenshot(), art, Scene("title", score=15)), 10,
                        "the title with the score 00015")
        # Return latches on leaving the game-over screen: let the game see it
        # released before the next press.
        time.sleep(0.2)

        # A game under way: the line, both counters and the item.
        game.start_a_game("Down")
        game.wait_frame(lambda f: shows_play(f, art), 10, "the play screen", lambda f: explain_play(f, art))
        self.close_and_expect_exit(game)
        self.assertLogOrder(game, r"^window closed$", r"^shutdown$")

        if not is_image:
            rate, channels = device_format(game.log())
            sound = Recording(game.audio_file, rate, channels)
            self.assertGreater(sound.seconds, 1.0)
            self.assertLessEqual(sound.peak(0, sound.seconds), SILENT, "sound without a tune")
            self.assertNotRegex(game.log(), r"music data/.*: started")


class MissingAssets(DamagedAssetCases, XTestCase):
    kind = "missing"


class EmptyAssets(DamagedAssetCases, XTestCase):
    kind = "empty"


class TruncatedAssets(DamagedAssetCases, XTestCase):
    kind = "truncated"


class ForeignAssets(DamagedAssetCases, XTestCase):
    kind = "foreign"


class DirectoryAssets(DamagedAssetCases, XTestCase):
    kind = "directory"


class HugeAssets(DamagedAssetCases, XTestCase):
    kind = "huge"


class EveryImageMissing(XTestCase):

    def test_with_every_image_missing_the_screen_stays_black_and_the_game_still_plays(self):
        game = Game(self, "no-images", start=False)
        for asset in IMAGE_FILES:
            game.damage(asset, "missing")
        game.start()
        game.wait_window()
        for asset in IMAGE_FILES:
            self.assertRegex(game.log(), rf"(?m)^image data/{re.escape(asset)}: "
                                         rf"(?:not loaded|no tiles made) \(no such file\)$")
        rate, channels = device_format(game.log())
        per_second = rate * channels * 4
        self.assertTrue(game.screenshot().is_black())

        # Return still starts a game: the tune starts, and a turn straight
        # back ends the game on the trail, which halts it.
        game.start_a_game("Down")
        self.assertRegex(game.log(), r"(?m)^music data/kusomusic\.mid: started$")
        started = game.audio_position()
        wait_for(lambda: game.audio_position() > started + per_second, 10, "a second of the game")
        self.assertTrue(game.screenshot().is_black())
        game.keyup("Down")
        game.hold_until("Up", lambda: game.count_log(r"^music: halted$") == 1, 10, "the end of the game")
        ended = game.audio_position()
        self.assertTrue(game.screenshot().is_black())
        wait_for(lambda: game.audio_position() > ended + per_second, 10, "a second after the game")
        self.close_and_expect_exit(game)
        self.assertLogOrder(game, r"^music: halted$", r"^window closed$", r"^shutdown$")

        sound = Recording(game.audio_file, rate, channels)
        start, end = sound.time_of_byte(started), sound.time_of_byte(ended)
        self.assertGreater(min(sound.loudness(start + 0.25, end - 0.25)), 0.005, "the tune during the game")
        self.assertLessEqual(sound.peak(end + 0.25, sound.seconds), SILENT, "sound after the game")


if __name__ == "__main__":
    import unittest
    unittest.main()
