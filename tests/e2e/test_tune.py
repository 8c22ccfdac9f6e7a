"""The tune, as the game plays it: heard through every game, from its
beginning at each game start, and not at all outside a game."""

import time

from harness import Game, XTestCase, wait_for
from pictures import Scene, ScreenTeller
from sound import SILENT, Recording, correlation, device_format

PLAY_SECONDS = 2.0
QUIET_SECONDS = 1.0
# The quietest tenth of a second of the tune is far louder than this.
AUDIBLE = 0.005
# The disk driver writes a buffer (about 12 ms) at a time; the log line is
# seen up to a poll later.
SLACK = 0.25


class Tune(XTestCase):

    def test_the_tune_plays_in_each_game_from_its_beginning_and_stops_when_the_game_ends(self):
        art = self.art()
        teller = ScreenTeller(art)
        game = Game(self, "tune")
        game.wait_window()
        game.wait_scene(art, Scene("title"))
        rate, channels = device_format(game.log())
        per_second = rate * channels * 4

        def wait_audio(position, what):
            wait_for(lambda: game.audio_position() >= position, 20, what)

        wait_audio(QUIET_SECONDS * per_second, "a second of sound on the title screen")
        marks = []
        for n in range(2):
            # Down held: the line runs down the moon; a turn straight back
            # (Up) runs it into its own trail and ends the game at once.
            halted = game.count_log(r"^music: halted$")
            game.start_a_game("Down")
            started = game.audio_position()
            wait_audio(started + PLAY_SECONDS * per_second, f"{PLAY_SECONDS} s of game {n + 1}")
            game.keyup("Down")
            game.hold_until("Up", lambda: game.count_log(r"^music: halted$") > halted, 10,
                            f"the end of game {n + 1}")
            ended = game.audio_position()
            marks.append((started, ended))
            game.wait_frame(teller.is_game_over, 10, "the game-over screen")
            wait_audio(ended + QUIET_SECONDS * per_second, f"{QUIET_SECONDS} s after game {n + 1}")
            game.hold_until("Return", lambda: teller.is_title(game.screenshot()), 10, "the title")
            # Return latches on leaving the game-over screen: let the game see
            # it released before the next press.
            time.sleep(0.2)
        self.close_and_expect_exit(game)
        self.assertEqual(game.count_log(r"^music data/kusomusic\.mid: started$"), 2)

        sound = Recording(game.audio_file, rate, channels)
        times = [(sound.time_of_byte(a), sound.time_of_byte(b)) for a, b in marks]
        onsets = []
        quiet_from = 0.0
        for n, (start, end) in enumerate(times):
            onset = sound.first_sound(quiet_from)
            self.assertIsNotNone(onset, f"game {n + 1}: no sound at all")
            # Silent up to the game start (on the title, or after the last game).
            self.assertGreater(onset, start - SLACK,
                               f"game {n + 1}: sound at {onset:.2f} s, before the game started at {start:.2f} s")
            self.assertLess(onset, start + SLACK,
                            f"game {n + 1}: no sound until {onset:.2f} s; the game started at {start:.2f} s")
            loudness = sound.loudness(onset, end - SLACK)
            self.assertGreaterEqual(len(loudness), 10)
            self.assertGreater(min(loudness), AUDIBLE, f"game {n + 1}: a quiet tenth of a second in {loudness}")
            # Silent once the game has ended.
            next_start = times[n + 1][0] if n + 1 < len(times) else sound.seconds
            self.assertGreater(next_start - end, QUIET_SECONDS - SLACK)
            peak = sound.peak(end + SLACK, next_start - SLACK)
            self.assertLessEqual(peak, SILENT, f"game {n + 1}: sound after its end (peak {peak})")
            onsets.append(onset)
            quiet_from = end + SLACK

        # The second game plays the tune from its beginning again: its first
        # bars have the loudness contour of the first game's first bars. A
        # tune that went on from anywhere else would not.
        first = sound.envelope(onsets[0], 1.5)
        second = sound.envelope(onsets[1], 1.5)
        self.assertGreater(correlation(first, second), 0.95)
        # (The contour does tell one place in the tune from another.)
        for shift in (0.3, 0.5, 0.7):
            self.assertLess(correlation(sound.envelope(onsets[0] + shift, 1.5), second), 0.6)

    def test_return_held_from_the_start_starts_a_game_with_its_tune(self):
        """Return already held when the window shows: the first frames start
        a game, while the sound may still be getting ready beside the title;
        the tune starts as soon as it is, and is heard."""
        game = Game(self, "return-at-once", start=False)
        game.keydown("Return")
        game.start()
        game.wait_window()
        game.wait_log(r"^music data/kusomusic\.mid: (started|waits for the soundfont)$", 20)
        game.keyup("Return")
        game.wait_log(r"^music data/kusomusic\.mid: started$", 10)
        log = game.log()
        if "waits for the soundfont" in log:
            self.assertLogOrder(game, r"^music data/kusomusic\.mid: waits for the soundfont$",
                                r"^soundfont .*: loaded$", r"^music data/kusomusic\.mid: started$")
        rate, channels = device_format(log)
        wait_for(lambda: game.audio_position() >= rate * channels * 4, 20, "a second of sound")
        self.close_and_expect_exit(game)
        sound = Recording(game.audio_file, rate, channels)
        self.assertIsNotNone(sound.first_sound(0.0), "the tune is not heard")
        self.assertEqual(game.count_log(r"^music data/kusomusic\.mid: started$"), 1)


if __name__ == "__main__":
    import unittest
    unittest.main()
