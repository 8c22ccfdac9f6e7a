"""Faults around the game: no sound, no display, too few file descriptors,
and the window closed on each screen and while the game is held inactive.
The game keeps going where it can, says why in Log.txt, and always ends
cleanly."""

import os
import re

from builds import LINUX
from harness import STARTED_UP, Game, XServer, XTestCase, wait_for
from pictures import LEFT_EXIT, Scene
from scenes import plays
from sound import SILENT, Recording, device_format


class Sound(XTestCase):

    CASES = [
        # (what, environment, what Log.txt says about it)
        ("no audio driver", {"SDL_AUDIODRIVER": "bogus"}, r"^audio: none \(.+\); the game runs silent$"),
        # ALSA with nothing to play on: its library's own complaints
        # ("ALSA lib pcm.c:...: Unknown PCM default") are the log's.
        ("no sound device", {"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": "{empty}"},
         r"^audio: no device on driver alsa \(.+\); the game runs silent$"),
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
                    empty = os.path.join(game.workdir, "empty.conf")
                    open(empty, "w").close()
                    game.env.update({name: value.format(data=game.data, empty=empty) for name, value in env.items()})
                    game.start()
                    game.wait_window()
                    self.assertRegex(game.log(), re.compile(logged, re.M))
                    # Said once where the player looks, with what to check,
                    # and nothing of the sound library's own.
                    told = game.told(r"(?m)^moonline: no sound: .+; the game plays on silent\nmoonline: .+")
                    self.assertEqual(told.count("moonline: no sound"), 1, told)
                    self.assertNotIn("ALSA lib", told)
                    game.wait_scene(art, Scene("title"))
                    game.start_a_game("Left")
                    self.assertRegex(game.log(), r"(?m)^music data/kusomusic\.mid: not played \(no sound\)$")
                    game.wait_scene(art, LEFT_EXIT)
                    self.close_and_expect_exit(game)
                    self.assertLogOrder(game, r"^window closed$", r"^shutdown$")
                    self.assertEqual(game.stderr_text().count("moonline: no sound"), 1)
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
                    # What to do, on the line after the reason.
                    self.assertRegex(stderr, r"(?m)^moonline: cannot start: .+\nmoonline: start it on a desktop")
                    self.assertNotRegex(game.log(), r"(?m)^(window|image|music)")
                    self.assertIsNone(game.find_window())
                finally:
                    self.finish_games()


class FewFileDescriptors(XTestCase):

    # The dynamic loader's exit when it cannot open the game's libraries.
    LOADER_FAILED = 127

    def test_a_start_short_of_file_descriptors_says_so(self):
        # The loader opens one library at a time, the display takes more
        # than one descriptor: the lowest limit at which the game loads is
        # one at which its display cannot be opened.
        if "UBSAN_OPTIONS" in os.environ:
            # UBSan looks at a vtable's memory through a pipe of its own
            # before it trusts it: with the last descriptor given to the log
            # it has none, and ends the game at its next virtual call.
            self.skipTest("UBSan cannot check a virtual call without a file descriptor of its own")
        # A game left open elsewhere on the machine, on a display of its own
        # and started with no runtime folder named (a second test run, a
        # game left open), holds no lock this one meets.
        elsewhere = XServer(self.scratch)
        self.addCleanup(elsewhere.stop)
        elsewhere.start()
        left_open = Game(self, "left-open", env={"DISPLAY": elsewhere.display}, unset=("XDG_RUNTIME_DIR", "TMPDIR"))
        left_open.wait_log(STARTED_UP.pattern, 20, "the end of the other game's start-up")
        for limit in range(3, 64):
            game = Game(self, f"nofile-{limit}", command_prefix=["sh", "-c", f'ulimit -n {limit} && exec "$0"'])
            code = game.wait_exit(20)
            if code != self.LOADER_FAILED:
                break
            game.finish()
        self.assertEqual(code, 255, game.stderr_text())
        reason = re.search(r"(?m)^moonline: cannot start: (.+)$", game.stderr_text()).group(1)
        self.assertRegex(reason, rf"^too many open files \({limit} at most, ulimit -n\)")
        self.assertEqual(game.log_lines()[-1:], [f"start failed: {reason}"])
        self.assertTrue(left_open.running())


@plays(("closing",), LINUX)
class Closing(XTestCase):
    pass


@plays(("telling",), LINUX)
class Telling(XTestCase):
    """--help, --version and a folder without data, on the terminal."""


if __name__ == "__main__":
    import unittest
    unittest.main()
