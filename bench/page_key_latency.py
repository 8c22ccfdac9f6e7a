#!/usr/bin/env python3
"""Key press to screen in the page, in headless Chromium (the browser tests'
driver): keys pressed through DevTools at random moments within the frames,
steering the line in a zigzag down the moon (Right, Down, Left, Down, ...),
and for each press, from the key event's time in the page to the canvas put
of the frame that shows the turn, and to the browser's next animation frame
after it (the paint that shows it). Beside it, in the same run, its floor:
a bare page that puts a pixel into its canvas in the key's own event, seen
at the next animation frame. Prints p50, p95 and the longest of each.

    bench/page_key_latency.py --site build-web/site --moonline build/moonline --data build/data
                              [--presses 60] [--query ?wait-after-drawing]

The page's clock times both ends: no polling, no screenshots.
"""

import argparse
import os
import random
import statistics
import sys
import time
import unittest

from page_bench import run_in_browser

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TESTS = os.path.join(ROOT, "tests")
OPTIONS = None

# Before the page's own scripts: each key event's time, and each put into
# the canvas with its rectangle and the time of the animation frame after it.
WATCH = """
window.moonlineKeys = [];
window.moonlinePuts = [];
window.addEventListener('keydown', e => moonlineKeys.push([e.key, e.timeStamp]), { capture: true });
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function (image, x, y, dx = 0, dy = 0, w, h) {
  put.apply(this, arguments);
  const entry = [performance.now(), dx, dy, w === undefined ? image.width : w, h === undefined ? image.height : h, 0];
  moonlinePuts.push(entry);
  requestAnimationFrame(() => { entry[5] = performance.now(); });
};
"""

# The floor: a pixel put in the key's own event.
BARE_PAGE = """<canvas id=c width=640 height=480 tabindex=0></canvas><script>
const c = document.getElementById('c');
const g = c.getContext('2d');
const frame = g.createImageData(640, 480);
frame.data.fill(40);
g.putImageData(frame, 0, 0);
let n = 0;
addEventListener('keydown', e => {
  const i = (n++ % 640) * 4 + 240 * 640 * 4;
  frame.data[i] = 255; frame.data[i + 3] = 255;
  g.putImageData(frame, 0, 0, n % 640, 240, 1, 1);
});
c.focus();
</script>""".replace("\n", " ").replace("#", "%23")

MOVES = {"Right": (1, 0), "Left": (-1, 0), "Down": (0, 1)}
ZIGZAG = ["Right", "Down", "Left", "Down"]


def head_moves(puts):
    """(time of the put, time of the animation frame after it, (dx, dy)) for
    each frame in play: where the small changed rectangles below the counters
    (the head and the cell it left) moved to from the frame before."""
    moves, last = [], None
    for at, x, y, w, h, shown in puts:
        if y < 12 or w * h > 4:
            continue
        centre = (x + w / 2, y + h / 2)
        if last is not None:
            dx, dy = centre[0] - last[0], centre[1] - last[1]
            moves.append((at, shown, (int(dx > 0) - int(dx < 0), int(dy > 0) - int(dy < 0))))
        last = centre
    return moves


def summary(name, values):
    values = sorted(values)
    if not values:
        return f"{name}: nothing measured"
    p95 = values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
    return (f"{name}: p50 {statistics.median(values):.1f} ms, p95 {p95:.1f} ms, longest {values[-1]:.1f} ms "
            f"({len(values)} presses)")


def make_case():
    import browser

    class Case(browser.BrowserTestCase):
        def press(self, tab, key):
            tab.key(key, True)
            time.sleep(0.03)
            tab.key(key, False)

        def test_key_to_screen(self):
            tab = self.browser.open_tab("data:text/html," + BARE_PAGE, before_load=WATCH)
            time.sleep(1.0)
            tab.bring_to_front()
            tab.evaluate("document.getElementById('c').focus()")
            for _ in range(OPTIONS.presses):
                self.press(tab, "Right")
                time.sleep(random.uniform(0.1, 0.2))
            time.sleep(0.3)
            keys, puts = tab.evaluate("moonlineKeys"), tab.evaluate("moonlinePuts")[1:]
            tab.close()
            bare = [shown - at for (_, at), (_, _, _, _, _, shown) in zip(keys, puts) if shown]

            page = browser.BrowserGame(self, "latency", query=OPTIONS.query, before_load=WATCH)
            page.wait_title(self.art())
            page.activate()
            time.sleep(0.5)
            to_put, to_screen, turn, games = [], [], 0, 0
            while len(to_put) < OPTIONS.presses:
                games += 1
                # A page that puts its whole canvas every frame shows no
                # head to follow.
                self.assertLess(games, 5 + OPTIONS.presses // 10, "no turn seen in the canvas's puts")
                page.tab.evaluate("moonlineKeys.length = 0, moonlinePuts.length = 0")
                self.press(page.tab, "Return")
                time.sleep(0.5)
                heading = (0, 1)
                for _ in range(200):
                    if len(to_put) >= OPTIONS.presses:
                        break
                    key = ZIGZAG[turn % len(ZIGZAG)]
                    turn += 1
                    time.sleep(random.uniform(0.12, 0.2))
                    self.press(page.tab, key)
                    time.sleep(0.12)
                    keys = page.tab.evaluate("moonlineKeys")
                    pressed = keys[-1][1]
                    after = [m for m in head_moves(page.tab.evaluate("moonlinePuts")) if m[0] > pressed]
                    shown = next((m for m in after if m[2] == MOVES[key]), None)
                    if shown is None or MOVES[key] == heading:
                        break  # the game is over, or the press was missed
                    heading = MOVES[key]
                    to_put.append(shown[0] - pressed)
                    if shown[1]:
                        to_screen.append(shown[1] - pressed)
                # A game over: Return leaves the game-over screen.
                self.press(page.tab, "Return")
                time.sleep(0.5)
            site = os.path.basename(os.path.normpath(OPTIONS.site)) + OPTIONS.query
            print()
            print(summary(f"page {site}, key to the canvas put", to_put))
            print(summary(f"page {site}, key to the next animation frame (screen)", to_screen))
            print(summary("floor: a bare page putting a pixel in the key's event, to the next animation frame",
                          bare))
            if to_screen and bare:
                print(f"ratio of the p50s to the screen: {statistics.median(to_screen) / statistics.median(bare):.1f}x")
    return Case


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True)
    parser.add_argument("--moonline", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--presses", type=int, default=60)
    parser.add_argument("--query", default="", help="after the page's address: ?wait-after-drawing")
    OPTIONS = parser.parse_args()
    return run_in_browser(OPTIONS.site, OPTIONS.moonline, OPTIONS.data, make_case)


if __name__ == "__main__":
    sys.exit(main())
