"""Headless Chromium driven over its DevTools pipe, with nothing but
Python's standard library: pages opened, scripts run in them, keys typed,
screenshots taken, console lines and the page's sound collected.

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


class ChromiumError(RuntimeError):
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
}


class Chromium:
    """One headless Chromium with a profile of its own, ended with close()."""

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

    def open_tab(self, url, before_load="", bytes_a_second=None):
        """A new tab at url, as a Tab; before_load runs in it before any of
        the page's own scripts. With bytes_a_second, its downloads are
        throttled to that speed."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        tab = Tab(self, target, session)
        tab.prepare(before_load)
        if bytes_a_second is not None:
            tab.send("Network.enable")
            tab.send("Network.emulateNetworkConditions",
                     {"offline": False, "latency": 20, "downloadThroughput": bytes_a_second,
                      "uploadThroughput": -1})
        tab.send("Page.navigate", {"url": url})
        return tab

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


class Tab:
    """One page: its console lines gathered as they come."""

    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session
        self.console = []
        self.console_times = []  # when each line came, in ms of the wall clock
        self._console_lock = threading.Lock()
        browser.listen(self._event)

    def _event(self, event):
        if event.get("sessionId") != self.session:
            return
        if event["method"] == "Runtime.consoleAPICalled":
            text = " ".join(str(arg.get("value", arg.get("description", ""))) for arg in event["params"]["args"])
            with self._console_lock:
                self.console.append(text)
                self.console_times.append(event["params"].get("timestamp", 0.0))
        elif event["method"] == "Runtime.exceptionThrown":
            details = event["params"]["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text", "")
            with self._console_lock:
                self.console.append("uncaught: " + text)
                self.console_times.append(event["params"].get("timestamp", 0.0))

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def prepare(self, before_load):
        self.send("Runtime.enable")
        self.send("Page.enable")
        # One CSS pixel a screen pixel, whatever the machine.
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": 800, "height": 640, "deviceScaleFactor": 1, "mobile": False})
        if before_load:
            self.send("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})

    def console_lines(self):
        with self._console_lock:
            return list(self.console)

    def console_time(self, line):
        """When the first console line equal to `line` came, in ms."""
        with self._console_lock:
            return self.console_times[self.console.index(line)]

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page (awaited when it
        is a promise)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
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

    def screenshot(self, clip):
        """The PNG bytes of the area clip = (x, y, width, height) as shown."""
        x, y, width, height = clip
        data = self.send("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": False,
            "clip": {"x": x, "y": y, "width": width, "height": height, "scale": 1}})["data"]
        return base64.b64decode(data)

    def bring_to_front(self):
        self.send("Page.bringToFront")

    def close(self):
        try:
            self.browser.send("Target.closeTarget", {"targetId": self.target}, timeout=10)
        except ChromiumError:
            pass
