"""WebKitGTK's MiniBrowser driven over W3C WebDriver by WebKitWebDriver,
with nothing but Python's standard library: the driver interface of
engines.py. MiniBrowser draws in an X server of its own, without a window
manager: no other program's window takes its focus. W3C WebDriver has no
way to run a script before a page's own and no console: the test's server
puts the script into the page (browser.py), and with it a recorder of the
console, which the tab reads from the page."""

import base64
import http.client
import io
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

import engines
from harness import end_process_group, tool
from waiting import wait_for

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def find_webkit():
    """$MOONLINE_WEBKIT_DRIVER, or WebKitWebDriver on PATH, when MiniBrowser
    is there too."""
    driver = os.environ.get("MOONLINE_WEBKIT_DRIVER") or shutil.which("WebKitWebDriver")
    return driver if driver and os.path.exists(MINIBROWSER) else None


# Run in the page before its own scripts (after before_load): every console
# line kept with the page's clock, and uncaught errors as lines too.
CONSOLE_RECORDER = r"""
(() => {
  const lines = window.moonlineConsole = [];
  window.moonlineDocument = Math.random();
  const clock = () => performance.timeOrigin + performance.now();
  for (const level of ['log', 'info', 'warn', 'error']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      lines.push([clock(), args.map(String).join(' '), level]);
      original(...args);
    };
  }
  window.addEventListener('error', event => lines.push([clock(), 'uncaught: ' + event.message, 'uncaught']));
  window.addEventListener('unhandledrejection', event =>
    lines.push([clock(), 'uncaught: ' + String(event.reason), 'uncaught']));
})();
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebKit(engines.Browser):
    engine = "webkit"
    script_from_server = CONSOLE_RECORDER

    def __init__(self, executable, scratch, log_path):
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=scratch)
        self.x = engines.x_server_of_its_own(self.profile)
        self.port = free_port()
        self._log = open(log_path, "wb")
        env = dict(self.x.env, HOME=self.profile, XDG_CACHE_HOME=os.path.join(self.profile, "cache"),
                   XDG_DATA_HOME=os.path.join(self.profile, "data"), GTK_A11Y="none", NO_AT_BRIDGE="1")
        self.process = subprocess.Popen([executable, f"--port={self.port}", "--host=127.0.0.1"],
                                        stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
                                        start_new_session=True, env=env)
        try:
            self._wait_for_driver(20)
        except engines.BrowserError:
            end_process_group(self.process)
            self.x.stop()
            raise
        self.session = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "pageLoadStrategy": "none",
            "webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]}}}})["sessionId"]
        # The window the session opened with stays, blank: the session would
        # end with its last window.
        self._keeper = self._current = self.request("GET", self.path("/window"))
        self.tab_setup = None

    def _wait_for_driver(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.request("GET", "/status")
                return
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise engines.BrowserError(f"WebKitWebDriver did not answer (see {self._log.name})") from None
                time.sleep(0.05)

    def request(self, method, path, body=None, timeout=30):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path, body=None if body is None else json.dumps(body),
                               headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            reply = json.loads(response.read() or b"{}")
        finally:
            connection.close()
        value = reply.get("value")
        if response.status != 200:
            error = value if isinstance(value, dict) else {}
            raise engines.BrowserError(f"{method} {path}: {error.get('error')}: {error.get('message')}")
        return value

    def path(self, suffix):
        return f"/session/{self.session}{suffix}"

    def switch_to(self, handle):
        if handle != self._current:
            self.request("POST", self.path("/window"), {"handle": handle})
            self._current = handle

    def open_tab(self, url, before_load="", setup=None):
        if before_load:
            raise engines.BrowserError("WebKitWebDriver runs no script before a page's own: "
                                       "the page's server puts it in (script_from_server)")
        # Each page a window of its own: MiniBrowser draws only its windows'
        # front tabs.
        self.switch_to(self._keeper)
        tab = WebKitTab(self, self.request("POST", self.path("/window/new"), {"type": "window"})["handle"])
        tab.emulate_device(800, 640)
        setup = setup or self.tab_setup
        if setup is not None:
            setup(tab)
        tab.go(url)
        return tab

    def open_window(self):
        # A window made by the driver comes in front, and keeps the focus
        # whichever window the driver then talks to.
        self.switch_to(self._keeper)
        return WebKitTab(self, self.request("POST", self.path("/window/new"), {"type": "window"})["handle"])

    def page_pids(self):
        return engines.descendants(self.process.pid, b"WebKitWebProcess")

    def close(self):
        if self.process.poll() is None:
            try:
                self.request("DELETE", self.path(""), timeout=10)
            except (engines.BrowserError, OSError):
                pass
        end_process_group(self.process)
        self.x.stop()
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class WebKitTab(engines.ActionsTab):

    def __init__(self, browser, handle):
        super().__init__()
        self.browser = browser
        self.handle = handle
        self._document = None
        self._read = 0

    def send(self, method, suffix, body=None, timeout=30):
        self.browser.switch_to(self.handle)
        return self.browser.request(method, self.browser.path(suffix), body, timeout)

    def go(self, url):
        self.send("POST", "/url", {"url": url})

    def console_lines(self):
        """The page's console as its recorder kept it, read anew: the lines of
        every document the tab has shown."""
        try:
            document, lines = self.evaluate(
                f"window.moonlineConsole ? [window.moonlineDocument, window.moonlineDocument === "
                f"{json.dumps(self._document)} ? moonlineConsole.slice({self._read}) : moonlineConsole] : [null, []]")
        except engines.BrowserError:
            return super().console_lines()  # between two documents
        if document is not None:
            if document != self._document:
                self._document, self._read = document, 0
            self._read += len(lines)
            for at, text, level in lines:
                error = {"error": f"console.error: {text}", "uncaught": text}.get(level)
                self.add_console_line(text, at, error)
        return super().console_lines()

    def failed_requests(self):
        raise engines.BrowserError("WebKitWebDriver does not tell the page's requests")

    def evaluate(self, expression):
        """As the other engines do: a script's promise is awaited, and one
        asked while the tab goes to a new page is asked again of the new one."""
        return json.loads(self.asked_again_while_leaving(
            lambda: self.send("POST", "/execute/sync", {"script": "return " + engines.as_json(expression),
                                                        "args": []}),
            ("no such frame", "before the unload event")))

    def perform(self, *sources):
        self.send("POST", "/actions", {"actions": list(sources)})

    def emulate_device(self, width, height, scale=1, mobile=False, touch=False):
        # The window's outer size, so that its page is width x height.
        rect = self.send("GET", "/window/rect")
        inner = self.evaluate("[window.innerWidth, window.innerHeight]")
        self.send("POST", "/window/rect", {"width": width + rect["width"] - inner[0],
                                          "height": height + rect["height"] - inner[1]})

    def reload(self):
        self.send("POST", "/refresh", {})

    def screenshot(self, clip):
        from PIL import Image
        shot = Image.open(io.BytesIO(base64.b64decode(self.send("GET", "/screenshot"))))
        x, y, width, height = clip
        out = io.BytesIO()
        shot.convert("RGB").crop((x, y, x + width, y + height)).save(out, "PNG")
        return out.getvalue()

    def bring_to_front(self):
        """The tab's window given the X server's focus, as a window manager
        gives it to a window clicked on (there is none here, and the driver's
        own ways leave the focus where it is)."""
        if self.evaluate("document.hasFocus()"):
            return
        # The window is found by a title of its own for a moment, written into
        # the page's title element: the page keeps document.title its own.
        set_title = "(t => { let e = document.querySelector('title'); " \
                    "if (!e) { e = document.head.appendChild(document.createElement('title')); } " \
                    "const was = e.textContent; e.textContent = t; return was; })"
        mark = f"moonline-window-{id(self)}"
        title = self.evaluate(f"{set_title}({json.dumps(mark)})")
        try:
            env = self.browser.x.env
            window = wait_for(lambda: tool(["xdotool", "search", "--name", mark], env, check=False).split(), 5,
                              "the tab's window")[0]
            tool(["xdotool", "windowfocus", window], env)
            wait_for(lambda: self.evaluate("document.hasFocus()"), 5, "the tab's window focused")
        finally:
            self.evaluate(f"{set_title}({json.dumps(title)})")

    def close(self):
        try:
            self.send("DELETE", "/window", timeout=10)
        except (engines.BrowserError, OSError):
            pass
        self.browser._current = None
        self.browser.switch_to(self.browser._keeper)
