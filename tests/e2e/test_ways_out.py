"""Ways out other than the close box: the signals that ask the game to end,
a display that goes away during play, and one that never answers; every way
out while an audio server that never answers holds the sound's opening; and
a named pipe where an asset should be. Each ends in order (or plays on),
with the reason in Log.txt, and leaves nothing behind that keeps the next
copy from starting."""

import os
import re
import shutil
import signal
import socket
import sys
import threading
import time

from harness import Game, XServer, XTestCase, wait_for
from pictures import Scene
from waiting import WAIT_SCALE
from x_relay import CREATE_WINDOW, XRelay

# The densest tune the MIDI reader accepts, from the music's fuzz corpus:
# the audio callback is busiest with it.
DENSEST = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fuzz", "midi_corpus",
                       "densest.mid")
LOST_DISPLAY_EXIT = 3
FAILED_START_EXIT = 255
CRASHED = re.compile(r"AddressSanitizer|LeakSanitizer: detected|runtime error:|Segmentation fault|core dumped")


class Signals(XTestCase):

    def test_each_ending_signal_ends_the_game_as_the_close_box_does(self):
        for sign in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(sign.name):
                try:
                    game = Game(self, sign.name)
                    game.wait_window()
                    game.start_a_game("Down")
                    game.wait_log(r"^music data/kusomusic\.mid: started$")
                    os.kill(game.process.pid, sign)
                    self.assertEqual(game.wait_exit(10), 0, game.stderr_text())
                    self.assertLogOrder(game, rf"^{sign.name}: the game ends$", r"^window closed$",
                                        r"^music: halted$", r"^shutdown$")
                    self.assertEqual(game.log_lines()[-1], "shutdown")
                    # The lock went with it.
                    after = Game(self, f"after-{sign.name}", runtime_dir=game.runtime_dir)
                    after.wait_window()
                    self.close_and_expect_exit(after)
                finally:
                    self.finish_games()


class FrozenDisplay(XTestCase):

    def test_a_copy_waiting_for_its_display_keeps_no_other_out_and_answers_sigterm(self):
        frozen = XServer(self.scratch)
        frozen.start()
        try:
            os.kill(frozen.xvfb.pid, signal.SIGSTOP)
            waiting = Game(self, "waiting", env={"DISPLAY": frozen.display})
            time.sleep(1.0)
            self.assertTrue(waiting.running(), "the copy on the frozen display ended by itself")

            # Another copy, on a display that answers, starts and plays.
            other = Game(self, "other", runtime_dir=waiting.runtime_dir)
            other.wait_window()

            os.kill(waiting.process.pid, signal.SIGTERM)
            self.assertEqual(waiting.wait_exit(5), FAILED_START_EXIT)
            self.assertRegex(waiting.stderr_text(),
                             r"(?m)^moonline: cannot start: ended by SIGTERM before the window was up$")
            self.assertEqual(waiting.log(), "", "a copy without its window wrote Log.txt")
            self.assertTrue(other.running())
            self.close_and_expect_exit(other)
        finally:
            self.finish_games()
            os.kill(frozen.xvfb.pid, signal.SIGCONT)
            frozen.stop()


class LostDisplay(XTestCase):

    def test_a_display_lost_during_play_ends_the_game_in_order_and_says_why(self):
        game = Game(self, "lost", start=False)
        os.unlink(os.path.join(game.data, "kusomusic.mid"))
        shutil.copy(DENSEST, os.path.join(game.data, "kusomusic.mid"))
        game.start()
        game.wait_window()
        game.start_a_game("Down")
        game.wait_log(r"^music data/kusomusic\.mid: started$")
        wait_for(lambda: game.audio_position() > 64 * 1024, 10, "the dense tune in the audio callback")

        dead = type(self).x
        os.killpg(dead.xvfb.pid, signal.SIGKILL)
        self.assertEqual(game.wait_exit(10), LOST_DISPLAY_EXIT, game.stderr_text())
        self.assertRegex(game.log_lines()[-1], r"^display lost: the connection to the X server :\d+ broke \(.+\)$")
        self.assertNotRegex(game.stderr_text(), CRASHED)

        # The next copy, on a display of its own, starts: the lock went too.
        type(self).x = XServer(self.scratch)
        dead.stop()
        type(self).x.start()
        after = Game(self, "after", runtime_dir=game.runtime_dir)
        after.wait_window()
        self.close_and_expect_exit(after)


