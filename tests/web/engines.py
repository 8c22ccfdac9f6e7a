"""The one driver interface the page's tests use, whatever browser engine
runs the page, and the engines that have one: Chromium over its DevTools
pipe (chromium.py), Firefox ESR over WebDriver BiDi (firefox.py), and
WebKitGTK's MiniBrowser over W3C WebDriver (webkit.py).

A Browser opens tabs (open_tab) and is closed with close(); a Tab is one
page: scripts evaluated in it, keys, clicks and touches, its window's size,
screenshots, reloads, and its console lines, errors and requests gathered.
What an engine cannot do it says in its Browser's abilities (touch,
network_speed, heard; open_window giving None), and the tests that need
it are not run there, or leave that part out.

MOONLINE_WEB_ENGINE names the engine of a test run: chromium (the default),
firefox or webkit.
"""

import os
import queue
import threading
import time


class BrowserError(RuntimeError):
    pass


def as_json(expression):
    """A script whose value is the JSON text of the expression's value,
    awaited when it is a promise."""
    return f"Promise.resolve(({expression})).then(v => JSON.stringify(v === undefined ? null : v))"


def x_server_of_its_own(scratch):
    """A started X server without a window manager, for one browser to draw
    in: no other program's window takes its focus."""
    from harness import XServer, end_process_group
    x = XServer(scratch)
    x.start()
    end_process_group(x.openbox)
    x.openbox = None
    return x


def descendants(pid, marked):
    """The processes of pid's session whose command line holds `marked`."""
    session = os.getsid(pid)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{entry}/stat") as f:
                entry_session = int(f.read().rsplit(")", 1)[1].split()[3])
        except OSError:
            continue
        if marked in command and entry_session == session:
            found.append(int(entry))
    return found


class Browser:
    """One browser with a profile of its own."""

    engine = ""
    # Touches come to the page as a touch screen's.
    touch = False
    # The network's speed can be set for a tab (Tab.emulate_network).
    network_speed = False
    # The page's sound plays (into whatever output the machine has) and can
    # be listened to.
    heard = True
    # None where open_tab runs before_load in a page before the page's own
    # scripts. Otherwise it cannot: this script is what the test's server
    # puts first into the page instead (browser.py), before_load after it.
    script_from_server = None

    # tab_setup(tab), when set, runs in every new tab before it loads its
    # page: the place for a window size or a network's speed.
    tab_setup = None

    def open_tab(self, url, before_load="", setup=None):
        """A new tab at url; before_load runs in it before any of the page's
        own scripts, setup(tab) (or tab_setup) before it loads."""
        raise NotImplementedError

    def page_pids(self):
        """The processes that run the browser's pages."""
        raise NotImplementedError

    def open_window(self):
        """A blank Tab in a window of its own in front of the others, which
        lose the focus as to another program's window; None where the
        engine keeps every window focused."""
        raise NotImplementedError

    def close(self):
        raise NotImplementedError


