"""The game on a Linux desktop: one copy a user a display whatever the
environment says, a second start that brings the running copy forward, and
the window at the desktop's own scale."""

import os
import re
import subprocess

from harness import Game, XTestCase, end_process_group, wait_for
from pictures import Scene


def window_size(game):
    info = game.window_info()
    return int(re.search(r"Width: (\d+)", info).group(1)), int(re.search(r"Height: (\d+)", info).group(1))


class OneCopy(XTestCase):

    def test_copies_told_of_other_runtime_and_temporary_folders_are_still_one_copy(self):
        # One started from a desktop session, one from a shell that has no
        # XDG_RUNTIME_DIR and another TMPDIR: the same user, the same display.
        first = Game(self, "first")
        first.wait_window()
        logged = first.log()
        elsewhere = os.path.join(first.workdir, "elsewhere")
        os.mkdir(elsewhere)
        second = Game(self, "second", beside=first, unset=("XDG_RUNTIME_DIR",), env={"TMPDIR": elsewhere})
        self.assertEqual(second.wait_exit(10), 255)
        self.assertRegex(second.stderr_text(), r"(?m)^moonline: cannot start: another copy")
        self.assertIsNone(second.find_window())
        # The first copy's Log.txt is left as it was, not a line added.
        self.assertEqual(first.log(), logged)
        self.assertTrue(first.running())
        self.close_and_expect_exit(first)
        self.assertEqual(first.log_lines()[-1], "shutdown")


class BringingForward(XTestCase):

    def other_window(self, name):
        """A window of another program, given the focus."""
        other = subprocess.Popen(["xmessage", "-name", name, "-geometry", "900x700+0+0", f"{name} in front"],
                                 env=self.x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self.addCleanup(end_process_group, other)
        found = wait_for(lambda: tool_out(self, "xdotool", "search", "--onlyvisible", "--classname",
                                          f"^{name}$").split(), 10, f"the {name} window")
        window = found[0]
        wait_for(lambda: (tool_out(self, "xdotool", "windowactivate", "--sync", window),
                          tool_out(self, "xdotool", "getactivewindow").strip() == window)[1], 10,
                 f"the {name} window active")
        return window

    def test_a_second_start_brings_the_running_copy_forward_and_ends_as_before(self):
        art = self.art()
        first = Game(self, "first")
        first.wait_window()
        first.wait_scene(art, Scene("title"))
        for how in ("behind another window", "minimised"):
            with self.subTest(how):
                in_front = self.other_window("front" if how == "behind another window" else "other")
                if how == "minimised":
                    first.minimise()
                    wait_for(lambda: "IsViewable" not in first.window_info(), 10, "the game minimised")
                self.assertNotEqual(tool_out(self, "xdotool", "getactivewindow").strip(), str(first.window))
                second = Game(self, f"second-{how.split()[0]}", beside=first)
                self.assertEqual(second.wait_exit(10), 255)
                self.assertRegex(second.stderr_text(), r"another copy.*\nmoonline: play in the copy already running")
                wait_for(lambda: tool_out(self, "xdotool", "getactivewindow").strip() == str(first.window), 10,
                         f"the running copy's window active, not {in_front}")
                self.assertIn("IsViewable", first.window_info())
                # Active, and answering the keyboard.
                first.wait_scene(art, Scene("title"))
        first.start_a_game("Down")
        self.close_and_expect_exit(first)


def tool_out(test, *args):
    done = subprocess.run(list(args), env=test.x.env, capture_output=True, text=True, timeout=10)
    return done.stdout


class DesktopScale(XTestCase):

    # Room for 1280x960 and more, as on a dense laptop screen.
    screen = (1920, 1200)

    CASES = [
        # (what, Xft.dpi in the X resources, environment, options, the window's size)
        ("neither", None, {}, [], (640, 480)),
        ("Xft.dpi 192", "192", {}, [], (1280, 960)),
        ("GDK_SCALE=2", None, {"GDK_SCALE": "2"}, [], (1280, 960)),
        ("GDK_SCALE=1 before Xft.dpi 192", "192", {"GDK_SCALE": "1"}, [], (640, 480)),
        ("--scale before Xft.dpi 192", "192", {}, ["--scale", "1"], (640, 480)),
        ("Xft.dpi 384, more than fits", "384", {}, [], (1280, 960)),
    ]

    def test_without_options_the_window_takes_the_desktops_scale(self):
        for what, dpi, env, args, size in self.CASES:
            with self.subTest(what):
                try:
                    if dpi is None:
                        subprocess.run(["xrdb", "-remove"], env=self.x.env, check=True, timeout=10)
                    else:
                        subprocess.run(["xrdb", "-remove"], env=self.x.env, check=True, timeout=10)
                        subprocess.run(["xrdb", "-merge"], env=self.x.env, input=f"Xft.dpi: {dpi}\n", text=True,
                                       check=True, timeout=10)
                    game = Game(self, re.sub(r"\W+", "-", what), env=env, args=args)
                    game.wait_window()
                    self.assertEqual(window_size(game), size)
                    self.close_and_expect_exit(game)
                finally:
                    self.finish_games()


if __name__ == "__main__":
    import unittest
    unittest.main()
