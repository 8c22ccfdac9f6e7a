"""Headless Chromium driven over its DevTools pipe, with nothing but
Python's standard library: the driver interface of engines.py. Pages opened, scripts run in them, keys typed,
clicks and touches made, the window's size, the network's speed and the
device emulated, screenshots taken, console lines, failed requests and the
page's sound collected.

Chromium reads the protocol's commands from its descriptor 3 and writes
replies and events to descriptor 4, each message JSON ending in a NUL byte.
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

import engines


class ChromiumError(engines.BrowserError):
    pass


def find_chromium():
    """$MOONLINE_CHROMIUM, or chromium (then chromium-browser) on PATH."""
    chosen = os.environ.get("MOONLINE_CHROMIUM")
    if chosen:
        return chosen
    return shutil.which("chromium") or shutil.which("chromium-browser")


# The keys the tests press: DOM key, DOM code and Windows key code.
KEYS = {
    "Return": ("Enter", "Enter", 13),
    "Left": ("ArrowLeft", "ArrowLeft", 37),
    "Up": ("ArrowUp", "ArrowUp", 38),
    "Right": ("ArrowRight", "ArrowRight", 39),
    "Down": ("ArrowDown", "ArrowDown", 40),
    "Escape": ("Escape", "Escape", 27),
    "Tab": ("Tab", "Tab", 9),
}


class Chromium(engines.Browser):
    """One headless Chromium with a profile of its own, ended with close()."""

    engine = "chromium"
    touch = True
    network_speed = True

    def __init__(self, executable, scratch, log_path):
        self.profile = tempfile.mkdtemp(prefix="profile-", dir=scratch)
        commands_read, self._commands = os.pipe()
        self._replies, replies_write = os.pipe()
        args = [executable, "--headless=new", "--remote-debugging-pipe", f"--user-data-dir={self.profile}",
                # No connection anywhere: this machine's network is closed.
                "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-quic", "--disable-extensions",
                "--metrics-recording-only", "--password-store=basic",
                # WebGL in software, and colours as the page gives them.
                "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--force-color-profile=srgb",
                "--window-size=800,640", "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            # Chromium's sandbox refuses to start as root.
            args.insert(1, "--no-sandbox")

        def pipes_as_3_and_4():
            os.dup2(commands_read, 3)
            os.dup2(replies_write, 4)

        self._log = open(log_path, "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log,
                                        preexec_fn=pipes_as_3_and_4, pass_fds=(3, 4), start_new_session=True)
        os.close(commands_read)
        os.close(replies_write)
        self._next_id = 0
        self._lock = threading.Condition()
        self._replies_by_id = {}
        self._listeners = []
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # tab_setup(tab), when set, runs in every new tab before it loads
        # its page: the place for a window size or a network's speed.
        self.tab_setup = None

    # -- the protocol ---------------------------------------------------------

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._replies, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                with self._lock:
                    self._closed = True
                    self._lock.notify_all()
                return
            pending += chunk
            *messages, pending = pending.split(b"\0")
            for raw in messages:
                message = json.loads(raw)
                if "id" in message:
                    with self._lock:
                        self._replies_by_id[message["id"]] = message
                        self._lock.notify_all()
                else:
                    for listener in list(self._listeners):
                        listener(message)

    def listen(self, listener):
        """listener(event) is called, on the reader's thread, for every event."""
        self._listeners.append(listener)

    def send(self, method, params=None, session=None, timeout=30):
        """Sends one command and waits for its reply; its result."""
        with self._lock:
            self._next_id += 1
            command_id = self._next_id
        message = {"id": command_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while command_id not in self._replies_by_id:
                if self._closed:
                    raise ChromiumError(f"{method}: Chromium has gone")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise ChromiumError(f"{method}: no reply within {timeout} s")
                self._lock.wait(left)
            reply = self._replies_by_id.pop(command_id)
        if "error" in reply:
            raise ChromiumError(f"{method}: {reply['error'].get('message')}")
        return reply.get("result", {})

    def open_tab(self, url, before_load="", setup=None):
        """A new tab at url, as a Tab; before_load runs in it before any of
        the page's own scripts, setup(tab) (or tab_setup) before it loads."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        tab = Tab(self, target, session)
        tab.prepare(before_load)
        setup = setup or self.tab_setup
        if setup is not None:
            setup(tab)
        tab.send("Page.navigate", {"url": url})
        return tab

    def page_pids(self):
        # The renderer processes; Chromium rewrites its command line as one
        # string.
        return engines.descendants(self.process.pid, b"--type=renderer")

    def open_window(self):
        # Headless Chromium keeps every window focused.
        return None

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("Browser.close", timeout=5)
            except ChromiumError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        for fd in (self._commands, self._replies):
            try:
                os.close(fd)
            except OSError:
                pass
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Tab(engines.Tab):
    """One page: its console lines gathered as they come."""

    def __init__(self, browser, target, session):
        super().__init__()
        self.browser = browser
        self.target = target
        self.session = session
        browser.listen(self._event)

    def _event(self, event):
        if event.get("sessionId") != self.session:
            return
        method, params = event["method"], event["params"]
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(arg.get("value", arg.get("description", ""))) for arg in params["args"])
            with self._console_lock:
                self.console.append(text)
                self.console_times.append(params.get("timestamp", 0.0))
                if params["type"] in ("error", "assert"):
                    self.errors.append(f"console.{params['type']}: {text}")
        elif method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            with self._console_lock:
                self.console.append("uncaught: " + text)
                self.console_times.append(params.get("timestamp", 0.0))
                self.errors.append("uncaught: " + text)
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            with self._console_lock:
                self.errors.append(f"browser: {params['entry']['text']} {params['entry'].get('url', '')}")
        elif method.startswith("Network."):
            self._network(method, params)
        elif method == "Page.fileChooserOpened":
            self.choosers.put(params)

    def _network(self, method, params):
        with self._console_lock:
            if method == "Network.requestWillBeSent" and "request" in params:
                self.requests[params["requestId"]] = {"url": params["request"]["url"], "status": None,
                                                      "bytes": 0, "from_worker": False, "failed": None}
                return
            request = self.requests.get(params.get("requestId"))
            if request is None:
                return
            if method == "Network.responseReceived":
                request["status"] = params["response"]["status"]
                request["from_worker"] = params["response"].get("fromServiceWorker", False)
            elif method == "Network.loadingFinished":
                request["bytes"] = params["encodedDataLength"]
            elif method == "Network.loadingFailed":
                request["failed"] = params.get("errorText", "failed")

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def prepare(self, before_load):
        self.send("Runtime.enable")
        self.send("Page.enable")
        self.send("Network.enable")
        self.send("Log.enable")
        # One CSS pixel a screen pixel, whatever the machine.
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": 800, "height": 640, "deviceScaleFactor": 1, "mobile": False})
        if before_load:
            self.send("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (awaited when it
        is a promise). Asked while the tab goes to a new page, it is asked
        again of the new one."""
        result = self.asked_again_while_leaving(
            lambda: self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                   "awaitPromise": True}),
            ("navigated or closed", "Cannot find context", "Execution context was destroyed"))
        if "exceptionDetails" in result:
            raise ChromiumError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def key(self, name, down):
        key, code, virtual = KEYS[name]
        params = {"type": "keyDown" if down else "keyUp", "key": key, "code": code,
                  "windowsVirtualKeyCode": virtual, "nativeVirtualKeyCode": virtual}
        if down and name == "Return":
            params["text"] = "\r"
        self.send("Input.dispatchKeyEvent", params)

    def click(self, x, y):
        """A left click at (x, y) of the page, as the mouse makes it."""
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "buttons": 1 if kind == "mousePressed" else 0,
                                                   "clickCount": 1})

    def touch(self, kind, points=()):
        """One touch event: kind "touchStart", "touchMove", "touchEnd" or
        "touchCancel", with the fingers down at points [(x, y), ...]."""
        self.send("Input.dispatchTouchEvent",
                  {"type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, (x, y) in enumerate(points)]})

    def swipe(self, start, end, steps=6, pause=0.016):
        """A finger down at start, drawn to end, lifted."""
        (x0, y0), (x1, y1) = start, end
        self.touch("touchStart", [start])
        for step in range(1, steps + 1):
            time.sleep(pause)
            self.touch("touchMove", [(x0 + (x1 - x0) * step / steps, y0 + (y1 - y0) * step / steps)])
        time.sleep(pause)
        self.touch("touchEnd")

    def tap(self, x, y):
        self.touch("touchStart", [(x, y)])
        time.sleep(0.03)
        self.touch("touchEnd")

    def emulate_device(self, width, height, scale=1, mobile=False, touch=False):
        """The window's size in CSS pixels, its pixels' size, and a phone's
        ways (a touch screen, the viewport meta tag honoured) or a desktop's."""
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5 if touch else 1})

    def emulate_network(self, bytes_a_second=-1, latency_ms=0, offline=False):
        """The network's download and upload speed (-1: as it is), its
        latency, or no network at all."""
        self.send("Network.emulateNetworkConditions",
                  {"offline": offline, "latency": latency_ms, "downloadThroughput": bytes_a_second,
                   "uploadThroughput": bytes_a_second})

    def reload(self):
        self.send("Page.reload", {"ignoreCache": False})

    def screenshot(self, clip):
        """The PNG bytes of the area clip = (x, y, width, height) as shown."""
        x, y, width, height = clip
        data = self.send("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": False,
            "clip": {"x": x, "y": y, "width": width, "height": height, "scale": 1}})["data"]
        return base64.b64decode(data)

    def bring_to_front(self):
        self.send("Page.bringToFront")

    def choose_file(self, opening, path):
        # Headless Chromium shows no chooser: it is told of, and answered.
        self.send("Page.setInterceptFileChooserDialog", {"enabled": True})
        try:
            chooser = self.file_chooser_opened_by(opening)
            self.send("DOM.setFileInputFiles", {"files": [path], "backendNodeId": chooser["backendNodeId"]})
        finally:
            self.send("Page.setInterceptFileChooserDialog", {"enabled": False})

    def save_downloads_in(self, folder):
        """What the page downloads from now on goes into folder, unasked."""
        self.browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})

    def close(self):
        try:
            self.browser.send("Target.closeTarget", {"targetId": self.target}, timeout=10)
        except ChromiumError:
            pass
