"""Replays on the page: one recorded on Linux with real keys (XTEST) plays
to the same frames on the page, with its tune, and the keys are the
player's after it; the page's session saved with its button checks on Linux,
the replay's keys in it as the file gave them; and a file that is no replay
is told, the game going on as it was."""

import glob
import os
import subprocess
import unittest

import numpy as np

import test_frame_order
from browser import BrowserTestCase
from harness import MOONLINE, Game
from replay_format import read_replay
from pictures import Scene
from scenes import AUDIBLE, BOTTOM_SCENE, record_a_down_game
from test_page import PageGame
from waiting import wait_for

START_UP = r"^image data/Item\.png: "


def centre_of(page, id):
    """Where a click on the element lands, once the page is scrolled to it
    (the replay's buttons are under the game)."""
    x, y, width, height = page.tab.evaluate(
        f"(e => (e.scrollIntoView({{block: 'center'}}), (r => [r.x, r.y, r.width, r.height])"
        f"(e.getBoundingClientRect())))(document.getElementById('{id}'))")
    return x + width / 2, y + height / 2


# Where the keys go: "canvas" when the game has them (the page's window
# focused and the canvas its focused element), else what has them.
KEYS_GO_TO = ("(e => !document.hasFocus() ? 'another window' : e === document.getElementById('canvas') ? 'canvas'"
              " : e ? e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') : 'nothing')(document.activeElement)")


def choose_replay(page, path, pressed="click"):
    """Watch replay pressed and the file chosen, as a player does it: the
    button clicked, or reached from the game with Tab and pressed with
    Return, which leaves the keys with the button as the chooser opens."""
    def press_watch_replay():
        if pressed == "click":
            page.tab.click(*centre_of(page, "watch-replay"))
            return
        for _ in range(5):
            if page.tab.evaluate(KEYS_GO_TO) == "button#watch-replay":
                break
            page.tab.key("Tab", True)
            page.tab.key("Tab", False)
        page.tab.key("Return", True)
        page.tab.key("Return", False)
    page.tab.choose_file(press_watch_replay, path)


def wait_for_the_keys_with_the_game(page, after):
    """Waits for the game to have the keys again, unclicked, after the file
    chooser."""
    try:
        wait_for(lambda: page.tab.evaluate(KEYS_GO_TO) == "canvas", 5, "")
    except AssertionError:
        raise AssertionError(f"{after}, the keys go to {page.tab.evaluate(KEYS_GO_TO)}, not to the game") from None


