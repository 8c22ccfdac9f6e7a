"""The window scaled up on a large screen, full screen on two screen sizes,
and the options the game refuses."""

import os

from harness import Game, XTestCase
from pictures import Scene
from scaled_checks import BAD_OPTIONS, USAGE, check_full_screen, check_scaled_window, print_title_intervals


class Scaled(XTestCase):
    screen = (2000, 1500)

    def test_scale_2_and_3_show_each_game_pixel_as_a_sharp_square_through_a_whole_game(self):
        art = self.art()
        one = Game(self, "1x")
        one.wait_window()
        reference = one.wait_scene(art, Scene("title", score=0))
        print_title_intervals(one, "at 1x")
        self.close_and_expect_exit(one)
        for scale in (2, 3):
            with self.subTest(scale=scale):
                game = Game(self, f"{scale}x", args=["--scale", str(scale)])
                check_scaled_window(self, game, art, scale, reference)
                self.assertRegex(game.log(), rf'(?m)^window: "DxLib", {640 * scale}x{480 * scale} '
                                             rf"\(each pixel {scale}x{scale}\)$")
                self.close_and_expect_exit(game)

    def test_a_bad_option_or_a_scale_too_big_for_the_screen_is_refused_with_the_usage(self):
        for args, says in BAD_OPTIONS + [(["--scale", "4"], r"--scale 4 does not fit the screen \(2000x1500\): "
                                                              r"at most 3")]:
            with self.subTest(args=args):
                game = Game(self, "refused", args=args)
                self.assertEqual(game.wait_exit(10), 2)
                self.assertRegex(game.stderr_text(), says)
                self.assertRegex(game.stderr_text(), USAGE)
                self.assertIsNone(game.find_window())
                # Refused before the start, nothing is written; too big for
                # the screen, the log says why.
                log = os.path.join(game.workdir, "Log.txt")
                self.assertEqual(os.path.exists(log), args == ["--scale", "4"])
                game.finish()


class FullScreenOnXga(XTestCase):
    screen = (1024, 768)

    def test_the_frame_is_centred_at_1x_on_black(self):
        game = Game(self, "full", args=["--fullscreen"])
        check_full_screen(self, game, self.art(), self.screen, 1)
        self.assertRegex(game.log(), r'(?m)^start: full screen$\n(?s:.*)^window: "DxLib", full screen 1024x768 '
                                     r"\(each pixel 1x1\)$")
        self.close_and_expect_exit(game)


class FullScreenOnFullHd(XTestCase):
    screen = (1920, 1080)

    def test_the_frame_is_centred_at_2x_on_black(self):
        game = Game(self, "full", args=["--fullscreen"])
        check_full_screen(self, game, self.art(), self.screen, 2)
        self.close_and_expect_exit(game)
