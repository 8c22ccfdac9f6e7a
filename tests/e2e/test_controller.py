"""Game controllers in a real X server: the platform tests' controller cases
(SDL's virtual joystick read as the arrow keys and Return, plugged in and
out while running) with a real window under a window manager."""

import os
import subprocess

from harness import MOONLINE, XTestCase

PLATFORM_TESTS = os.path.join(os.path.dirname(MOONLINE), "tests", "platform", "platform_tests")


class Controller(XTestCase):

    def test_controller_cases_pass_with_a_real_window(self):
        if not os.path.exists(PLATFORM_TESTS):
            self.skipTest(f"the platform tests are not built ({PLATFORM_TESTS})")
        env = dict(self.x.env, SDL_VIDEODRIVER="x11")
        done = subprocess.run([PLATFORM_TESTS, "--gtest_filter=Controller.*"], env=env, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("[  PASSED  ] 2 tests", done.stdout)
