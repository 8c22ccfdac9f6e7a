"""The page as a player meets it on a first visit and after: its name and
app icons, the loading bar over a slow network, the sound switch, a page
opened as a file, and a second tab's controls."""

import io
import json
import os
import re
import shlex
import subprocess
import time
import unittest
import urllib.request

from PIL import Image

from browser import SITE, BrowserTestCase
from pictures import Frame, ScreenTeller
from test_page import AUDIBLE, PageGame, throttled
from waiting import wait_for

SILENT = 1e-4  # peak below which a block of the page's sound is silence

# The bar's value and whole, and whether it is over the canvas; before the
# page is there, nothing of it.
BAR = ("(p => p && p.max ? [p.value, p.max, !document.getElementById('loading').hidden] : [0, 1, null])"
       "(document.getElementById('progress'))")


def box_of(page, id):
    return page.tab.evaluate(f"(r => [r.x, r.y, r.width, r.height])"
                             f"(document.getElementById('{id}').getBoundingClientRect())")


def shown(page, id):
    return page.tab.evaluate(f"getComputedStyle(document.getElementById('{id}')).display !== 'none'")


class Progress(BrowserTestCase):

    def test_the_bar_counts_every_byte_and_moves_every_half_second_while_they_come(self):
        art = self.art()
        # Slow enough that the page's compressed bytes take seconds.
        for speed in (100_000, 400_000):
            with self.subTest(bytes_a_second=speed):
                page = PageGame(self, f"bar-{speed}", setup=throttled(speed))
                started = time.monotonic()
                samples = []
                drawn = None
                while time.monotonic() - started < 60:
                    value, whole, over_canvas = page.tab.evaluate(BAR)
                    samples.append((time.monotonic() - started, value / whole, over_canvas))
                    if drawn is None and 0 < value < whole:
                        drawn = Frame.from_bytes(page.tab.screenshot(tuple(int(v) for v in box_of(page, "canvas"))))
                        self.assertEqual(box_of(page, "loading"), box_of(page, "canvas"))
                    if (value >= whole and not over_canvas) or (over_canvas is None and page.running() and
                                                                re.search(r"(?m)^image data/Item\.png: ", page.log())):
                        break
                    # Half a second from the last reading (a screenshot may
                    # have taken longer).
                    time.sleep(max(0.0, started + samples[-1][0] + 0.5 - time.monotonic()))
                print(f"\nat {speed // 1000} kB/s, the bar every half second: " +
                      " ".join(f"{at:.1f}s:{share * 100:.0f}%" for at, share, _ in samples))
                page.wait_frame(ScreenTeller(art).is_title, 20, "the title after the load")

                # Something drawn over the canvas while the game loads.
                self.assertIsNotNone(drawn, f"the bar never seen part way: {samples}")
                lit = (drawn.rgb.max(axis=2) > 60).mean()
                self.assertGreater(lit, 0.1, "the canvas is all but black while the game loads")

                # Up every half second from the page's first bytes until it
                # is full; over the canvas until the game's first frame, and
                # gone for good then.
                loading = [share for _, share, over in samples if 0 < share < 1]
                self.assertGreater(len(loading), 2 if speed > 200_000 else 8, samples)
                standing = [(a, b) for a, b in zip(loading, loading[1:]) if b <= a]
                self.assertEqual(standing, [], f"the bar stood still: {samples}")
                # (None: the bar had no size yet.)
                overs = [over for _, _, over in samples if over is not None]
                self.assertEqual(overs, sorted(overs, reverse=True), f"the bar came back over the game: {samples}")

                # The whole is every byte the page fetched: the page, its
                # script, the game, the assets, the synth's scripts and the
                # soundfont.
                whole = page.tab.evaluate("document.getElementById('progress').max")
                # (The service worker's own script and the licences are
                # fetched only for its copy of the site, not for the game.)
                fetched = page.served_files()
                fetched -= {name for name in fetched if name.startswith(("icons/", "LICENSES/")) or
                            name.endswith(".webmanifest") or name == "sw.js"}
                self.assertTrue({"libfluidsynth.js", "js-synthesizer.js", "moonline.wasm"} <= fetched, fetched)
                self.assertEqual(whole, sum(os.path.getsize(os.path.join(SITE, name)) for name in fetched), fetched)


