"""Firefox ESR driven over WebDriver BiDi, with nothing but Python's
standard library (websocket.py): the driver interface of engines.py.
Firefox draws in an X server of its own, without a window manager: there,
unlike headless, it has WebGL, as a player's Firefox does. It listens on the port that --remote-debugging-port names
(0: one it chooses, which it prints), and takes the session's commands and
sends its events as JSON messages over one WebSocket."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import engines
from harness import end_process_group, tool
from waiting import wait_for
from websocket import WebSocket, WebSocketClosed


def find_firefox():
    """$MOONLINE_FIREFOX, or firefox-esr (then firefox) on PATH."""
    return os.environ.get("MOONLINE_FIREFOX") or shutil.which("firefox-esr") or shutil.which("firefox")


# The profile's settings: nothing fetched from anywhere (this machine's
# network is closed), sound that starts without a click, as the tests'
# pages are no strangers, one CSS pixel a screen pixel, and touch events for
# the pages that follow fingers.
PREFERENCES = {
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.region.network.url": "",
    "datareporting.policy.dataSubmissionEnabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "services.settings.server": "data:,#nothing",
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "media.autoplay.default": 0,
    "media.autoplay.block-webaudio": False,
    "layout.css.devPixelsPerPx": "1.0",
    "dom.w3c_touch_events.enabled": 1,
}


class Firefox(engines.Browser):
    engine = "firefox"
    touch = True
    # Without a sound card or a sound server Firefox opens no output, and a
    # page's AudioContext never runs.
    heard = False

    def __init__(self, executable, scratch, log_path):
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=scratch)
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in PREFERENCES.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self._log = open(log_path, "w+b")
        self.x = engines.x_server_of_its_own(self.profile)
        self.process = subprocess.Popen(
            [executable, "--no-remote", "--profile", self.profile, "--remote-debugging-port=0", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log, start_new_session=True,
            env=dict(self.x.env, HOME=self.profile, MOZ_CRASHREPORTER_DISABLE="1"))
        try:
            address = self._wait_for_address(60)
        except engines.BrowserError:
            end_process_group(self.process)
            self.x.stop()
            raise
        self._socket = WebSocket(address + "/session")
        self._next_id = 0
        self._lock = threading.Condition()
        self._replies = {}
        self._tabs = {}
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # A file chooser is shown, and told as an event: choose_file()
        # answers it in its window.
        self.send("session.new", {"capabilities": {"alwaysMatch": {
            "acceptInsecureCerts": False, "unhandledPromptBehavior": {"file": "ignore"}}}})
        self.send("session.subscribe", {"events": ["log.entryAdded", "network.responseCompleted",
                                                   "network.fetchError", "input.fileDialogOpened"]})
        self.tab_setup = None

    def _wait_for_address(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(self._log.name, "rb") as f:
                found = re.search(rb"WebDriver BiDi listening on (ws://[\d.]+:\d+)", f.read())
            if found:
                return found.group(1).decode()
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise engines.BrowserError(f"Firefox did not open its WebDriver BiDi port (see {self._log.name})")

    # -- the protocol ---------------------------------------------------------

    def _read(self):
        while True:
            try:
                message = json.loads(self._socket.receive())
            except (WebSocketClosed, OSError):
                with self._lock:
                    self._closed = True
                    self._lock.notify_all()
                return
            if message.get("type") in ("success", "error") and "id" in message:
                with self._lock:
                    self._replies[message["id"]] = message
                    self._lock.notify_all()
            elif message.get("type") == "event":
                params = message["params"]
                context = params.get("context") or params.get("source", {}).get("context")
                tab = self._tabs.get(context)
                if tab is not None:
                    tab.event(message["method"], params)

    def send(self, method, params=None, timeout=30):
        with self._lock:
            self._next_id += 1
            command_id = self._next_id
        self._socket.send(json.dumps({"id": command_id, "method": method, "params": params or {}}))
        deadline = time.monotonic() + timeout
        with self._lock:
            while command_id not in self._replies:
                if self._closed:
                    raise engines.BrowserError(f"{method}: Firefox has gone")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise engines.BrowserError(f"{method}: no reply within {timeout} s")
                self._lock.wait(left)
            reply = self._replies.pop(command_id)
        if reply["type"] == "error":
            raise engines.BrowserError(f"{method}: {reply.get('error')}: {reply.get('message')}")
        return reply.get("result", {})

    def open_tab(self, url, before_load="", setup=None):
        context = self.send("browsingContext.create", {"type": "tab"})["context"]
        tab = FirefoxTab(self, context)
        self._tabs[context] = tab
        tab.prepare(before_load)
        setup = setup or self.tab_setup
        if setup is not None:
            setup(tab)
        self.send("browsingContext.navigate", {"context": context, "url": url, "wait": "none"})
        return tab

    def open_window(self):
        context = self.send("browsingContext.create", {"type": "window"})["context"]
        self._tabs[context] = tab = FirefoxTab(self, context)
        return tab

    def page_pids(self):
        # Firefox's processes for web pages run as "firefox-esr -contentproc
        # ... -isForBrowser ...".
        return engines.descendants(self.process.pid, b"-isForBrowser")

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("browser.close", timeout=5)
            except engines.BrowserError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        end_process_group(self.process)
        self.x.stop()
        self._socket.close()
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


# The titles of Firefox's windows in the X server: its file chooser's, and
# the one a page is shown in.
CHOOSER_TITLE = "^File Upload"
BROWSER_TITLE = "Mozilla Firefox$"


class FirefoxTab(engines.ActionsTab):

    def __init__(self, browser, context):
        super().__init__()
        self.browser = browser
        self.context = context
        self._scripts = []

    def event(self, method, params):
        if method == "log.entryAdded":
            text = params.get("text") or ""
            if params.get("type") == "console":
                self.add_console_line(text, params.get("timestamp", 0.0),
                                      error=params.get("level") == "error" and f"console.error: {text}")
            elif params.get("type") == "javascript":
                self.add_console_line("uncaught: " + text, params.get("timestamp", 0.0), error="uncaught: " + text)
        elif method == "network.responseCompleted":
            response = params["response"]
            self.add_request(params["request"]["request"], params["request"]["url"], response["status"],
                             0 if response.get("fromCache") else response.get("bytesReceived", 0), None)
        elif method == "input.fileDialogOpened":
            self.choosers.put(params)
        elif method == "network.fetchError":
            self.add_request(params["request"]["request"], params["request"]["url"], None, 0,
                             params.get("errorText", "failed"))

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, dict(params or {}, context=self.context), timeout)

    def prepare(self, before_load):
        self.emulate_device(800, 640)
        if before_load:
            self._scripts.append(self.browser.send("script.addPreloadScript", {
                "functionDeclaration": "() => {" + before_load + "}", "contexts": [self.context]})["script"])

    def evaluate(self, expression):
        result = self.browser.send("script.evaluate", {
            "expression": engines.as_json(expression), "target": {"context": self.context},
            "awaitPromise": True, "resultOwnership": "none"})
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise engines.BrowserError(f"{expression}: {details.get('text')}")
        return json.loads(result["result"]["value"])

    def perform(self, *sources):
        self.browser.send("input.performActions", {"context": self.context, "actions": list(sources)})

    def swipe(self, start, end, steps=6, pause=0.016):
        (x0, y0), (x1, y1) = start, end
        moves = [{"type": "pointerMove", "x": round(x0 + (x1 - x0) * step / steps),
                  "y": round(y0 + (y1 - y0) * step / steps), "duration": round(pause * 1000)}
                 for step in range(1, steps + 1)]
        self.perform({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                      "actions": [{"type": "pointerMove", "x": round(x0), "y": round(y0)},
                                  {"type": "pointerDown", "button": 0}, *moves,
                                  {"type": "pause", "duration": round(pause * 1000)},
                                  {"type": "pointerUp", "button": 0}]})

    def tap(self, x, y):
        self.perform({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                      "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                                  {"type": "pointerDown", "button": 0}, {"type": "pause", "duration": 30},
                                  {"type": "pointerUp", "button": 0}]})

    def emulate_device(self, width, height, scale=1, mobile=False, touch=False):
        # Touch events come with a touch pointer's actions whatever is set.
        self.send("browsingContext.setViewport", {"viewport": {"width": width, "height": height},
                                                  "devicePixelRatio": scale})

    def reload(self):
        self.send("browsingContext.reload", {"wait": "none"})

    def screenshot(self, clip):
        x, y, width, height = clip
        data = self.send("browsingContext.captureScreenshot", {
            "origin": "viewport", "clip": {"type": "box", "x": x, "y": y, "width": width, "height": height}})["data"]
        return base64.b64decode(data)

    def bring_to_front(self):
        self.send("browsingContext.activate")

    def choose_file(self, opening, path):
        # Firefox's own chooser, a GTK dialog in the X server, answered there
        # as a player answers it: the path typed into its location bar, and
        # Return. What a window manager does around it is done here: the
        # dialog given the keys once it shows, the browser's window once it
        # has gone.
        self.file_chooser_opened_by(opening)
        env = self.browser.x.env

        def choosers():
            return tool(["xdotool", "search", "--onlyvisible", "--name", CHOOSER_TITLE], env, check=False).split()
        dialog = wait_for(choosers, 10, "Firefox's file chooser on the screen")[0]
        tool(["xdotool", "windowfocus", "--sync", dialog], env)
        tool(["xdotool", "key", "--clearmodifiers", "ctrl+l"], env)
        tool(["xdotool", "type", "--delay", "10", path], env, timeout=30)
        tool(["xdotool", "key", "Return"], env)
        wait_for(lambda: not choosers(), 10, "Firefox's file chooser closed")
        for window in tool(["xdotool", "search", "--onlyvisible", "--name", BROWSER_TITLE], env, check=False).split():
            tool(["xdotool", "windowfocus", "--sync", window], env, check=False)

    def save_downloads_in(self, folder):
        self.browser.send("browser.setDownloadBehavior", {
            "downloadBehavior": {"type": "allowed", "destinationFolder": folder}})

    def close(self):
        self.browser._tabs.pop(self.context, None)
        try:
            self.send("browsingContext.close", timeout=10)
        except engines.BrowserError:
            pass
