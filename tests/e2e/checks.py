"""Checks that the Linux game and the Windows one under Wine both have to
pass, written once: the same scene read off either window."""

import time

import pictures
from pictures import line_rows, play_scene, read_hp

# The game's pace, 60 frames a second, as the line's steps over wall time
# between two screenshots; each screenshot's own time blurs it by a frame or
# two, and a busy machine may cost a few frames more.
FRAME_RATE_BOUNDS = (56.0, 61.5)


def matches_play(frame, art):
    """The frame is the play screen of a line that ran straight down: the
    line's length tells the step, and everything else follows from it."""
    rows = line_rows(frame, art)
    return rows >= 2 and pictures.matches_scene(frame, art, play_scene(rows - 1))


def check_escape_and_alt_return_change_nothing(test, game, art):
    """In play, Escape and Alt+Return neither end the game nor make the
    window full screen: the line goes on growing in its 640x480 window."""
    game.start_a_game("Down")
    game.release_keys()
    rows = line_rows(game.wait_frame(lambda f: matches_play(f, art), 10, "the play screen"), art)
    for keys in (["Escape"], ["Alt_L", "Return"]):
        for key in keys:
            game.keydown(key)
        time.sleep(0.2)  # some frames with the keys held
        game.release_keys()
    game.wait_frame(lambda f: matches_play(f, art) and line_rows(f, art) > rows + 20, 10, "the line going on")
    test.assertRegex(game.window_info(), r"Width: 640\s+Height: 480")
    test.assertNotIn("FULLSCREEN", game.x("xprop", "-id", str(game.window), "_NET_WM_STATE"))


def check_ran_only_while_active(test, before, after, shot_at, held_since, held_until, after_at):
    """The line grew from `before` steps (seen at shot_at) to `after` (seen
    at after_at) across a hold from held_since to held_until. The game never
    runs faster than its 60 frames a second, and held it does not run at
    all: it can only have run before the hold was seen and after it was
    lifted."""
    running = (held_since - shot_at) + (after_at - held_until)
    test.assertGreaterEqual(after, before)
    test.assertLessEqual(after - before, 61 * running + 3,
                         f"{after - before} steps in {after_at - shot_at:.1f} s, of which the game could run "
                         f"only {running:.1f} s")


def check_frame_rate(test, game, art, seconds=4.0):
    """In a game straight down (under way), the line steps at the game's
    pace: 60 steps a second, read off the HP counter."""
    first = game.wait_frame(lambda f: matches_play(f, art), 10, "the play screen")
    first_at = time.monotonic()
    time.sleep(seconds)
    later = game.wait_frame(lambda f: matches_play(f, art), 10, "the play screen later")
    later_at = time.monotonic()
    steps = int(read_hp(first, art, "play")) - int(read_hp(later, art, "play"))
    rate = steps / (later_at - first_at)
    print(f"\n{game.name}: {rate:.1f} frames a second ({steps} steps in {later_at - first_at:.2f} s)")
    low, high = FRAME_RATE_BOUNDS
    test.assertGreaterEqual(rate, low, f"{game.name}: the game runs slow")
    test.assertLessEqual(rate, high, f"{game.name}: the game runs fast")
