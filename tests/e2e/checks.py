"""Checks that the Linux game and the Windows one under Wine both have to
pass, written once: the same scene read off either window."""

import time

import pictures
from pictures import line_rows, play_scene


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
