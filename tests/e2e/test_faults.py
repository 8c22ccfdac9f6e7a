"""Faults around the game: no sound, no display, and the window closed on
each screen and while the game is held inactive. The game keeps going where
it can, says why in Log.txt, and always ends cleanly."""

import os
import re
import time

from checks import check_ran_only_while_active
from harness import Game, XTestCase, wait_for
from pictures import LEFT_EXIT, Scene, line_rows, matches_scene, play_scene
from sound import SILENT, Recording, device_format

AUDIBLE = 0.005


def steps_on_play_screen(frame, art):
    """The steps of a line that ran straight down, when the frame shows it."""
    rows = line_rows(frame, art)
    return rows - 1 if rows >= 2 and matches_scene(frame, art, play_scene(rows - 1)) else None


class Sound(XTestCase):

    CASES = [
        # (what, environment, what Log.txt says about it)
        ("no audio device", {"SDL_AUDIODRIVER": "bogus"}, r"^audio: none \(.+\); the game runs silent$"),
        ("no soundfont", {"MOONLINE_SOUNDFONT": "/nonexistent/x.sf2"},
         r"^soundfont: none \(MOONLINE_SOUNDFONT names /nonexistent/x\.sf2.*\); the game runs silent$"),
        ("a soundfont that is none", {"MOONLINE_SOUNDFONT": "{data}/kusomusic.mid"},
         r"^soundfont .*/kusomusic\.mid: not loaded \(.+\); the game runs silent$"),
    ]

    def test_without_sound_the_game_plays_silent_and_says_why(self):
        art = self.art()
        for what, env, logged in self.CASES:
            with self.subTest(what):
                try:
                    game = Game(self, re.sub(r"\W+", "-", what), start=False)
                    game.env.update({name: value.format(data=game.data) for name, value in env.items()})
                    game.start()
                    game.wait_window()
                    self.assertRegex(game.log(), re.compile(logged, re.M))
                    game.wait_scene(art, Scene("title"))
                    game.start_a_game("Left")
                    self.assertRegex(game.log(), r"(?m)^music data/kusomusic\.mid: not played \(no sound\)$")
                    game.wait_scene(art, LEFT_EXIT)
                    self.close_and_expect_exit(game)
                    self.assertLogOrder(game, r"^window closed$", r"^shutdown$")
                    if "audio: device open" in game.log() and os.path.exists(game.audio_file):
                        sound = Recording(game.audio_file, *device_format(game.log()))
                        self.assertLessEqual(sound.peak(0, sound.seconds), SILENT, "sound without a synth")
                finally:
                    self.finish_games()


class Display(XTestCase):

    CASES = [
        # (what, environment to set, environment to leave out)
        ("no DISPLAY", {}, ("DISPLAY",)),
        ("no such video driver", {"SDL_VIDEODRIVER": "bogus"}, ()),
    ]

    def test_without_a_display_the_game_ends_at_once_with_minus_one_and_says_why(self):
        for what, env, unset in self.CASES:
            with self.subTest(what):
                try:
                    game = Game(self, re.sub(r"\W+", "-", what), env=env, unset=unset)
                    self.assertEqual(game.wait_exit(15), 255)
                    stderr = game.stderr_text()
                    self.assertRegex(stderr, r"(?m)^moonline: cannot start: .+")
                    reason = re.search(r"(?m)^moonline: cannot start: (.+)$", stderr).group(1)
                    self.assertIn(f"start failed: {reason}", game.log_lines())
                    self.assertNotRegex(game.log(), r"(?m)^(window|image|music)")
                    self.assertIsNone(game.find_window())
                finally:
                    self.finish_games()


class Closing(XTestCase):

    def reach_title(self, game, art):
        game.wait_scene(art, Scene("title"))

    def reach_play(self, game, art):
        game.start_a_game("Down")
        game.wait_frame(lambda f: (steps_on_play_screen(f, art) or 0) > 10, 10, "the play screen")

    def reach_game_over(self, game, art):
        game.start_a_game("Left")
        game.wait_scene(art, LEFT_EXIT)

    def test_closing_the_window_on_each_screen_ends_the_game_cleanly(self):
        art = self.art()
        cases = [
            # (screen, how it is reached, how the window is closed, Log.txt from the game start on)
            ("title", self.reach_title, "close box", [r"^window closed$", r"^shutdown$"]),
            ("play", self.reach_play, "close box",
             [r"^music data/kusomusic\.mid: started$", r"^window closed$", r"^music: halted$", r"^shutdown$"]),
            ("play", self.reach_play, "Alt+F4",
             [r"^music data/kusomusic\.mid: started$", r"^window closed$", r"^music: halted$", r"^shutdown$"]),
            ("game over", self.reach_game_over, "close box",
             [r"^music data/kusomusic\.mid: started$", r"^music: halted$", r"^window closed$", r"^shutdown$"]),
        ]
        for screen, reach, how, logged in cases:
            with self.subTest(screen=screen, closed_by=how):
                try:
                    game = Game(self, re.sub(r"\W+", "-", f"{screen}-{how}"))
                    game.wait_window()
                    reach(game, art)
                    if how == "Alt+F4":
                        game.activate()
                        game.key("alt+F4")
                    else:
                        game.close()
                    self.assertEqual(game.wait_exit(10), 0)
                    self.assertLogOrder(game, *logged)
                    self.assertEqual(game.log_lines()[-1], "shutdown")
                    self.assertEqual(game.count_log(r"^music: halted$"), 0 if screen == "title" else 1)
                finally:
                    self.finish_games()

    def test_a_minimised_game_stands_still_while_its_tune_plays_on_and_closes_cleanly(self):
        art = self.art()
        game = Game(self, "minimised")
        game.wait_window()
        rate, channels = device_format(game.log())
        per_second = rate * channels * 4
        self.reach_play(game, art)
        game.release_keys()  # with no key held the line goes on down

        # The line's length just before the window goes.
        shot_at = time.monotonic()
        before = steps_on_play_screen(game.screenshot(), art)
        self.assertIsNotNone(before, "the play screen before minimising")
        game.minimise()
        game.wait_log(r"^window inactive: the game holds$", 10, interval=0.01)
        held_since = time.monotonic()
        held_from = game.audio_position()
        wait_for(lambda: game.audio_position() >= held_from + 3.0 * per_second, 15, "3 s minimised")
        held_to = game.audio_position()
        held_until = time.monotonic()
        game.activate()
        game.wait_log(r"^window active: the game goes on$", 10, interval=0.01)
        after = steps_on_play_screen(game.wait_frame(lambda f: steps_on_play_screen(f, art), 10, "play again"), art)
        after_at = time.monotonic()
        check_ran_only_while_active(self, before, after, shot_at, held_since, held_until, after_at)

        # Closed while minimised.
        game.minimise()
        wait_for(lambda: game.count_log(r"^window inactive: the game holds$") == 2, 10, "minimised again")
        game.close()
        self.assertEqual(game.wait_exit(10), 0)
        self.assertLogOrder(game, r"^window inactive: the game holds$", r"^window active: the game goes on$",
                            r"^window inactive: the game holds$", r"^window closed$", r"^music: halted$",
                            r"^shutdown$")

        # The tune played on meanwhile.
        sound = Recording(game.audio_file, rate, channels)
        start, end = sound.time_of_byte(held_from), sound.time_of_byte(held_to)
        loudness = sound.loudness(start + 0.1, end - 0.1)
        self.assertGreater(min(loudness), AUDIBLE, f"the tune while minimised: {loudness}")


if __name__ == "__main__":
    import unittest
    unittest.main()
