"""Moonline's page in a browser, in the harness of tests/e2e: each game a
tab of one browser (headless Chromium, Firefox ESR or WebKitGTK, as
MOONLINE_WEB_ENGINE says, through the driver interface of engines.py),
served from a copy of the page's folder of its own, so that a test can
damage any asset in it. The game's log is the
tab's console; keys go to the focused canvas; pictures are screenshots of
the canvas as the page shows it; the page's sound is tapped where it meets
the speakers.

MOONLINE_WEB_SITE is the page's folder (build-web/site).
"""

import io
import os
import re
import sys
import tempfile
import threading
import time
import zlib

import damage
import engines
import pictures
import serve
from builds import WEB
from harness import ARTIFACTS, Player, XTestCase, kept_waiting_seconds, process_cpu_seconds

SITE = os.environ.get("MOONLINE_WEB_SITE", "")

# Run in each page before its own scripts: every node that plays into the
# speakers also feeds a silent listener, which keeps the loudness of each
# block of sound it hears, with the page's clock at the block's end.
SOUND_TAP = r"""
(() => {
  const connect = AudioNode.prototype.connect;
  const heard = window.moonlineHeard = [];
  AudioNode.prototype.connect = function (destination, ...rest) {
    const result = connect.call(this, destination, ...rest);
    if (destination instanceof AudioDestinationNode && !this.moonlineTapped) {
      this.moonlineTapped = true;
      const listener = this.context.createScriptProcessor(1024, 2, 2);
      listener.onaudioprocess = event => {
        let sum = 0, peak = 0, count = 0;
        for (let c = 0; c < event.inputBuffer.numberOfChannels; ++c) {
          for (const v of event.inputBuffer.getChannelData(c)) {
            sum += v * v;
            peak = Math.max(peak, Math.abs(v));
            ++count;
          }
        }
        heard.push([performance.now(), Math.sqrt(sum / Math.max(count, 1)), peak]);
      };
      connect.call(this, listener);
      connect.call(listener, destination);
    }
    return result;
  };
})();
"""


class CountedWriter:
    """A request's answer, its bytes counted into the server's `sent`, and
    into its `sent_worker` too when the request is the service worker's own
    script, which a browser asks for again at every visit to check for a new
    build (some twice), whatever it keeps."""

    def __init__(self, raw, server, handler):
        self.raw, self.server, self.handler = raw, server, handler

    def write(self, data):
        with self.server.count_lock:
            self.server.sent += len(data)
            if getattr(self.handler, "path", "").split("?")[0] == "/sw.js":
                self.server.sent_worker += len(data)
        return self.raw.write(data)

    def __getattr__(self, name):
        return getattr(self.raw, name)