class Replays(BrowserTestCase):

    def test_a_linux_replay_plays_to_the_same_frames_and_the_saved_session_checks_on_linux(self):
        art = self.art()
        path = os.path.join(self.scratch, "linux.rpl")
        over, title = record_a_down_game(self, Game(self, "recorded", args=["--record", path]))
        _, file_keys, file_games = read_replay(path)

        page = PageGame(self, "watch")
        page.wait_title(art)
        choose_replay(page, path)
        page.wait_log(r"^the page, to watch the replay linux\.rpl: the game ends$", 10)
        page.wait_log(rf"^replay: playing 1 games in {len(file_keys)} frames, recorded by moonline ", 20)
        wait_for(lambda: page.count_log(START_UP) == 2, 10, "the game's start-up again")
        # The replay plays on without a click on the game.
        wait_for_the_keys_with_the_game(page, "with the replay chosen")
        wait_for(lambda: "Watching the replay linux.rpl" in page.lines(), 5, "the page saying it plays the replay")
        started = page.now()
        page.wait_frame(lambda frame: np.array_equal(frame.rgb, over.rgb), 30, "the recorded game-over screen")
        ended = page.now()
        page.wait_log(rf"^replay: game 1 ended at frame {file_games[0][0]} with 440, as the file says$", 5)
        page.wait_frame(lambda frame: np.array_equal(frame.rgb, title.rgb), 10, "the recorded title")
        page.wait_log(r"^replay: the file's \d+ frames are over; the keyboard takes over$", 10)
        wait_for(lambda: "is over: the keys are yours again" in page.lines(), 5, "the page saying the replay is over")
        if self.browser.heard:
            # The game started anew has its tune.
            self.assertTrue([at for at, rms, _ in page.heard(started, ended) if rms > AUDIBLE],
                            "the replayed game's tune is not heard")

        # Then the player's own game, and the whole session saved.
        page.start_a_game("Down")
        page.wait_scene(art, BOTTOM_SCENE, 20)
        page.keyup("Down")
        downloads = os.path.join(self.scratch, "downloads")
        os.mkdir(downloads)
        page.tab.save_downloads_in(downloads)
        page.tab.click(*centre_of(page, "save-replay"))
        page.tab.evaluate("window.scrollTo(0, 0)")
        saved = wait_for(lambda: glob.glob(os.path.join(downloads, "moonline-*.rpl")), 10, "the saved replay")[0]
        self.assertTrue(page.active(), "the button kept the keys from the game")
        # The page says what it saved: the file's name, its games and frames.
        _, saved_keys, saved_games = read_replay(saved)
        told = f"Saved {os.path.basename(saved)}: 2 games, {len(saved_keys):,} frames."
        wait_for(lambda: told in page.lines(), 5, f"the page saying {told!r}: {page.lines()}")

        check = subprocess.run([MOONLINE, "--check-replay", saved], capture_output=True, text=True, timeout=60)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertRegex(check.stdout, r"game 1: ended at frame \d+ with 440, as the file says")
        self.assertRegex(check.stdout, r"game 2: ended at frame \d+ with 440, as the file says")
        self.assertEqual(saved_keys[:len(file_keys)], file_keys)
        self.assertEqual(saved_games[0], file_games[0])
        self.assertEqual(page.count_log(r"the file says \d+ with"), 0, page.log())

    def test_a_file_that_is_no_replay_is_told_and_the_game_goes_on(self):
        art = self.art()
        header = b"MOONRPLY" + (1).to_bytes(2, "little") + bytes([5]) + b"1.0.0"
        # Watch replay clicked, or pressed with Return from the keyboard.
        for name, data, why, pressed in (
                ("notes.rpl", b"not a replay\n", "not a replay (it does not begin with MOONRPLY)", "Return"),
                ("newer.rpl", b"MOONRPLY" + (2).to_bytes(2, "little") + bytes(20),
                 "format version 2 is newer than this game's (1)", "click"),
                ("cut.rpl", header + (10).to_bytes(4, "little"), "cut short in the header", "Return"),
                ("past.rpl", header + (5).to_bytes(4, "little") + (1).to_bytes(4, "little") + bytes([0, 9]) +
                 bytes(4), "run 1 of 9 frames runs past the file's 5 frames", "click")):
            with self.subTest(file=name, pressed=pressed):
                # A page each: Firefox answers one file chooser a page.
                page = PageGame(self, "refused-" + name.split(".")[0])
                page.wait_title(art)
                path = os.path.join(self.scratch, name)
                with open(path, "wb") as f:
                    f.write(data)
                choose_replay(page, path, pressed)
                told = f"The file {name} is not a replay Moonline can play ({why})."
                wait_for(lambda: told in page.lines(), 5, f"the page saying {told!r}: {page.lines()}")
                page.wait_scene(art, Scene("title", score=0), 5)
                wait_for_the_keys_with_the_game(page, f"with {name} refused")
                self.assertEqual(page.count_log(START_UP), 1, "the game started anew")
                self.assertEqual(page.count_log(r": the game ends$"), 0)
                page.finish()

class FrameOrders(BrowserTestCase):

    def test_one_replay_gives_the_same_frames_in_both_orders(self):
        """The page's own order waits out each frame before its keys, and
        ?wait-after-drawing after its drawing, as on the desktop: one replay
        ends its game on the same frame with the same score in both, and
        shows the same game-over screen."""
        art = self.art()
        path = os.path.join(self.scratch, "down.rpl")
        test_frame_order.down_game_replay(path)
        screens = []
        for query in ("", "?wait-after-drawing"):
            with self.subTest(query=query):
                page = PageGame(self, "order" + query.replace("?", "-"), query=query)
                page.wait_title(art)
                self.assertEqual(page.count_log(r"^start: each frame waits after its drawing$"), 1 if query else 0)
                choose_replay(page, path)
                page.wait_log(r"^replay: playing 1 games in 500 frames, recorded by moonline ", 20)
                # The game in front, as a player's click on it puts it.
                page.tab.evaluate("window.scrollTo(0, 0)")
                page.activate()
                screens.append(page.wait_scene(art, BOTTOM_SCENE, 20))
                page.wait_log(r"^replay: game 1 ended at frame 441 with 440, as the file says$", 5)
                # The game started anew for the replay keeps the order.
                self.assertEqual(page.count_log(r"^start: each frame waits after its drawing$"), 2 if query else 0)
                page.finish()
        self.assertTrue(np.array_equal(screens[0].rgb, screens[1].rgb))


if __name__ == "__main__":
    unittest.main()
