"""The tunes that once froze the game: a chunk of another kind right after
the header (as Yamaha XF files have), a foreign chunk between two tracks, and
a header of exactly 128 tracks. Each, in place of the game's tune, now plays
through a game: the game-over screen comes, Return leads back to the title,
and closing the window ends the game with exit code 0."""

import os
import shutil
import time

from harness import Game, XTestCase, wait_for
from pictures import MUSIC_FILE, Scene, ScreenTeller
from sound import SILENT, Recording, device_format

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "midi_corpus")
FREEZING_TUNES = ("freeze-xfih-after-header.mid", "freeze-chunk-between-tracks.mid", "freeze-128-tracks.mid")
# The quietest tenth of a second of the game's tune is far louder than this.
AUDIBLE = 0.005


class FreezingTunes(XTestCase):

    def test_each_tune_that_froze_the_game_now_plays_through_a_game(self):
        for tune in FREEZING_TUNES:
            with self.subTest(tune=tune):
                try:
                    self.play_through(tune)
                finally:
                    self.finish_games()

    def play_through(self, tune):
        art = self.art()
        teller = ScreenTeller(art)
        game = Game(self, tune.removesuffix(".mid"), start=False)
        target = os.path.join(game.data, MUSIC_FILE)
        os.unlink(target)
        shutil.copy(os.path.join(CORPUS, tune), target)
        game.start()
        game.wait_window()
        game.wait_scene(art, Scene("title"))
        rate, channels = device_format(game.log())
        per_second = rate * channels * 4

        # Down held: the line runs down the moon; a turn straight back (Up)
        # runs it into its own trail and ends the game, which halts the tune.
        game.start_a_game("Down")
        self.assertRegex(game.log(), rf"(?m)^music data/{MUSIC_FILE}: started$")
        started = game.audio_position()
        wait_for(lambda: game.audio_position() >= started + per_second, 10, "a second of the game")
        game.keyup("Down")
        game.hold_until("Up", lambda: game.count_log(r"^music: halted$") == 1, 10, "the end of the game")
        ended = game.audio_position()
        game.wait_frame(teller.is_game_over, 10, "the game-over screen")
        game.hold_until("Return", lambda: teller.is_title(game.screenshot()), 10, "the title after Return")
        time.sleep(0.2)
        wait_for(lambda: game.audio_position() >= ended + per_second // 2, 10, "half a second after the game")
        self.close_and_expect_exit(game)
        self.assertLogOrder(game, r"^music: halted$", r"^window closed$", r"^shutdown$")

        sound = Recording(game.audio_file, rate, channels)
        start, end = sound.time_of_byte(started), sound.time_of_byte(ended)
        self.assertGreater(min(sound.loudness(start + 0.25, end - 0.25)), AUDIBLE, "the tune during the game")
        self.assertLessEqual(sound.peak(end + 0.25, sound.seconds), SILENT, "sound after the game")


if __name__ == "__main__":
    import unittest
    unittest.main()