class Sound(BrowserTestCase):

    def quiet_since(self, page, since, seconds):
        """Waits `seconds` and gives the loudest peak heard since `since`."""
        time.sleep(seconds)
        heard = page.heard(since)
        self.assertGreater(len(heard), 10, "the page's sound stopped altogether")
        return max(peak for _, _, peak in heard)

    def test_the_sound_switch_silences_the_tune_and_stays_off_after_a_reload(self):
        art = self.art()
        page = PageGame(self, "switch")
        page.wait_title(art)
        self.assertEqual(page.text_of("sound"), "Sound on")
        page.start_a_game("Down")
        page.release_keys()
        since = page.now()
        wait_for(lambda: any(rms > AUDIBLE for _, rms, _ in page.heard(since)), 3, "the tune")

        # A click on the button: silence, and the game keeps the keys.
        x, y, width, height = box_of(page, "sound")
        page.tab.click(x + width / 2, y + height / 2)
        self.assertEqual(page.text_of("sound"), "Sound off")
        self.assertTrue(page.active(), "the click took the keys from the game")
        self.assertLess(self.quiet_since(page, page.now() + 300, 1.5), SILENT, "the tune heard with the sound off")

        # Off again after a reload, the tune started but not heard.
        page.reload_to_the_title(art)
        self.assertEqual(page.text_of("sound"), "Sound off")
        page.start_a_game("Down")
        page.release_keys()
        page.wait_log(r"(?s)" + r"music data/kusomusic\.mid: started.*" * 2, 10, "the tune started again")
        self.assertLess(self.quiet_since(page, page.now(), 1.5), SILENT, "the tune heard after the reload")

        # M, the key named beside the button, turns it on again.
        page.tab.send("Input.dispatchKeyEvent", {"type": "keyDown", "key": "m", "code": "KeyM", "text": "m",
                                                 "windowsVirtualKeyCode": 77})
        page.tab.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": "m", "code": "KeyM",
                                                 "windowsVirtualKeyCode": 77})
        self.assertEqual(page.text_of("sound"), "Sound on")
        since = page.now()
        wait_for(lambda: any(rms > AUDIBLE for _, rms, _ in page.heard(since)), 3, "the tune after M")


class Install(BrowserTestCase):

    def test_the_page_is_called_moonline_and_its_manifest_has_the_icons_installers_ask_for(self):
        page = PageGame(self, "manifest")
        page.wait_started()
        # The tab's name, and the one a screen reader gives the page, while
        # the game keeps its own window caption.
        self.assertEqual(page.tab.evaluate("document.title"), "Moonline")
        self.assertEqual(page.caption(), "DxLib")
        manifest = wait_for(lambda: page.tab.send("Page.getAppManifest").get("data"), 10, "the manifest")
        self.assertEqual(page.tab.send("Page.getAppManifest")["errors"], [])
        manifest = json.loads(manifest)
        self.assertEqual(manifest["name"], "Moonline")
        icons = {(icon["sizes"], icon.get("purpose", "any")): icon["src"] for icon in manifest["icons"]}
        for wanted in (("192x192", "any"), ("512x512", "any"), ("512x512", "maskable")):
            with self.subTest(icon=wanted):
                self.assertIn(wanted, icons)
                with urllib.request.urlopen(page.url + icons[wanted]) as answer:
                    self.assertEqual(answer.headers["Content-Type"], "image/png")
                    with Image.open(io.BytesIO(answer.read())) as image:
                        self.assertEqual("%dx%d" % image.size, wanted[0])
                        if wanted[1] == "maskable":
                            self.assertEqual(image.convert("RGBA").getextrema()[3], (255, 255),
                                             "a maskable icon with see-through pixels")


class Opened(BrowserTestCase):

    def test_a_page_opened_as_a_file_tells_how_to_serve_its_folder_and_so_served_the_game_starts(self):
        folder = self.site_copy("file")
        tab = self.browser.open_tab("file://" + os.path.join(folder, "index.html"))
        self.addCleanup(tab.close)
        # (The status line may not be there yet while the page is read.)
        status = "(e => e ? e.textContent : '')(document.getElementById('status'))"
        said = wait_for(lambda: (lambda text: text if "web server" in text else None)(tab.evaluate(status)), 10,
                        "the file's page saying that it must be served")
        print(f"\nopened as a file, the page says: {said}")
        # The folder the page is in, a command that comes with Python, and
        # the address to open: nothing from the source tree.
        self.assertIn(f"in its folder, {folder}, ", said)
        command = re.search(r"run (python3 -m http\.server[^(,]*?) there", said)[1]
        address = re.search(r"then open (http://127\.0\.0\.1:8000/) ", said)[1]
        self.assertFalse(tab.evaluate("getComputedStyle(document.getElementById('fullscreen')).display !== 'none'"))

        # Done as it says, on a port of the test's own (0: any free one),
        # the game starts.
        server = subprocess.Popen(shlex.split(command) + ["0"], cwd=folder, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, env=dict(os.environ, PYTHONUNBUFFERED="1"))
        self.addCleanup(server.wait, 10)
        self.addCleanup(server.kill)
        port = re.search(r"port (\d+)", server.stdout.readline())[1]
        served = self.browser.open_tab(address.replace(":8000/", f":{port}/"))
        self.addCleanup(served.close)
        wait_for(lambda: any(re.match(r"image data/Item\.png: ", line) for line in served.console_lines()), 20,
                 "the game's start-up from the folder served so")
        self.assertEqual(served.failed_requests(), [])

    def test_a_second_tab_hides_the_controls_its_dead_game_would_not_answer(self):
        first = PageGame(self, "first")
        first.wait_started()
        second = PageGame(self, "second", beside=first)
        wait_for(lambda: "already runs in another tab" in second.status(), 20, "the second tab's message")
        for control in ("fullscreen", "sound-switch", "replays"):
            with self.subTest(control=control):
                self.assertTrue(shown(first, control))
                self.assertFalse(shown(second, control))


if __name__ == "__main__":
    unittest.main()
