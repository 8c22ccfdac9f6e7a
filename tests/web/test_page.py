"""The page around the game in the browser (engines.py), used as a player
uses it: real clicks, touches and keys, throttled and missing networks,
windows and phones of several sizes."""

import os
import re
import time
import unittest

import numpy as np

from browser import SITE, BrowserGame, BrowserTestCase
from scenes import matches_play
from pictures import Frame, Scene, ScreenTeller, differing_pixels, line_rows, read_score, straight_line
from waiting import wait_for

BOTTOM_SCENE = Scene("gameover", score=440, hp=0, cells=straight_line(440))
AUDIBLE = 0.005  # loudness (RMS of a block) above which the tune is heard

# The canvas's box; null while the page has no canvas yet.
CANVAS_BOX = ("(c => c ? (r => [r.x, r.y, r.width, r.height])(c.getBoundingClientRect()) : null)"
              "(document.getElementById('canvas'))")


class PageGame(BrowserGame):
    """A page of the game whose tab is set up (window, network) by
    setup(tab) before it loads."""

    def __init__(self, test, name, site=None, beside=None, setup=None, hold_back=None, before_load="", query=""):
        test.browser.tab_setup = setup
        try:
            super().__init__(test, name, site=site, beside=beside, hold_back=hold_back, before_load=before_load,
                             query=query)
        finally:
            test.browser.tab_setup = None

    def text_of(self, id):
        """The text of an element of the page ('' while the page has none)."""
        return self.tab.evaluate(f"(e => e ? e.textContent : '')(document.getElementById('{id}'))")

    def status(self):
        return self.text_of("status")

    def lines(self):
        """The status line and the note under it."""
        return self.text_of("status") + " | " + self.text_of("note")

    def canvas_box(self):
        return self.tab.evaluate(CANVAS_BOX)

    def canvas_centre(self):
        x, y, width, height = self.canvas_box()
        return x + width / 2, y + height / 2

    def active(self):
        return self.tab.evaluate("document.activeElement === document.getElementById('canvas')")

    def reload_to_the_title(self, art):
        """Reloads the tab and waits for the new page's title."""
        loads = self.count_log(r"(?m)^image data/Item\.png: ")
        self.tab.reload()
        self.wait_log(r"(?s)" + r"image data/Item\.png: .*" * (loads + 1), 20, "the reloaded page's start-up")
        self.canvas = None
        return self.wait_scene(art, Scene("title", score=0), 20)

    def game_frame(self):
        """The game's frame as the page shows it, whatever its scale; None
        while the page has no canvas yet."""
        box = self.canvas_box()
        return box and Frame.from_bytes(self.tab.screenshot(tuple(int(v) for v in box)))

    def shows_title(self, art):
        """The page shows the game's title (and has a canvas to show it in)."""
        frame = self.game_frame()
        return frame is not None and ScreenTeller(art).is_title(frame)


def throttled(bytes_a_second):
    return lambda tab: tab.emulate_network(bytes_a_second, latency_ms=20)


def phone(width, height):
    return lambda tab: tab.emulate_device(width, height, scale=3, mobile=True, touch=True)