class Tab:
    """One page, its console lines, errors and requests gathered as they
    come."""

    def __init__(self):
        self.console = []
        self.console_times = []  # when each line came, in ms
        self.errors = []  # console errors, uncaught exceptions, the browser's own error lines
        self.requests = {}  # request id: {"url", "status", "bytes", "from_worker", "failed"}
        self._console_lock = threading.Lock()
        self.choosers = queue.Queue()  # the file choosers the engine told of, as it told them

    def add_console_line(self, text, at, error=None):
        with self._console_lock:
            self.console.append(text)
            self.console_times.append(at)
            if error:
                self.errors.append(error)

    def add_request(self, request_id, url, status, received, failed, from_worker=False):
        with self._console_lock:
            self.requests[request_id] = {"url": url, "status": status, "bytes": received,
                                         "from_worker": from_worker, "failed": failed}

    def console_lines(self):
        with self._console_lock:
            return list(self.console)

    def console_time(self, line):
        """When the first console line equal to `line` came, in ms."""
        with self._console_lock:
            return self.console_times[self.console.index(line)]

    def failed_requests(self):
        """The requests that failed or got an HTTP error, as (url, why)."""
        with self._console_lock:
            return [(r["url"], r["failed"] or r["status"]) for r in self.requests.values()
                    if r["failed"] or (r["status"] or 0) >= 400]


    def asked_again_while_leaving(self, ask, leaving):
        """ask()'s answer. Asked while the tab goes to a new page, it fails
        with an error that names one of `leaving` (the engine's words for a
        page that is going), and is asked again of the new one."""
        deadline = time.monotonic() + 10
        while True:
            try:
                return ask()
            except BrowserError as error:
                if time.monotonic() > deadline or not any(words in str(error) for words in leaving):
                    raise
                time.sleep(0.05)

    def file_chooser_opened_by(self, opening):
        """The file chooser that opening() (a click, a key) opened, as the
        engine told of it."""
        opening()
        try:
            return self.choosers.get(timeout=10)
        except queue.Empty:
            raise BrowserError("no file chooser opened") from None

    # -- what each engine does its own way ------------------------------------

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page, as JSON gives
        it (awaited when it is a promise)."""
        raise NotImplementedError

    def key(self, name, down):
        """A key of KEYS pressed or let go, to whatever has the focus."""
        raise NotImplementedError

    def click(self, x, y):
        """A left click at (x, y) of the page, as the mouse makes it."""
        raise NotImplementedError

    def tap(self, x, y):
        raise NotImplementedError

    def swipe(self, start, end, steps=6, pause=0.016):
        """A finger down at start, drawn to end, lifted."""
        raise NotImplementedError

    def emulate_device(self, width, height, scale=1, mobile=False, touch=False):
        """The window's size in CSS pixels and its pixels' size (and, where
        the engine can, a phone's ways)."""
        raise NotImplementedError

    def emulate_network(self, bytes_a_second=-1, latency_ms=0, offline=False):
        raise BrowserError(f"{type(self).__name__}: the network's speed cannot be set")

    def reload(self):
        raise NotImplementedError

    def screenshot(self, clip):
        """The PNG bytes of the area clip = (x, y, width, height) as shown."""
        raise NotImplementedError

    def bring_to_front(self):
        raise NotImplementedError

    def choose_file(self, opening, path):
        """The file chooser that opening() opens (a click, a key press),
        answered with the file at path: where the engine shows a chooser,
        in it, as a player answers it."""
        raise BrowserError(f"{type(self).__name__}: a file chooser cannot be answered")

    def save_downloads_in(self, folder):
        """What the page downloads from now on goes into folder, unasked."""
        raise BrowserError(f"{type(self).__name__}: downloads cannot be steered")

    def close(self):
        raise NotImplementedError


ENGINES = ("chromium", "firefox", "webkit")


# The keys as WebDriver's input actions name them, in W3C WebDriver and
# WebDriver BiDi alike.
WEBDRIVER_KEYS = {
    "Return": "\ue006", "Left": "\ue012", "Up": "\ue013", "Right": "\ue014", "Down": "\ue015",
    "Escape": "\ue00c", "Tab": "\ue004",
}


class ActionsTab(Tab):
    """A tab that takes keys and clicks as WebDriver's input actions, which
    each engine's perform() hands over by its own protocol."""

    def perform(self, *sources):
        raise NotImplementedError

    def key(self, name, down):
        self.perform({"type": "key", "id": "keys",
                      "actions": [{"type": "keyDown" if down else "keyUp", "value": WEBDRIVER_KEYS[name]}]})

    def click(self, x, y):
        self.perform({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                      "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                                  {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]})


def chosen_engine():
    engine = os.environ.get("MOONLINE_WEB_ENGINE", "chromium")
    if engine not in ENGINES:
        raise BrowserError(f"MOONLINE_WEB_ENGINE={engine!r}: one of {', '.join(ENGINES)}")
    return engine


def find(engine):
    """The engine's browser program (or driver), or None."""
    if engine == "chromium":
        from chromium import find_chromium
        return find_chromium()
    if engine == "firefox":
        from firefox import find_firefox
        return find_firefox()
    from webkit import find_webkit
    return find_webkit()


def start(engine, executable, scratch, log_path):
    """A browser of the engine, its profile in scratch, its own output in
    log_path."""
    if engine == "chromium":
        from chromium import Chromium
        return Chromium(executable, scratch, log_path)
    if engine == "firefox":
        from firefox import Firefox
        return Firefox(executable, scratch, log_path)
    from webkit import WebKit
    return WebKit(executable, scratch, log_path)

