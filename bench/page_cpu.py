#!/usr/bin/env python3
"""What the page costs the browser: the processor time of headless
Chromium's renderer processes and its GPU process (SwiftShader, the
browser tests' driver), on the standing title and in play; and in the same
run, each alone in the browser, their floors: a plain page that puts a
640x480 frame on a 2D canvas once and leaves it standing (the title's), and
one that puts it there sixty times a second, a pixel changed each time, as
the game's frames in play change (play's). It prints each beside its floor
and the ratio.

    bench/page_cpu.py --site build-web/site --moonline build/moonline --data build/data [--seconds 4]
                      [--query ?wait-after-drawing]

Each figure is cores: processor seconds over wall seconds.
"""

import argparse
import os
import sys
import time
import unittest

from page_bench import run_in_browser

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TESTS = os.path.join(ROOT, "tests")
OPTIONS = None


def gpu_pids(browser_pid):
    """Chromium's GPU process, beside its renderers."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{entry}/stat") as f:
                session = int(f.read().rsplit(")", 1)[1].split()[3])
        except OSError:
            continue
        if b"--type=gpu-process" in command and session == os.getsid(browser_pid):
            found.append(int(entry))
    return found


def make_case():
    import browser
    import harness

    class Case(browser.BrowserTestCase):
        def cores(self, page, seconds, during=None):
            gpus = gpu_pids(self.browser.process.pid)
            gpu = lambda: sum(harness.process_cpu_seconds(p) for p in gpus)
            renderer_before, gpu_before, start = page.renderer_cpu_seconds(), gpu(), time.monotonic()
            end = start + seconds
            while time.monotonic() < end:
                if during:
                    during()
                time.sleep(0.4)
            wall = time.monotonic() - start
            return (page.renderer_cpu_seconds() - renderer_before) / wall, (gpu() - gpu_before) / wall

        def plain(self, html):
            """A plain page's cost, its tab closed after."""
            tab = self.browser.open_tab("data:text/html," + html)
            try:
                time.sleep(1.5)
                page = browser.BrowserGame.__new__(browser.BrowserGame)
                page.test = self
                return self.cores(page, OPTIONS.seconds)
            finally:
                tab.close()

        def test_cost_beside_the_floors(self):
            # The floors first, each alone in the browser: a still canvas
            # for the standing title, one changing a pixel a frame for play.
            still = self.plain(STILL_PAGE)
            changing = self.plain(PLAIN_PAGE)

            page = browser.BrowserGame(self, "cpu", query=OPTIONS.query)
            page.wait_title(self.art())
            page.activate()
            time.sleep(1.0)
            title = self.cores(page, OPTIONS.seconds)
            page.keydown("Return")
            time.sleep(0.2)
            page.keyup("Return")
            keys = ["Right", "Up", "Left", "Down"]
            turn = [0]

            def steer():
                key = keys[turn[0] % 4]
                page.keydown(key)
                time.sleep(0.05)
                page.keyup(key)
                turn[0] += 1
            play = self.cores(page, OPTIONS.seconds, steer)
            site = os.path.basename(os.path.normpath(OPTIONS.site)) + OPTIONS.query
            print(f"\n{'what':<34} {'renderer':>9} {'GPU':>7} {'both':>7}   cores")
            for what, (renderer, gpu) in ((f"page {site}, standing title", title), ("floor: a still canvas", still),
                                          (f"page {site}, play", play),
                                          ("floor: a canvas changing a pixel", changing)):
                print(f"{what:<34} {renderer:9.3f} {gpu:7.3f} {renderer + gpu:7.3f}")
            for what, game, floor in (("standing title / still canvas", title, still),
                                      ("play / canvas changing a pixel", play, changing)):
                print(f"ratio, {what}: {sum(game) / max(sum(floor), 0.001):.1f}x"
                      + (" (the floor under a thousandth of a core: counted as one)" if sum(floor) < 0.001 else ""))
    return Case


# A 640x480 frame put on a 2D canvas once, then left standing: what a page
# that shows a still picture costs the browser.
STILL_PAGE = """<canvas id=c width=640 height=480></canvas><script>
const c = document.getElementById('c').getContext('2d');
const frame = c.createImageData(640, 480);
frame.data.fill(40);
c.putImageData(frame, 0, 0);
</script>""".replace("\n", " ").replace("#", "%23")

PLAIN_PAGE = """<canvas id=c width=640 height=480></canvas><script>
const c = document.getElementById('c').getContext('2d');
const frame = c.createImageData(640, 480);
frame.data.fill(40);
let step = 0, last = 0;
function draw(now) {
  if (now - last >= 16) {
    last = now;
    const i = ((step % 480) * 640 + 320) * 4;
    frame.data[i] = 255; frame.data[i + 3] = 255;
    step++;
    c.putImageData(frame, 0, 0);
  }
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
</script>""".replace("\n", " ").replace("#", "%23")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True)
    parser.add_argument("--moonline", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--query", default="", help="after the page's address: ?wait-after-drawing")
    OPTIONS = parser.parse_args()
    return run_in_browser(OPTIONS.site, OPTIONS.moonline, OPTIONS.data, make_case)


if __name__ == "__main__":
    sys.exit(main())