class Focus(BrowserTestCase):

    def test_tab_leaves_the_game_which_holds_and_a_click_on_it_goes_on(self):
        art = self.art()
        page = PageGame(self, "focus")
        page.wait_title(art)
        page.start_a_game("Down")
        page.release_keys()
        page.wait_frame(lambda f: line_rows(f, art) > 5, 5, "the line under way")
        outline = page.tab.evaluate("getComputedStyle(document.getElementById('canvas')).outlineStyle")
        self.assertNotEqual(outline, "none", "no focus ring on the game while it has the keys")

        page.tab.key("Tab", True)
        page.tab.key("Tab", False)
        wait_for(lambda: not page.active(), 2, "the focus leaving the canvas for Tab")
        self.assertTrue(page.tab.evaluate("document.activeElement.matches('button, a')"),
                        "Tab did not reach the page's next control")
        page.wait_log(r"^window inactive: the game holds$", 5)
        # The hold's picture is the last frame drawn before it, shown a moment
        # after the log's line (WebKit's later still): the line is read once
        # three pictures in a row show it where it stands.
        readings = []

        def line_stands():
            readings.append(line_rows(page.screenshot(), art))
            return len(readings) >= 3 and len(set(readings[-3:])) == 1

        wait_for(line_stands, 5, "the line standing still in the hold", interval=0.1)
        held = readings[-1]
        time.sleep(1.0)
        self.assertEqual(line_rows(page.screenshot(), art), held, "the line moved while the game held")
        self.assertEqual(page.status(), "The game stands still: click it to go on.")

        page.tab.click(*page.canvas_centre())
        page.wait_log(r"^window active: the game goes on$", 5)
        self.assertTrue(page.active())
        self.assertEqual(page.status(), "")
        page.wait_frame(lambda f: line_rows(f, art) > held + 10, 5, "the line going on after the click")

    def test_a_page_opened_without_the_focus_shows_the_title_standing_until_it_is_clicked(self):
        art = self.art()
        in_front = []
        cases = [
            # The canvas loses the focus as soon as the page has given it.
            ("canvas without the focus", {"before_load": "document.addEventListener('DOMContentLoaded', "
                                                         "() => document.activeElement.blur());"}),
            # Another window of the browser comes in front before the page
            # loads, as the address bar keeps the focus after a navigation.
            ("page without the focus", {"setup": lambda tab: in_front.append(self.browser.open_window())}),
        ]
        for how, options in cases:
            with self.subTest(how=how):
                page = PageGame(self, how.replace(" ", "-"), **options)
                if in_front and in_front[-1] is None:
                    self.skipTest(f"{self.browser.engine} keeps every window focused")
                page.wait_started()
                title = page.wait_scene(art, Scene("title", score=0), 10)
                self.assertRegex(page.log(), r"(?m)^window shown inactive: the game holds$")
                self.assertEqual(page.status(), "The game stands still: click it to go on.")
                time.sleep(0.5)
                self.assertEqual(differing_pixels(page.screenshot(), title), 0, "the title changed while held")
                self.assertEqual(page.count_log(r"^window active: the game goes on$"), 0)

                # The click that gives the game the keys (with the page's
                # window raised, as a click on it raises it).
                page.tab.bring_to_front()
                page.tab.click(*page.canvas_centre())
                page.wait_log(r"^window active: the game goes on$", 5)
                self.assertEqual(page.status(), "")
                page.start_a_game("Down")
                page.wait_frame(lambda f: line_rows(f, art) > 10, 5, "the line under way after the click")
                page.release_keys()
                if in_front:
                    in_front.pop().close()


class Loading(BrowserTestCase):

    def test_a_throttled_load_shows_how_far_it_has_come_and_the_tune_plays_once_the_soundfont_is_there(self):
        art = self.art()
        started = time.monotonic()
        page = PageGame(self, "throttled", setup=throttled(1_000_000))
        seen = []

        def title_shown():
            text = page.lines()
            if not seen or seen[-1] != text:
                seen.append(text)
            return "soundfont TimGM6mb.sf2: loaded" in page.log() and page.shows_title(art)

        wait_for(title_shown, 60, "the title with the soundfont loaded", interval=0.2)
        print(f"\nat 1 MB/s: the title with its soundfont {time.monotonic() - started:.1f} s after the load began")
        sound = [int(m[1]) for m in (re.search(r"sound: loading … (\d+)%", text) for text in seen) if m]
        self.assertTrue(any(0 < part < 100 for part in sound), f"no sound part way: {seen}")
        self.assertNotIn("sound", page.lines(), "the page still speaks of the sound once it is there")

        page.start_a_game("Down")
        since = page.now()
        wait_for(lambda: any(rms > AUDIBLE for _, rms, _ in page.heard(since)), 3, "the tune")

    def test_the_status_line_says_the_sound_is_loading_while_the_title_shows(self):
        art = self.art()
        page = PageGame(self, "early-title", hold_back=".sf2")
        wait_for(lambda: page.shows_title(art), 60, "the title", interval=0.2)
        self.assertNotRegex(page.log(), r"(?m)^soundfont ")
        self.assertIn("sound: loading", page.lines())
        page.release_held()
        page.wait_log(r"^soundfont TimGM6mb\.sf2: loaded into the page's synth$", 30)

    def test_a_page_without_its_game_says_so_in_plain_words(self):
        for missing in ("moonline.wasm", "moonline.js"):
            with self.subTest(missing=missing):
                site = self.site_copy("no-" + missing)
                os.unlink(os.path.join(site, missing))
                page = PageGame(self, "no-" + missing, site=site)
                said = wait_for(lambda: "could not be loaded" in page.status() and page.status(), 10,
                                "the page saying that the game could not be loaded")
                self.assertIn(missing, said)
                self.assertIn("reload the page", said)