class DisplayLostAtStart(XTestCase):

    # Where the display goes, through a relay that cuts the game off: the
    # first request after the display is opened (inside SDL's video start),
    # or the window's own making.
    CUTS = [
        ("SDL's video start", lambda opcode, index: index == 0, ["start: windowed"]),
        ("the window's making", lambda opcode, index: opcode == CREATE_WINDOW,
         ["start: windowed", "video: driver x11", "display scale: 1 (neither GDK_SCALE nor Xft.dpi set)"]),
    ]
    LOST = r"^display lost: the connection to the X server 127\.0\.0\.1:\d+ broke \(.+\)$"

    def cut_display(self, at, hold=False):
        relay = XRelay(type(self).x.display, at, hold)
        self.addCleanup(relay.close)
        return relay

    def assertLostAtStart(self, game, relay):
        self.assertEqual(game.wait_exit(10), LOST_DISPLAY_EXIT, game.stderr_text())
        self.assertIsNotNone(relay.cut_at, "the game never reached the cut")
        self.assertRegex(game.stderr_text(), r"(?m)^moonline: display lost: ")
        self.assertNotRegex(game.stderr_text(), CRASHED)

    def test_a_display_lost_before_the_window_is_up_ends_the_game_as_in_play(self):
        for what, at, kept in self.CUTS:
            with self.subTest(what):
                try:
                    relay = self.cut_display(at)
                    game = Game(self, re.sub(r"\W+", "-", what), env={"DISPLAY": relay.display})
                    self.assertLostAtStart(game, relay)
                    lines = game.log_lines()
                    # The lines start-up kept, then the reason.
                    self.assertEqual(lines[:-1], kept)
                    self.assertRegex(lines[-1], self.LOST)
                finally:
                    self.finish_games()

    def test_a_copy_that_loses_its_display_at_start_adds_its_reason_to_the_running_copys_log(self):
        # Held inside SDL's video start while another copy gets its window
        # up in the same folder, then cut off.
        relay = self.cut_display(self.CUTS[0][1], hold=True)
        lost = Game(self, "lost", env={"DISPLAY": relay.display})
        wait_for(relay.held.is_set, 10, "the copy held at its display's opening")
        running = Game(self, "running", beside=lost)
        running.wait_window()
        relay.cut()
        self.assertLostAtStart(lost, relay)
        self.assertTrue(running.running())
        lines = running.log_lines()
        self.assertEqual(lines.count("start: windowed"), 1, "the running copy's log was made anew")
        self.assertRegex(lines[-1], self.LOST)
        self.close_and_expect_exit(running)
        self.assertEqual(running.log_lines()[-1], "shutdown")


class SilentAudioServer:
    """A Unix socket that takes every connection and never says a word, as a
    hung PulseAudio or PipeWire does."""

    def __init__(self, path):
        self.path = path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.taken = []
        threading.Thread(target=self._take, daemon=True).start()

    def _take(self):
        while True:
            try:
                self.taken.append(self.listener.accept()[0])
            except OSError:
                return

    def close(self):
        for connection in self.taken:
            connection.close()
        self.listener.close()


class FrozenAudioServer(XTestCase):

    # How long a way out may take, from the close, the signal or the
    # display's end to the process gone, less the time the game's main
    # thread waited for a processor. The audio server's own client gives up
    # only after half a minute.
    WAY_OUT_SECONDS = 1.0 * WAIT_SCALE
    WAYS_OUT = ("close box", "SIGTERM", "SIGINT", "SIGHUP", "display lost")

    def time_to_end(self, game):
        """Waits for the game to end, for as long as it has had
        WAY_OUT_SECONDS of its own; gives the time it took and the part of
        it the game spent waiting for a processor."""
        asked = time.monotonic()
        kept_before = kept = game.kept_waiting()
        while game.running() and time.monotonic() - asked - (kept - kept_before) < 2 * self.WAY_OUT_SECONDS:
            kept = max(kept, game.kept_waiting())
            time.sleep(0.01)
        return time.monotonic() - asked, kept - kept_before

    def test_every_way_out_ends_at_once_while_the_sound_waits_for_its_server(self):
        server = SilentAudioServer(os.path.join(self.scratch, "pulse-native"))
        self.addCleanup(server.close)
        env = {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": f"unix:{server.path}"}
        # Lost last: it takes the class's display with it.
        for way_out in self.WAYS_OUT:
            with self.subTest(way_out):
                try:
                    game = Game(self, re.sub(r"\W+", "-", way_out), env=env, start=False)
                    game.sound_ready = None
                    game.start()
                    game.wait_window()
                    game.start_a_game("Down")
                    self.assertIn("music data/kusomusic.mid: waits for the soundfont", game.log_lines())
                    # The opener is still waiting for the server.
                    self.assertNotRegex(game.log(), r"(?m)^audio: ")

                    if way_out == "close box":
                        game.close()
                    elif way_out == "display lost":
                        os.killpg(type(self).x.xvfb.pid, signal.SIGKILL)
                    else:
                        os.kill(game.process.pid, getattr(signal, way_out))
                    took, kept = self.time_to_end(game)
                    print(f"\n{way_out}: {'ended' if not game.running() else 'still running'} after {took:.2f} s "
                          f"({kept:.2f} s of it waiting for a processor)", file=sys.stderr)
                    self.assertLess(took - kept, self.WAY_OUT_SECONDS, "the way out took too long")
                    code = game.wait_exit()
                    self.assertNotRegex(game.log(), r"(?m)^audio: ", "the server answered after all")
                    self.assertNotRegex(game.stderr_text(), CRASHED)
                    if way_out == "display lost":
                        self.assertEqual(code, LOST_DISPLAY_EXIT, game.stderr_text())
                        self.assertRegex(game.log_lines()[-1], r"^display lost: ")
                    else:
                        self.assertEqual(code, 0, game.stderr_text())
                        self.assertLogOrder(game, r"^window closed$", r"^music: halted$", r"^shutdown$")
                        self.assertEqual(game.log_lines()[-1], "shutdown")
                finally:
                    self.finish_games()


class PipeForAnAsset(XTestCase):

    def test_named_pipes_for_a_picture_and_the_tune_hold_nothing_up(self):
        game = Game(self, "fifo", start=False)
        for asset in ("BG.png", "kusomusic.mid"):
            os.unlink(os.path.join(game.data, asset))
            os.mkfifo(os.path.join(game.data, asset))
        game.start()
        game.wait_window()
        self.assertIn("image data/BG.png: not loaded (not a file)", game.log_lines())
        game.wait_scene(self.art(missing=("BG.png",)), Scene("title"))
        game.start_a_game()
        self.assertIn("music data/kusomusic.mid: not played (not a plain file)", game.log_lines())
        self.close_and_expect_exit(game)
        self.assertEqual(game.log_lines()[-1], "shutdown")


if __name__ == "__main__":
    import unittest
    unittest.main()
