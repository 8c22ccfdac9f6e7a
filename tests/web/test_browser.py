"""Moonline's page in the browser (engines.py): the title as the Linux build
draws it, whole games, the tune, a hidden tab and a canvas without the
focus, a second tab, and damaged assets."""

import time

from browser import BrowserGame, BrowserTestCase
from builds import WEB
from harness import Game
from pictures import LEFT_EXIT, Scene, ScreenTeller, differing_pixels, line_rows, read_score, straight_line
from scenes import AUDIBLE, DamagedPictureAndTune, DownGame, check_ran_only_while_active, matches_play, plays
from waiting import wait_for

# Peak below which a block of the page's sound is silence.
SILENT = 1e-4


class DownGameWithItsTune(DownGame):
    """The page's Down game, heard: the tune from the game start on, in every
    tenth of a second of play, and silence after the game; and the renderer's
    processor use meanwhile."""

    def start(self):
        super().start()
        self.started_at = self.game.now()

    def while_unwatched(self):
        page = self.game
        time.sleep(0.5)
        self.quiet_from, cpu_before, cpu_from = page.now(), page.renderer_cpu_seconds(), time.monotonic()
        time.sleep(5.0)  # the line reaches the bottom on step 440, after 7.3 s
        self.quiet_until, cpu_after = page.now(), page.renderer_cpu_seconds()
        cores = (cpu_after - cpu_before) / (time.monotonic() - cpu_from)
        print(f"\nthe renderer processes used {cores:.2f} cores in play")

    def bottom(self):
        self.ended_at = self.game.now()
        super().bottom()
        time.sleep(2.0)
        self.silent_until = self.game.now()

    def end(self):
        super().end()
        test, page = self.test, self.game
        if not test.browser.heard:
            print(f"the tune is not listened to: {test.browser.engine} plays no sound on this machine")
            return
        heard = [at for at, rms, _ in page.heard(self.started_at) if rms > AUDIBLE]
        test.assertTrue(heard, "the tune is not heard")
        print(f"the tune heard {heard[0] - self.started_at:.0f} ms after the game started")
        test.assertLess(heard[0] - self.started_at, 500)
        playing = page.heard(self.quiet_from, self.quiet_until)
        test.assertGreater(len(playing), 50, "the page's sound is not heard")
        tenths = {}
        for at, rms, _ in playing:
            tenths.setdefault(int(at // 100), []).append(rms)
        quiet = [t / 10 for t, values in tenths.items() if max(values) < AUDIBLE]
        test.assertFalse(quiet, f"quiet tenths of a second in play, at {quiet} s")
        after = page.heard(self.ended_at + 300, self.silent_until)
        test.assertGreater(len(after), 20)
        test.assertLess(max(peak for _, _, peak in after), SILENT, "sound after the game ended")


@plays(("window",), WEB, extended={DownGame: DownGameWithItsTune})
class Page(BrowserTestCase):

    def linux_game_over(self, name, keys):
        """The Linux build's game-over screen after a game with `keys` held."""
        art = self.art()
        linux = Game(self, name)
        linux.wait_window()
        linux.wait_scene(art, Scene("title", score=0), 20)
        linux.start_a_game(*keys)
        linux.wait_frame(ScreenTeller(art).is_game_over, 15, "the game-over screen")
        time.sleep(0.3)  # the screen stands still from its first frame on
        frame = linux.screenshot()
        linux.release_keys()
        self.close_and_expect_exit(linux)
        return frame

    def test_the_title_comes_before_the_soundfont_and_the_tune_joins_when_it_arrives(self):
        art = self.art()
        # The soundfont is held back by the server until the title is up.
        page = BrowserGame(self, "late-soundfont", hold_back=".sf2")
        page.wait_title(art, 60, sound=False)
        self.assertNotRegex(page.log(), r"(?m)^soundfont ")

        # Return at once: the game starts, its tune waits for the soundfont.
        page.start_a_game("Down")
        self.assertRegex(page.log(), r"(?m)^music data/kusomusic\.mid: waits for the soundfont$")
        self.assertNotRegex(page.log(), r"(?m)^music data/kusomusic\.mid: started$")
        page.release_held()
        started_at = page.now()
        page.wait_log(r"^soundfont TimGM6mb\.sf2: loaded into the page's synth$", 30)
        page.wait_log(r"^music data/kusomusic\.mid: started$", 5)
        wait_for(lambda: any(rms > AUDIBLE for _, rms, _ in page.heard(started_at)), 10, "the tune heard")
        page.keyup("Down")

    def test_left_and_up_games_end_as_on_linux(self):
        art = self.art()
        teller = ScreenTeller(art)

        # Left held from the start: off the moon's left edge on step 15, the
        # same screen as the Linux build's to the pixel.
        page = BrowserGame(self, "left")
        page.wait_title(art)
        page.start_a_game("Left")
        page.wait_scene(art, LEFT_EXIT)
        page.release_keys()
        reference = self.linux_game_over("linux-left", ("Left",))
        over = page.wait_frame(lambda f: differing_pixels(f, reference) == 0, 5, "the Linux build's game-over screen",
                               lambda f: f"{differing_pixels(f, reference)} pixels differ")
        self.assertEqual(read_score(over, art, "gameover"), "00015")

        # Up, after a run down, turns the line back into its own trail: the
        # game ends there, and the game-over screen shows the same trail and
        # score for the line's length in either build.
        def down_then_up(game):
            game.start_a_game("Down")
            game.wait_frame(lambda f: line_rows(f, art) > 20, 10, "a line down the moon")
            game.keyup("Down")
            game.keydown("Up")
            over = game.wait_frame(teller.is_game_over, 5, "the game-over screen")
            game.release_keys()
            rows = line_rows(over, art, "gameover")
            game.wait_scene(art, Scene("gameover", score=rows + 1, hp=0, cells=straight_line(rows - 1)), 2)

        for game in (BrowserGame(self, "up"), Game(self, "linux-up")):
            with self.subTest(game=game.name):
                if isinstance(game, Game):
                    game.wait_window()
                else:
                    game.wait_started()
                down_then_up(game)


class Tabs(BrowserTestCase):

    def test_a_hidden_tab_or_a_canvas_without_the_focus_holds_the_game_and_the_tune_plays_on(self):
        art = self.art()
        page = BrowserGame(self, "held")
        page.wait_started()
        page.start_a_game("Down")
        page.release_keys()  # with no key held the line goes on down

        def hide_behind_another_tab():
            return self.browser.open_tab("about:blank")

        def blur_the_canvas():
            page.tab.evaluate("document.getElementById('canvas').blur()")

        for how, hold in (("hidden tab", hide_behind_another_tab), ("canvas without focus", blur_the_canvas)):
            with self.subTest(how=how):
                inactive = page.count_log(r"^window inactive: the game holds$")
                shot_at = time.monotonic()
                before = line_rows(page.wait_frame(lambda f: matches_play(f, art), 10, "the play screen"), art)
                other = hold()
                page.wait_log(r"(?s)" + r"window inactive: the game holds.*" * (inactive + 1), 5)
                held_since = time.monotonic()
                heard_from = page.now()
                time.sleep(2.0)
                held_until = time.monotonic()
                self.assertEqual(page.status(), "The game stands still: click it to go on.")
                # The tune goes on meanwhile.
                held_sound = page.heard(heard_from, page.now())
                self.assertGreater(len(held_sound), 20, "no sound heard while held")
                self.assertGreater(max(rms for _, rms, _ in held_sound), AUDIBLE)
                if other is not None:
                    other.close()
                page.activate()
                page.wait_log(r"(?s)" + r"window active: the game goes on.*" * (inactive + 1), 5)
                after = line_rows(page.wait_frame(lambda f: matches_play(f, art), 10, "the play screen again"),
                                  art)
                check_ran_only_while_active(self, before, after, shot_at, held_since, held_until,
                                            time.monotonic())
                page.wait_frame(lambda f: line_rows(f, art) > after + 10, 5, "the line going on")

    def test_a_second_tab_shows_that_the_game_runs_elsewhere_and_does_not_start(self):
        art = self.art()
        first = BrowserGame(self, "first")
        first.wait_started()
        second = BrowserGame(self, "second", beside=first)
        second.wait_log(r"^start failed: the game already runs in another tab", 20)
        wait_for(lambda: "already runs in another tab" in second.status(), 5, "the second tab's message")
        self.assertNotRegex(second.log(), r"(?m)^window: ")
        second.tab.close()

        first.activate()
        first.start_a_game("Down")
        first.wait_frame(lambda f: line_rows(f, art) > 10, 10, "the first tab's line")


class DamagedPictureTuneAndSoundfont(DamagedPictureAndTune):
    """The page without its soundfont, too: it plays silent and says why, and
    goes on to the title after the game."""

    def start(self):
        return self.new_game("damaged", damaged=self.DAMAGED, removed=("TimGM6mb.sf2",))

    def end(self, page):
        self.test.assertRegex(page.log(),
                              r"(?m)^soundfont: not loaded \(TimGM6mb\.sf2: 404 .*\); the game runs silent$")
        page.hold_until("Return", lambda: ScreenTeller(self.art).is_title(page.screenshot()), 10, "the title again")


@plays(("damaged",), WEB, extended={DamagedPictureAndTune: DamagedPictureTuneAndSoundfont})
class Faults(BrowserTestCase):
    pass


if __name__ == "__main__":
    import unittest
    unittest.main()