class Screens(BrowserTestCase):

    def test_the_whole_frame_shows_in_any_window_at_the_largest_sharp_scale_that_fits(self):
        art = self.art()
        page = PageGame(self, "sizes")
        reference = page.wait_title(art)
        cases = [
            # name, CSS width and height, device pixel ratio, a phone
            ("400x300", 400, 300, 1, False),
            ("1280x720", 1280, 720, 1, False),
            ("1920x1080", 1920, 1080, 1, False),
            ("phone portrait", 390, 844, 3, True),
            ("phone landscape", 844, 390, 3, True),
        ]
        for name, width, height, ratio, mobile in cases:
            with self.subTest(window=name):
                page.tab.emulate_device(width, height, ratio, mobile=mobile, touch=mobile)
                wait_for(lambda: page.tab.evaluate("window.innerWidth") == width, 5,
                         "the page laid out at the window's width")
                time.sleep(0.3)  # the canvas takes its new size on the resize
                x, y, shown, shown_height = page.canvas_box()
                self.assertGreaterEqual(x, 0)
                self.assertGreaterEqual(y, 0)
                self.assertLessEqual(x + shown, width)
                self.assertLessEqual(y + shown_height, height)
                self.assertAlmostEqual(shown_height, shown * 3 / 4, delta=1)
                scale = shown * ratio / 640  # screen pixels a game pixel
                fits = min(width / 640, height / 480)
                if shown >= 640:
                    self.assertEqual(scale, int(scale), f"{shown} CSS pixels wide")
                    # The next whole scale up would not fit the window.
                    self.assertGreater((scale + 1) / ratio, fits)
                else:
                    self.assertGreater(shown / 640, 0.75 * fits, "the frame is much smaller than the window")
                keys_shown = page.tab.evaluate("getComputedStyle(document.querySelector('.keys')).display")
                self.assertEqual(keys_shown == "none", mobile, "the key instructions on a phone, or none off it")
                if ratio == 1 and scale >= 1:
                    frame = page.game_frame()
                    k = int(scale)
                    blocks = frame.rgb.reshape(480, k, 640, k, 3)
                    self.assertTrue((blocks == blocks[:, :1, :, :1, :]).all(), "game pixels are not sharp squares")
                    differing = int(np.count_nonzero((blocks[:, 0, :, 0, :] != reference.rgb).any(axis=2)))
                    self.assertEqual(differing, 0, f"{differing} game pixels differ from the 1x title")

    def test_the_buttons_show_without_scrolling_and_beside_the_game(self):
        art = self.art()
        page = PageGame(self, "buttons")
        page.wait_title(art)
        for name, width, height, ratio, mobile in (("800x640", 800, 640, 1, False),
                                                   ("phone portrait", 390, 844, 3, True),
                                                   ("phone landscape", 844, 390, 3, True)):
            with self.subTest(window=name):
                page.tab.emulate_device(width, height, ratio, mobile=mobile, touch=mobile)
                wait_for(lambda: page.tab.evaluate("window.innerWidth") == width, 5,
                         "the page laid out at the window's width")
                time.sleep(0.3)  # the canvas takes its new size on the resize
                self.assertEqual(page.tab.evaluate("window.scrollY"), 0)
                cx, cy, cw, ch = page.canvas_box()
                boxes = {button: page.tab.evaluate(f"(r => [r.x, r.y, r.width, r.height])"
                                                   f"(document.getElementById('{button}').getBoundingClientRect())")
                         for button in ("save-replay", "watch-replay", "sound", "fullscreen")}
                print(f"\n{name}: the game at {cx:.0f},{cy:.0f} {cw:.0f}x{ch:.0f}; " +
                      ", ".join(f"{button} at {x:.0f},{y:.0f} {w:.0f}x{h:.0f}"
                                for button, (x, y, w, h) in boxes.items()))
                for button, (x, y, w, h) in boxes.items():
                    self.assertTrue(w > 0 and h > 0, f"{button} not shown")
                    self.assertTrue(0 <= x and x + w <= width and 0 <= y and y + h <= height,
                                    f"{button} at {x:.0f},{y:.0f} {w:.0f}x{h:.0f}: out of the {width}x{height} window")
                    self.assertTrue(x + w <= cx or cx + cw <= x or y + h <= cy or cy + ch <= y,
                                    f"{button} at {x:.0f},{y:.0f} {w:.0f}x{h:.0f} covers the game at "
                                    f"{cx:.0f},{cy:.0f} {cw:.0f}x{ch:.0f}")

    def test_the_full_screen_button_shows_the_game_on_the_whole_screen(self):
        art = self.art()
        page = PageGame(self, "full")
        page.wait_title(art)
        x, y, width, height = page.tab.evaluate(
            "(() => { const r = document.getElementById('fullscreen').getBoundingClientRect();"
            " return [r.x, r.y, r.width, r.height]; })()")
        page.tab.click(x + width / 2, y + height / 2)
        wait_for(lambda: page.tab.evaluate("(document.fullscreenElement || {}).id === 'stage'"), 5, "full screen")
        wait_for(page.active, 2, "the keys back with the game")
        screen = page.tab.evaluate("[window.innerWidth, window.innerHeight]")
        _, _, shown, _ = page.canvas_box()
        self.assertEqual(shown % 640, 0)
        self.assertGreater(shown + 640, min(screen[0], screen[1] * 4 / 3) - 8)


