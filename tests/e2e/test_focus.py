"""The hold while the window is inactive, from the start: a window manager
that leaves another window active when the game's window appears, and no
window manager at all, where the game runs on; and the focus lost in the
middle of a game."""

import os
import re
import subprocess
import time

from harness import Game, XTestCase, end_process_group, main_thread_use, tool, wait_for
from pictures import Scene, differing_pixels
from scenes import BOTTOM_SCENE, steps_on_play_screen

HOLDS_AT_START = r"^window shown inactive: the game holds$"
GOES_ON = r"^window active: the game goes on$"

# A game held in its message pump sleeps between looks at its events, a
# hundred a second (and one for each event), and wants a processor only a
# small part of the time, where one that spun would want one all the time,
# however slow or busy the machine, and wake ten thousand times a second.
# (Processor time is no measure: the tune's thread plays on meanwhile, and a
# slow machine's figures are larger. Nor is telling it from a running game
# by its wake-ups: that sleeps once or twice a frame.)
HELD_WAKE_UPS = 250
HELD_BUSY_SHARE = 0.5


def start_other_window(test):
    """A small window of another program, made the active one; gives its id."""
    process = subprocess.Popen(["xmessage", "-title", "another program", "-geometry", "300x80+0+0",
                                "another program"], env=test.x.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    test.addCleanup(end_process_group, process)
    window = wait_for(lambda: tool(["xdotool", "search", "--name", "^another program$"],
                                   test.x.env, check=False).split(), 10, "the other window")[0]

    def active():
        tool(["xdotool", "windowactivate", "--sync", window], test.x.env, check=False, timeout=5)
        return tool(["xdotool", "getwindowfocus"], test.x.env, check=False).strip() == window
    wait_for(active, 15, "the other window active")
    return window


class FocusGivenElsewhere(XTestCase):
    """openbox set up, as some window managers and settings do, not to give
    a new "DxLib" window the focus."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open("/etc/xdg/openbox/rc.xml") as f:
            config = f.read()
        config = config.replace("</applications>",
                                '<application title="DxLib"><focus>no</focus></application>\n</applications>', 1)
        path = os.path.join(cls.scratch, "rc-no-focus.xml")
        with open(path, "w") as f:
            f.write(config)
        end_process_group(cls.x.openbox)
        cls.x.start_window_manager(path)

    def test_a_game_shown_behind_the_active_window_holds_until_it_is_made_active(self):
        other = start_other_window(self)
        game = Game(self, "behind")
        game.wait_window()
        self.assertEqual(game.x("xdotool", "getwindowfocus").strip(), other, "the other window stays active")
        game.wait_log(HOLDS_AT_START, 5)
        # The title shows, standing, not a black window.
        title = game.wait_scene(self.art(), Scene("title", score=0), 5)
        busy, wake_ups = main_thread_use(game.process.pid, 1.5)
        print(f"\nheld: the main thread wanted a processor {busy:.1%} of the time, woke {wake_ups:.0f} times a second")
        self.assertLess(busy, HELD_BUSY_SHARE, "a held game sleeps")
        self.assertLess(wake_ups, HELD_WAKE_UPS, "a held game sleeps between looks at its events")
        self.assertEqual(game.count_log(GOES_ON), 0)

        game.activate()
        game.wait_log(GOES_ON, 5)
        # Active, it runs: Return starts a game, and the line moves.
        game.start_a_game()
        game.wait_frame(lambda frame: differing_pixels(frame, title) > 0, 5, "the game under way")
        self.close_and_expect_exit(game)


class FocusLostInPlay(XTestCase):
    """Another window made active in the middle of a game, as a click on it
    does: the game holds where it is, and goes on once it is active again."""

    def test_a_game_that_loses_the_focus_holds_on_the_play_screen_until_it_is_active_again(self):
        art = self.art()
        game = Game(self, "in-play")
        game.wait_window()
        game.start_a_game("Down")
        game.wait_frame(lambda f: (steps_on_play_screen(f, art) or 0) > 20, 10, "the line under way")
        start_other_window(self)
        # Held: the same play screen in two screenshots in a row (the game
        # steps sixty times a second), the line short of the moon's bottom.
        last = []

        def stands(frame):
            same = bool(last) and frame.rgb.shape == last[0].rgb.shape and differing_pixels(frame, last[0]) == 0
            last[:] = [frame]
            return same and steps_on_play_screen(frame, art) is not None
        held = game.wait_frame(stands, 5, "the play screen held")
        time.sleep(1)
        self.assertEqual(differing_pixels(game.screenshot(), held), 0, "the held game went on")
        game.activate()
        game.wait_scene(art, BOTTOM_SCENE, 20)
        self.close_and_expect_exit(game)


class NoWindowManager(XTestCase):
    """The X server alone: nothing hands out the focus but SDL itself."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        end_process_group(cls.x.openbox)
        cls.x.openbox = None

    def test_without_a_window_manager_the_game_runs_and_answers_keys(self):
        game = Game(self, "unmanaged")
        game.wait_window()
        game.start_a_game()
        self.assertFalse(re.search(HOLDS_AT_START, game.log(), re.M), game.log())
        # No close box without a window manager: ended as at log-out.
        game.process.terminate()
        self.assertEqual(game.wait_exit(), 0, game.stderr_text())
