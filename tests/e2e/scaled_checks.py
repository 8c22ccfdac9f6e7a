"""The scaled window and full screen, checked alike on the Linux game and
the Windows one under Wine: each game pixel a sharp square of one colour,
the frame where it belongs, and a whole game played through it."""

import os
import re
import time

import numpy as np

import pictures
from scenes import matches_play
from frame_times import describe_intervals, frame_times
from pictures import SCREEN_HEIGHT, SCREEN_WIDTH, Scene, read_hp, read_score, straight_line

# Down held from the start leaves the moon through its bottom on step 440.
BOTTOM_STEP = 440
BOTTOM_SCENE = Scene("gameover", score=BOTTOM_STEP, hp=0, cells=straight_line(BOTTOM_STEP))

# Options the game refuses, each with what it says on stderr.
BAD_OPTIONS = [
    (["--scale", "0"], r"--scale takes a whole number"),
    (["--scale", "-1"], r"--scale takes a whole number"),
    (["--scale", "abc"], r"--scale takes a whole number"),
    (["--scale"], r"--scale needs a whole number"),
    (["--scale", "2", "--fullscreen"], r"do not go together"),
    (["--window"], r"unknown option: --window"),
]
USAGE = r"Usage: moonline \[--scale N \| --fullscreen\]"


def client_size(game):
    info = game.window_info()
    return int(re.search(r"Width: (\d+)", info).group(1)), int(re.search(r"Height: (\d+)", info).group(1))


def print_title_intervals(game, what, seconds=3.0):
    """Prints the frame intervals on the title screen, for comparison."""
    times = frame_times(game.test.x.display, game.window, seconds)
    if times is not None:
        print(f"\ntitle screen {what}: {describe_intervals(times)}")


def check_sharp(test, game, what):
    """Every block of the last screenshot's frame is one colour."""
    blurred = game.last_window.blurred_blocks(*game.frame_place)
    test.assertEqual(blurred, 0, f"{what}: {blurred} game pixels are not one colour throughout their square")


def check_whole_game(test, game, art, what):
    """Title, a game run straight down to the bottom of the moon, and back
    to the title, every picture sharp; prints the frame rate in play."""
    title = game.wait_scene(art, Scene("title", score=0), 20)
    check_sharp(test, game, f"{what}: the title")
    game.start_a_game("Down")

    first = game.wait_frame(lambda f: matches_play(f, art), 10, "the play screen")
    first_at = game.last_shot_at
    first_hp = int(read_hp(first, art, "play"))
    # The line reaches the bottom on step 440, after 7.3 s.
    times = frame_times(game.test.x.display, game.window, 4.0)
    if times is None:
        time.sleep(4.0)
    later = game.wait_frame(lambda f: matches_play(f, art), 10, "the play screen later")
    later_at = game.last_shot_at
    check_sharp(test, game, f"{what}: play")
    steps = first_hp - int(read_hp(later, art, "play"))
    rate = steps / (later_at - first_at)
    print(f"\nframe rate {what}: {rate:.1f} frames a second ({steps} HP in {later_at - first_at:.2f} s); "
          f"{describe_intervals(times)}")
    # Never faster than the game's sixty; how near sixty it keeps on this
    # machine is for the measure, not the test.
    test.assertGreater(steps, 0)
    test.assertLess(rate, 62)

    # The rest of the way to the bottom is judged by the game's own clock,
    # its steps: a machine that keeps the game below sixty frames a second
    # (a large window under Wine on two cores) takes longer, and the wait
    # with it.
    steps_left = max(0, BOTTOM_STEP - (10000 - int(read_hp(later, art, "play"))))
    teller = pictures.ScreenTeller(art)
    game.wait_frame(teller.is_game_over, 20 + steps_left / max(rate, 5.0), "the game-over screen")
    over = game.wait_scene(art, BOTTOM_SCENE, 5)
    check_sharp(test, game, f"{what}: the game-over screen")
    game.last_window.save_png(os.path.join(test.artifacts, f"{game.name}-gameover-window.png"))
    test.assertEqual(read_score(over, art, "gameover"), "00440")
    game.keyup("Down")
    game.hold_until("Return", lambda: teller.is_title(game.screenshot()), 10, "the title after game over")
    game.wait_scene(art, Scene("title", score=440), 5)
    return title, over


def check_scaled_window(test, game, art, scale, reference=None):
    """The window is scale times 640x480 and a whole game plays in it; its
    title, a pixel from each block, is `reference` (a 1x title) exactly."""
    game.wait_window(60)
    test.assertEqual(client_size(game), (SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale))
    game.frame_place = (0, 0, scale)
    title, _ = check_whole_game(test, game, art, f"at --scale {scale}")
    if reference is not None:
        differing = int(np.count_nonzero((title.rgb != reference.rgb).any(axis=2)))
        test.assertEqual(differing, 0, f"{differing} game pixels of the title at {scale}x differ from 1x")


def check_full_screen(test, game, art, screen, scale):
    """The window covers the screen, the frame centred on black at `scale`,
    and a whole game plays in it."""
    game.wait_window(60)
    width, height = screen
    test.assertEqual(client_size(game), screen)
    x, y = (width - SCREEN_WIDTH * scale) // 2, (height - SCREEN_HEIGHT * scale) // 2
    game.frame_place = (x, y, scale)
    check_whole_game(test, game, art, f"full screen on {width}x{height}")
    around = game.last_window.rgb.copy()
    around[y:y + SCREEN_HEIGHT * scale, x:x + SCREEN_WIDTH * scale] = 0
    test.assertFalse(around.any(), "the screen around the frame is not black")