class Touch(BrowserTestCase):

    def test_a_tap_starts_a_game_with_its_tune_and_swipes_steer_it(self):
        art = self.art()
        teller = ScreenTeller(art)
        page = PageGame(self, "touch", setup=lambda tab: tab.emulate_device(800, 640, 1, touch=True))
        page.wait_title(art)
        x, y = page.canvas_centre()

        # A tap is Return, and the touch lets the tune be heard.
        page.tab.tap(x, y)
        page.wait_log(r"^music data/kusomusic\.mid: started$", 5)
        since = page.now()
        if self.browser.heard:
            wait_for(lambda: any(rms > AUDIBLE for _, rms, _ in page.heard(since)), 3, "the tune after a tap")

        # Down, as the line goes from the start: the same end as the keyboard's
        # Down game.
        page.tab.swipe((x, y), (x, y + 120))
        page.wait_scene(art, BOTTOM_SCENE, 12)

        # Each swipe away from down ends the game soon: up into the line's own
        # trail, left or right off the moon.
        for way, (dx, dy) in (("Up", (0, -120)), ("Left", (-120, 0)), ("Right", (120, 0))):
            with self.subTest(swipe=way):
                page.tab.tap(x, y)  # from the game-over screen to the title
                page.wait_frame(teller.is_title, 5, "the title")
                page.tab.tap(x, y)
                page.wait_frame(lambda f: matches_play(f, art) and line_rows(f, art) > 20, 5, "a line under way")
                page.tab.swipe((x, y), (x + dx, y + dy))
                over = page.wait_frame(teller.is_game_over, 5, f"the game over after a swipe {way}")
                self.assertLess(int(read_score(over, art, "gameover")), 400)


