"""Replays: a session recorded with real keys (XTEST) plays back to the same
frames in the window and checks without one; a replay that disagrees is
told where; and the replay's file is whole or absent whatever happens to
the game: killed mid-record, a link in its place, a full disk."""

import os
import signal
import subprocess
import time

import numpy as np

from harness import MOONLINE, XServer, XTestCase
from pictures import ScreenTeller
from replay_format import first_return_frame, read_replay
from scenes import BOTTOM_SCENE

HALTED = r"^music: halted$"
HOLDS = r"^window inactive: the game holds$"
LOST_DISPLAY_EXIT = 3
NOT_SAVED_EXIT = 4
SAVED = r"^replay: (.*) saved \((\d+) frames, (\d+) games, (\d+) bytes\)$"


def check_replay(path, timeout=60):
    return subprocess.run([MOONLINE, "--check-replay", path], capture_output=True, text=True, timeout=timeout)


def games_of(check):
    """Each game's (end frame, score) as --check-replay printed it."""
    games = []
    for line in check.stdout.splitlines():
        if line.startswith("game "):
            words = line.split()
            games.append((int(words[5]), words[7].rstrip(",")))
    return games


class Replays(XTestCase):

    def record_session(self, path):
        """Two games with real keys: Down held to the bottom of the moon, then
        one steered left into the moon's edge; the window closed on the
        second's game-over screen. Gives that screen."""
        game = self.new_game("recorded", args=["--record", path])
        game.start_a_game("Down")
        # A second in the background mid-game: the game stands still, and
        # the replay keeps none of it.
        time.sleep(2)
        game.minimise()
        game.wait_log(HOLDS)
        time.sleep(1)
        game.activate()
        over = game.wait_scene(self.art(), BOTTOM_SCENE, 20)
        game.keyup("Down")
        game.wait_log(HALTED)
        # Return leaves the game-over screen; a fresh one starts the next.
        game.keydown("Return")
        time.sleep(0.2)
        game.keyup("Return")
        game.start_a_game()
        time.sleep(0.3)  # some way down before the turn
        game.hold_until("Left", lambda: game.count_log(HALTED) == 2, 20, "the second game's end")
        # The tune halts as the game ends, a frame before the game-over
        # screen is drawn: its picture is waited for, not the log's line.
        second_over = game.wait_frame(ScreenTeller(self.art()).is_game_over, 5, "the second game-over screen")
        self.assertFalse(np.array_equal(second_over.rgb, over.rgb))
        self.close_and_expect_exit(game)
        saved = game.wait_log(SAVED)
        self.assertEqual(saved.group(3), "2")
        return second_over, int(saved.group(2))

    def test_a_recorded_session_plays_back_to_the_same_frames_and_checks(self):
        path = os.path.join(self.scratch, "session.rpl")
        second_over, frames = self.record_session(path)

        check = check_replay(path)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        games = games_of(check)
        self.assertEqual(len(games), 2, check.stdout)
        self.assertEqual(games[0][1], "440")
        # Game 1 ended 440 frames after the Return that started it, the
        # frames it stood still in the background left out.
        self.assertEqual(games[0][0], first_return_frame(path) + 440)
        self.assertIn(f"replay: {frames} frames, 2 games, all as the file says", check.stdout)

        # Recorded again as it plays: the file's keys, as the game read them.
        again = os.path.join(self.scratch, "again.rpl")
        played = self.new_game("played", args=["--replay", path, "--record", again])
        played.activate()
        art = self.art()
        played.wait_scene(art, BOTTOM_SCENE, 20)
        played.wait_log(rf"^replay: game 1 ended at frame {games[0][0]} with 440, as the file says$", 5)
        played.wait_log(rf"^replay: game 2 ended at frame {games[1][0]} with {games[1][1]}, as the file says$", 20)
        played.wait_log(rf"^replay: the file's {frames} frames are over; the keyboard takes over$", 5)
        # The second game-over screen, pixel for pixel as it was recorded.
        played.wait_frame(lambda frame: np.array_equal(frame.rgb, second_over.rgb), 5,
                          "the recorded game-over screen")
        # The keyboard's: Return leaves the game-over screen.
        played.hold_until("Return", lambda: not np.array_equal(played.screenshot().rgb, second_over.rgb), 5,
                          "the title after the replay")
        self.close_and_expect_exit(played)
        self.assertEqual(played.count_log(r"the file says \d+ with"), 0, played.log())
        _, file_keys, file_games = read_replay(path)
        _, again_keys, again_games = read_replay(again)
        self.assertEqual(again_keys[:frames], file_keys)
        self.assertEqual(again_games[:2], file_games)

    def test_a_replay_that_disagrees_says_where(self):
        # Game 1 of the bottom run, its score one more than the game makes:
        # the file's last eight bytes are its end frame and score.
        path = os.path.join(self.scratch, "doctored.rpl")
        with open(path, "wb") as f:
            f.write(b"MOONRPLY" + bytes([1, 0, 5]) + b"1.0.0" + (500).to_bytes(4, "little")
                    + (2).to_bytes(4, "little") + bytes([16, 1, 0, 0x80 | (499 & 0x7F), 499 >> 7])
                    + (1).to_bytes(4, "little") + (441).to_bytes(4, "little") + (441).to_bytes(4, "little"))
        check = check_replay(path)
        self.assertEqual(check.returncode, 1, check.stdout + check.stderr)
        self.assertIn("game 1: ended at frame 441 with 440, the file says frame 441 with 441", check.stdout)

        played = self.new_game("doctored", args=["--replay", path])
        played.activate()
        played.wait_log(r"^replay: game 1 ended at frame 441 with 440, the file says 441 with 441$", 20)
        # And goes on: the title after it, the keyboard's once the file is over.
        played.wait_log(r"^replay: the file's 500 frames are over; the keyboard takes over$", 5)
        self.close_and_expect_exit(played)

    def test_a_recording_without_the_digit_strip_checks_with_its_scores(self):
        # The score is the game's own, told by the game: no picture of it
        # needs to load for the replay to keep it.
        path = os.path.join(self.scratch, "no-digits.rpl")
        game = self.new_game("no-digits", damaged={"num.png": "missing"}, args=["--record", path])
        game.start_a_game("Down")
        game.wait_log(HALTED, 20)
        game.keyup("Down")
        self.close_and_expect_exit(game)
        game.wait_log(SAVED)
        check = check_replay(path)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertEqual([score for _, score in games_of(check)], ["440"], check.stdout)

    def test_a_few_bytes_of_four_billion_standing_frames_check_at_once(self):
        # A whole game, then 4294967294 frames of its end with nothing
        # pressed: the check passes over them as the one run they are.
        path = os.path.join(self.scratch, "standing.rpl")
        with open(path, "wb") as f:
            f.write(b"MOONRPLY" + bytes([1, 0, 5]) + b"1.0.0" + (0xFFFFFFFF).to_bytes(4, "little")
                    + (2).to_bytes(4, "little") + bytes([16, 1, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F])
                    + (1).to_bytes(4, "little") + (441).to_bytes(4, "little") + (440).to_bytes(4, "little"))
        check = check_replay(path, timeout=20)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertIn("replay: 4294967295 frames, 1 games, all as the file says", check.stdout)

    def test_damaged_or_missing_replays_are_refused_before_the_window(self):
        path = os.path.join(self.scratch, "damaged.rpl")
        with open(path, "wb") as f:
            f.write(b"MOONRPLY" + bytes([2, 0]))
        check = check_replay(path)
        self.assertEqual(check.returncode, 2)
        self.assertIn("format version 2 is newer than this game's (1)", check.stderr)
        for args in (["--replay", path], ["--replay", path + ".missing"]):
            run = subprocess.run([MOONLINE] + args, capture_output=True, text=True, timeout=30,
                                 env={"DISPLAY": ":none"})
            self.assertEqual(run.returncode, 2, run.stderr)
            self.assertRegex(run.stderr, r"^moonline: .*(newer|no such file)")

    def test_a_session_never_records_over_the_replay_it_plays(self):
        path = os.path.join(self.scratch, "played.rpl")
        whole = b"MOONRPLY" + bytes([1, 0, 0]) + bytes(12)
        with open(path, "wb") as f:
            f.write(whole)
        hard = os.path.join(self.scratch, "hard.rpl")
        os.link(path, hard)
        link = os.path.join(self.scratch, "played-link.rpl")
        os.symlink(path, link)
        # The same name, another way to it, a hard link, and a link played.
        for replay, record in ((path, path), (path, os.path.join(self.scratch, ".", "played.rpl")),
                               (path, hard), (link, path)):
            run = subprocess.run([MOONLINE, "--replay", replay, "--record", record], capture_output=True,
                                 text=True, timeout=30, env={"DISPLAY": ":none"})
            self.assertEqual(run.returncode, 2, run.stderr)
            self.assertIn("a session never writes over the replay it plays", run.stderr)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), whole)

    def test_a_killed_game_or_a_lost_display_leaves_the_last_whole_replay_or_none(self):
        folder = os.path.join(self.scratch, "killed")
        os.mkdir(folder)
        kept = os.path.join(folder, "kept.rpl")
        whole = b"MOONRPLY" + bytes([1, 0, 0]) + bytes(12)
        with open(kept, "wb") as f:
            f.write(whole)
        for name, path in (("over-a-replay", kept), ("fresh", os.path.join(folder, "fresh.rpl"))):
            game = self.new_game(name, args=["--record", path])
            game.start_a_game("Down")
            game.wait_log(r"^music data/kusomusic\.mid: started$")
            os.kill(game.process.pid, signal.SIGKILL)
            self.assertEqual(game.wait_exit(10), -signal.SIGKILL)
        # The display lost mid-record: the game ends at once (exit 3).
        game = self.new_game("display-lost", args=["--record", kept])
        game.start_a_game("Down")
        dead = type(self).x
        os.killpg(dead.xvfb.pid, signal.SIGKILL)
        self.assertEqual(game.wait_exit(10), LOST_DISPLAY_EXIT, game.stderr_text())
        type(self).x = XServer(self.scratch)
        dead.stop()
        type(self).x.start()
        self.assertEqual(sorted(os.listdir(folder)), ["kept.rpl"])
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), whole)
        self.assertEqual(check_replay(kept).returncode, 0)

    def test_a_link_in_the_replays_place_is_never_written_through(self):
        target = os.path.join(self.scratch, "target.txt")
        with open(target, "w") as f:
            f.write("not a replay\n")
        link = os.path.join(self.scratch, "link.rpl")
        os.symlink(target, link)
        # At the start: refused before the window opens.
        run = subprocess.run([MOONLINE, "--record", link], capture_output=True, text=True, timeout=30,
                             env={"DISPLAY": ":none"})
        self.assertEqual(run.returncode, 2, run.stderr)
        self.assertIn("a link is in its place", run.stderr)
        # Put there while the game runs: not saved, and the log says so.
        path = os.path.join(self.scratch, "later.rpl")
        game = self.new_game("link-later", args=["--record", path])
        os.symlink(target, path)
        self.close_and_expect_exit(game, NOT_SAVED_EXIT)
        game.wait_log(r"^replay: .*later\.rpl not saved \(a link is in its place; .*\)$")
        self.assertTrue(os.path.islink(path))
        self.assertTrue(os.path.islink(link))
        with open(target) as f:
            self.assertEqual(f.read(), "not a replay\n")

    def test_a_full_disk_keeps_the_last_replay(self):
        if os.geteuid() != 0:
            self.skipTest("a small file system of its own needs root to mount")
        folder = os.path.join(self.scratch, "full")
        os.mkdir(folder)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", folder], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        kept = os.path.join(folder, "kept.rpl")
        whole = b"MOONRPLY" + bytes([1, 0, 0]) + bytes(12)
        with open(kept, "wb") as f:
            f.write(whole)
        game = self.new_game("full-disk", args=["--record", kept])
        # The disk fills while the game runs.
        filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, bytes(4096)) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(filler)
        game.start_a_game("Down")
        self.close_and_expect_exit(game, NOT_SAVED_EXIT)
        game.wait_log(r"^replay: .*kept\.rpl not saved \(not written: No space left on device\)$")
        self.assertIn("not saved", game.stderr_text())
        self.assertEqual(sorted(os.listdir(folder)), ["filler", "kept.rpl"])
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), whole)

    def test_an_ending_signal_saves_the_replay_without_the_unfinished_game(self):
        path = os.path.join(self.scratch, "terminated.rpl")
        game = self.new_game("terminated", args=["--record", path])
        game.start_a_game("Down")
        game.wait_log(r"^music data/kusomusic\.mid: started$")
        os.kill(game.process.pid, signal.SIGTERM)
        self.assertEqual(game.wait_exit(10), 0, game.stderr_text())
        saved = game.wait_log(SAVED)
        self.assertEqual(saved.group(3), "0")
        check = check_replay(path)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertIn(f"replay: {saved.group(2)} frames, 0 games, all as the file says", check.stdout)