class HoldingHandler(serve.PageHandler):
    """Answers for the files whose names end as the server's held_back says
    (None: no file) only once its `released` event is set (for a minute at
    most). With in_page, a script, the page comes with it run first."""

    def setup(self):
        super().setup()
        self.wfile = CountedWriter(self.wfile, self.server, self)

    def send_head(self):
        with self.server.count_lock:
            self.server.asked_for.add(self.path.split("?")[0].split("#")[0])
        if self.server.held_back and self.path.split("?")[0].endswith(self.server.held_back):
            self.server.released.wait(60)
        if self.server.in_page and self.path.split("?")[0] in ("/", "/index.html"):
            return self.page_with_script()
        return super().send_head()

    def page_with_script(self):
        path = os.path.join(self.directory, "index.html")
        # Unchanged, it costs a 304, as the page alone does.
        stat = os.stat(path)
        self._etag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}-{zlib.crc32(self.server.in_page.encode()):x}"'
        if self._etag in [tag.strip() for tag in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.end_headers()
            return None
        with open(path, "rb") as f:
            page = f.read()
        # Right after the character set, which must come first.
        at = page.index(b">", page.index(b"<meta charset")) + 1
        page = page[:at] + b"\n<script>" + self.server.in_page.encode() + b"</script>" + page[at:]
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        return io.BytesIO(page)


class BrowserGame(Player):
    """One page of the game in a tab of the test class's browser."""

    build = WEB

    def __init__(self, test, name, site=None, beside=None, hold_back=None, before_load="", query=""):
        """A page served from `site` (a fresh copy of the built one when
        None), or from the same address as the page `beside`. With
        hold_back, a file name ending, the server answers for such files
        only once release_held() is called. before_load runs in the page
        before its own scripts, after the sound's tap. `query` follows the
        page's address ("?wait-after-drawing")."""
        self.test = test
        self.name = name
        self.held = []
        self.last_frame = None
        self.last_frame_path = None
        if beside is not None:
            self.site, self.server, self.url = beside.site, None, beside.url
        else:
            self.site = site or test.site_copy(name)
            self.server, self.url = serve.serve_in_background(self.site, HoldingHandler)
            self.server.held_back = hold_back
            self.server.released = threading.Event()
            self.server.in_page = None
            self.server.sent, self.server.sent_worker, self.server.count_lock = 0, 0, threading.Lock()
            self.server.asked_for = set()
        before_load = SOUND_TAP + before_load
        if test.browser.script_from_server is not None:
            # The first page of a server says what its pages run first.
            if self.server is not None:
                self.server.in_page = test.browser.script_from_server + before_load
            before_load = ""
        self.started_at = time.monotonic()
        self.tab = test.browser.open_tab(self.url + query, before_load=before_load)
        self.canvas = None
        self.finished = False
        test.games.append(self)
        test.addCleanup(self.finish)

    # -- the page ------------------------------------------------------------

    def log(self):
        return "\n".join(self.tab.console_lines())

    def running(self):
        return not self.tab.evaluate("(s => !!s && s.dataset.ended === 'yes')(document.getElementById('status'))")

    def ended_how(self):
        return "the page says: " + self.status()

    def caption(self):
        """The game's window caption, as it logs it: the page keeps its own name."""
        match = re.search(r'(?m)^window: "(.*)", \d+x\d+$', self.log())
        return match and match[1]

    def status(self):
        return self.tab.evaluate("document.getElementById('status').textContent")

    def wait_started(self, timeout=20):
        """Waits for the end of start-up (the last image loaded or not)."""
        self.wait_log(r"^image data/Item\.png: ", timeout, f"{self.name}: the end of start-up")

    def wait_title(self, art, timeout=20, sound=True):
        """Waits for the end of start-up and the title of a first visit; and,
        with `sound`, for the soundfont, which loads behind the title, to be
        loaded or not."""
        self.wait_started(timeout)
        title = self.wait_scene(art, pictures.Scene("title", score=0), timeout)
        if sound:
            self.wait_log(r"^soundfont.*: (loaded|not loaded)", timeout, f"{self.name}: the soundfont")
        return title

    def activate(self):
        """The tab in front, and the keyboard's focus on the canvas."""
        self.tab.bring_to_front()
        self.tab.evaluate("document.getElementById('canvas').focus()")

    def keydown(self, key):
        self.tab.key(key, True)
        self.held.append(key)

    def keyup(self, key, check=True):
        self.tab.key(key, False)
        if key in self.held:
            self.held.remove(key)

    def screenshot(self):
        if self.canvas is None:
            box = self.tab.evaluate("(() => { const r = document.getElementById('canvas')"
                                    ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
            self.canvas = tuple(int(v) for v in box)
        self.last_frame = pictures.Frame.from_bytes(self.tab.screenshot(self.canvas))
        return self.last_frame

    def seconds_between_log_lines(self, first, then):
        """By the console's clock, the seconds from the first line matching
        the regular expression `first` to the first after it matching `then`."""
        lines = self.tab.console_lines()
        at = next(i for i, line in enumerate(lines) if re.search(first, line))
        later = next(line for line in lines[at + 1:] if re.search(then, line))
        return (self.tab.console_time(later) - self.tab.console_time(lines[at])) / 1000

    def now(self):
        """The page's clock, in milliseconds: the one the sound tap uses."""
        return self.tab.evaluate("performance.now()")

    def heard(self, since=0.0, until=None):
        """(time, RMS, peak) of each block of sound heard between two
        readings of the page's clock (until now when None)."""
        until = "Infinity" if until is None else until
        blocks = self.tab.evaluate(f"window.moonlineHeard.filter(b => b[0] > {since} && b[0] <= {until})")
        return [tuple(block) for block in blocks]

    def served_bytes(self, worker_script=True):
        """The bytes the page's server has sent so far, headers and all:
        what came over the network, whatever the browser or its service
        worker asked for; without worker_script, less what it sent of the
        worker's own script (sw.js)."""
        with self.server.count_lock:
            return self.server.sent - (0 if worker_script else self.server.sent_worker)

    def served_files(self):
        """The names of the site's files the page's server was asked for so
        far ("index.html" for the folder itself), whoever asked."""
        with self.server.count_lock:
            return {path.lstrip("/") or "index.html" for path in self.server.asked_for}

    def release_held(self):
        """Lets the files held back go."""
        self.server.released.set()

    def finish(self):
        """Closes the page, its console and last screenshot kept (once, when
        a test has closed it before its cleanup)."""
        if self.finished:
            return
        self.finished = True
        self.release_keys()
        path = os.path.join(self.test.artifacts, f"{self.name}-console.txt")
        with open(path, "w") as f:
            f.write(self.log() + "\n")
        if self.last_frame is not None:
            self.last_frame_path = os.path.join(self.test.artifacts, f"{self.name}-last.png")
            self.last_frame.save_png(self.last_frame_path)
        self.tab.close()
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()

    def renderer_cpu_seconds(self):
        """Processor seconds used so far by the browser's page processes."""
        total = 0.0
        for pid in self.test.browser.page_pids():
            try:
                total += process_cpu_seconds(pid)
            except OSError:
                pass
        return total

    def kept_waiting(self):
        """How long the main threads of the browser's page processes (the
        game's among them) have so far been kept from running by other
        programs, in seconds."""
        return kept_waiting_seconds(self.test.browser.page_pids())


class BrowserTestCase(XTestCase):
    """One browser of the run's engine for the class's tests, beside the X
    server the Linux build's comparisons run in."""

    @classmethod
    def setUpClass(cls):
        engine = engines.chosen_engine()
        executable = engines.find(engine)
        if not SITE or not os.path.exists(os.path.join(SITE, "index.html")):
            raise RuntimeError(f"the page is not built: MOONLINE_WEB_SITE={SITE!r}")
        if not executable:
            raise RuntimeError(f"no {engine} here (scripts/debian-packages.txt names its package)")
        super().setUpClass()
        os.makedirs(ARTIFACTS, exist_ok=True)
        log = os.path.join(ARTIFACTS, f"{cls.__name__}-{engine}.txt")
        try:
            cls.browser = engines.start(engine, executable, cls.scratch, log)
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        super().tearDownClass()

    def new_game(self, name, damaged=None, removed=()):
        """A page of the game, past its start-up. `damaged` maps assets to
        the kind of damage put in their place; `removed` names files of the
        page's folder taken out of it."""
        site = self.site_copy(name)
        for asset, kind in (damaged or {}).items():
            self.damage(site, asset, kind)
        for file in removed:
            os.unlink(os.path.join(site, file))
        page = BrowserGame(self, name, site=site)
        page.wait_started()
        return page

    def site_copy(self, name):
        """A folder that serves as the page's: links to the built files, and
        a data/ of links that a test may replace."""
        folder = tempfile.mkdtemp(prefix=f"site-{name}-", dir=self.scratch)
        for entry in os.listdir(SITE):
            if entry != "data":
                os.symlink(os.path.join(SITE, entry), os.path.join(folder, entry))
        os.mkdir(os.path.join(folder, "data"))
        for asset in pictures.ASSET_FILES:
            os.symlink(os.path.join(SITE, "data", asset), os.path.join(folder, "data", asset))
        return folder

    def damage(self, site, asset, kind):
        path = os.path.join(site, "data", asset)
        os.unlink(path)
        damage.make(kind, asset, path, os.path.join(SITE, "data", asset))

    def report_games(self):
        pages = [game for game in self.games if isinstance(game, BrowserGame)]
        for page in pages:
            print(f"\n--- {self.id()}: page {page.name!r}: last screenshot {page.last_frame_path}; console:\n"
                  f"{page.log()[-6000:]}", file=sys.stderr)
        every_game = self.games
        self.games = [game for game in every_game if game not in pages]
        try:
            super().report_games()
        finally:
            self.games = every_game