class Offline(BrowserTestCase):

    def wait_kept(self, page, named="moonline-"):
        """Waits until the service worker keeps the whole site, in one copy
        whose name starts with `named`; the copy's name."""
        files = page.tab.evaluate("fetch('sw.js').then(r => r.text()).then(t => JSON.parse("
                                  "t.match(/const files = (\\[.*\\]);/)[1]).length)")
        kept = ("caches.keys().then(names => names.filter(n => n.startsWith('moonline-')))"
                ".then(names => names.length === 1 && names[0].startsWith('" + named + "') ? names : [])"
                ".then(names => names.length !== 1 ? null : caches.open(names[0]).then(c => c.keys())"
                ".then(keys => keys.length > " + str(files) + " && navigator.serviceWorker.controller ? names[0]"
                " : null))")
        return wait_for(lambda: page.tab.evaluate(kept), 20, "the site kept by its service worker", interval=0.25)

    def test_after_one_visit_a_reload_costs_next_to_nothing_and_the_game_plays_without_the_network(self):
        art = self.art()
        page = PageGame(self, "offline")
        page.wait_title(art)
        self.wait_kept(page)

        # Every visit asks for the worker's own script again, to check for a
        # new build (WebKit now and then twice); everything else comes from
        # what the worker keeps, but the page itself, checked for a change.
        before, before_site = page.served_bytes(), page.served_bytes(worker_script=False)
        page.reload_to_the_title(art)
        received = page.served_bytes() - before
        site = page.served_bytes(worker_script=False) - before_site
        print(f"\na reload after the first visit: {received} bytes over the network, {site} of them "
              "not the worker's script")
        self.assertLess(site, 20_000)
        self.assertLess(received - site, 3 * os.path.getsize(os.path.join(SITE, "sw.js")) + 3_000)

        page.server.shutdown()
        page.server.server_close()
        page.reload_to_the_title(art)
        page.start_a_game("Down")
        page.release_keys()
        page.wait_frame(lambda f: line_rows(f, art) > 20, 5, "the line under way offline")

    def test_a_new_build_is_taken_on_the_next_visit_and_kept_for_the_one_after(self):
        art = self.art()
        site = self.site_copy("rebuilt")
        page = PageGame(self, "rebuilt", site=site)
        page.wait_title(art)
        old = self.wait_kept(page)[len("moonline-"):]

        # A new build: the page and the worker with another id.
        new = "feedfacefeedface"
        for name in ("index.html", "sw.js"):
            path = os.path.join(site, name)
            with open(os.path.realpath(path)) as f:
                text = f.read().replace(old, new)
            os.unlink(path)
            with open(path, "w") as f:
                f.write(text)
        script = "document.querySelector('script[src*=\"moonline-page.js\"]').src"
        page.reload_to_the_title(art)
        self.assertIn("v=" + new, page.tab.evaluate(script))
        # Headless Chromium starts a worker's update only while the game
        # holds (the canvas without the focus), as when the player looks away.
        page.tab.evaluate("document.getElementById('canvas').blur()")
        self.wait_kept(page, "moonline-" + new)

        page.server.shutdown()
        page.server.server_close()
        page.reload_to_the_title(art)
        self.assertIn("v=" + new, page.tab.evaluate(script))


class Console(BrowserTestCase):

    def test_a_clean_load_is_quiet_and_a_second_tab_ends_without_an_error(self):
        art = self.art()
        first = PageGame(self, "clean")
        first.wait_title(art)
        time.sleep(1.0)
        self.assertEqual(first.tab.errors, [])
        self.assertEqual(first.tab.failed_requests(), [])
        self.assertNotRegex(first.log(), r"is a stub")
        self.assertEqual(first.lines(), " | ")

        second = PageGame(self, "second", beside=first)
        wait_for(lambda: "already runs in another tab" in second.status(), 20, "the second tab's message")
        time.sleep(0.5)
        self.assertEqual(second.tab.errors, [])

    def test_the_page_tells_the_player_of_a_broken_picture_and_the_sound_off(self):
        art = self.art(missing=("Moon.png",))
        site = self.site_copy("broken")
        self.damage(site, "Moon.png", "truncated")
        os.unlink(os.path.join(site, "TimGM6mb.sf2"))
        page = PageGame(self, "broken", site=site)
        page.wait_title(art)
        said = wait_for(lambda: "Moon.png" in page.lines() and page.lines(), 5, "the page's word on the picture")
        self.assertRegex(said, r"The picture data/Moon\.png could not be read \([^)]+\): the game plays without it")
        self.assertRegex(said, r"Sound off: the soundfont could not be loaded \(TimGM6mb\.sf2: 404 ")
        self.assertNotIn("sound: loading", said)


if __name__ == "__main__":
    unittest.main()
