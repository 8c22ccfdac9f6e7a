"""Runs Moonline in a real X server: Xvfb with openbox on it, the game in a
fresh working directory of its own, keys sent through XTEST, pictures taken
of its window, the window closed through the window manager.

Every wait polls for a condition and has a bound. Every process started here
runs in a process group of its own, and whatever is still running when a
test ends is ended, failed test or not.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import damage
import pictures
from builds import LINUX
from waiting import WAIT_SCALE, WaitTimeout, wait_for

MOONLINE = os.environ.get("MOONLINE_BIN", "")
DATA_DIR = os.environ.get("MOONLINE_DATA", "")
ARTIFACTS = os.environ.get("MOONLINE_E2E_ARTIFACTS") or os.path.join(tempfile.gettempdir(), "moonline-e2e")

# What the game logs when start-up is over: the load of the last image, done
# or not. The frame loop runs from then on.
STARTED_UP = re.compile(r"^image data/Item\.png: ", re.M)
# What the game logs when its sound, readied beside the title, is ready or
# will not be: the soundfont loaded, or the reason it runs silent.
SOUND_READY = re.compile(r"^(soundfont .*: loaded|.*; the game runs silent)$", re.M)


class ScreenshotFailed(RuntimeError):
    pass


def tool(args, env, timeout=10, check=True):
    """Runs an X tool; its stdout as text."""
    done = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def end_process_group(process, grace=3.0):
    """Ends a process we started, with its children: TERM, then KILL."""
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait(timeout=10)


def clean_environment():
    """The caller's environment without anything that would steer the game,
    SDL or the X tools somewhere else."""
    env = dict(os.environ)
    for name in list(env):
        if name.startswith("SDL_") or name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "MOONLINE_SOUNDFONT",
                                              "XDG_RUNTIME_DIR"):
            del env[name]
    return env


class XServer:
    """Xvfb on a display number it picks itself, 1024x768x24 unless told
    another size, with openbox."""

    WIDTH = 1024
    HEIGHT = 768

    def __init__(self, scratch, size=(WIDTH, HEIGHT), args=(), depth=24):
        self.scratch = scratch
        self.width, self.height = size
        # Bits a pixel: at 16 the window's pixels cannot take the frame's.
        self.depth = depth
        # More of Xvfb's options: ("-extension", "MIT-SHM") leaves one out.
        self.args = list(args)
        self.xvfb = None
        self.openbox = None
        self.display = None
        self.env = None

    def start(self):
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x{self.depth}",
                 "-nolisten", "tcp", "-noreset", *self.args],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(self.scratch, "xvfb.log"), "wb"), start_new_session=True)
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not report its display within 20 s")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError(f"Xvfb ended at start: {self._xvfb_log()}")
                number += chunk
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        self.display = ":" + number.decode().strip()
        self.env = clean_environment()
        self.env["DISPLAY"] = self.display

        self.start_window_manager()

    def start_window_manager(self, config="/etc/xdg/openbox/rc.xml"):
        """openbox with the settings of `config` (its stock ones unless told
        others) and a home of its own, so that nobody's own configuration
        changes what it does; back once it shows windows."""
        # openbox names itself the window manager before it has finished
        # starting, and now and then one never shows a window at all: SDL
        # then waits for ever for the game's. A window of the harness's own,
        # shown and gone, tells that openbox shows windows; an openbox that
        # shows none is told on stderr, with where its threads stand, and
        # started once more.
        for attempt in (1, 2):
            self.launch_window_manager(config)
            failed = self.window_shown_and_gone()
            if failed is None:
                return
            print(f"\nopenbox on {self.display} (start {attempt}): {failed}; "
                  f"{self.window_manager_state()}\n{where_threads_stand(self.openbox.pid)}", file=sys.stderr)
            end_process_group(self.openbox)
            self.openbox = None
        raise RuntimeError(f"openbox on {self.display} showed no window, started twice")

    def launch_window_manager(self, config):
        home = os.path.join(self.scratch, "openbox-home")
        os.makedirs(home, exist_ok=True)
        openbox_env = dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local"))
        args = ["openbox"]
        if os.path.exists(config):
            args += ["--config-file", config]
        self.openbox = subprocess.Popen(args, env=openbox_env, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(self.scratch, "openbox.log"), "ab"),
                                        start_new_session=True)
        wait_for(lambda: self.openbox.poll() is not None or
                 "Openbox" in tool(["wmctrl", "-m"], self.env, check=False),
                 15, "openbox managing the display")
        if self.openbox.poll() is not None:
            raise RuntimeError(f"openbox ended at start: {self.window_manager_state()}")

    def window_shown_and_gone(self):
        """None once a window of the harness's own has been shown and is
        gone again, else what did not happen."""
        title = f"moonline-harness-probe-{os.getpid()}"
        probe = subprocess.Popen(["xmessage", "-title", title, "-timeout", "60", "probe"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

        def probe_windows():
            return tool(["xdotool", "search", "--name", f"^{title}$"], self.env, check=False).split()

        def probe_shown():
            return any("IsViewable" in tool(["xwininfo", "-id", window], self.env, check=False)
                       for window in probe_windows())

        try:
            wait_for(probe_shown, 10, "a first window shown")
        except WaitTimeout as timeout_error:
            return str(timeout_error)
        finally:
            end_process_group(probe)
        try:
            wait_for(lambda: not probe_windows(), 15, "the first window gone")
        except WaitTimeout as timeout_error:
            return str(timeout_error)
        return None

    def window_manager_state(self):
        """Whether openbox runs, and the end of what it wrote."""
        if self.openbox is None:
            return "no window manager"
        code = self.openbox.poll()
        try:
            with open(os.path.join(self.scratch, "openbox.log"), errors="replace") as f:
                said = f.read()[-2000:].strip()
        except OSError:
            said = ""
        state = "openbox running" if code is None else f"openbox ended (exit {code})"
        return f"{state}; it wrote: {said or '(nothing)'}"

    def _xvfb_log(self):
        try:
            with open(os.path.join(self.scratch, "xvfb.log"), errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        end_process_group(self.openbox)
        end_process_group(self.xvfb)
        self.openbox = None
        self.xvfb = None


class Player:
    """What a test does with a running game, whatever runs it: keys held
    until something shows, the log and the screen waited on. A subclass
    gives log(), running(), ended_how(), activate(), keydown(), keyup() and
    screenshot(), and has name, build (builds.py), held (the keys down),
    last_frame and tune_line."""

    tune_line = re.compile(r"^music data/kusomusic\.mid: ", re.M)

    def release_keys(self):
        """Lets go of every key still held: the X server keeps them down for
        whatever runs next on it."""
        for key in list(self.held):
            self.keyup(key, check=False)

    def log_lines(self):
        return self.log().splitlines()

    def wait_log(self, pattern, timeout=10, what=None, interval=0.05):
        """Waits until Log.txt has a line matching the regular expression;
        gives the match."""
        regex = re.compile(pattern, re.M)

        def seen():
            if not self.running() and not regex.search(self.log()):
                raise AssertionError(f"{self.name}: the game ended ({self.ended_how()}) "
                                     f"before logging {what or pattern!r}")
            return regex.search(self.log())

        return wait_for(seen, timeout, what or f"{self.name}: Log.txt line {pattern!r}", interval)

    def hold_until(self, key, condition, timeout, what, interval=0.05):
        """Holds a key until condition() is true, then lets it go. (The game
        reads keys once a frame: a tap shorter than a frame may be missed.)"""
        self.keydown(key)
        try:
            return wait_for(condition, timeout, what, interval)
        finally:
            self.keyup(key)

    def start_a_game(self, *keys, timeout=10):
        """Holds `keys`, and Return until the game has started a game (a new
        "music data/kusomusic.mid:" line in the log, tune started or not);
        lets Return go and keeps the other keys held."""
        tune = self.tune_line
        before = len(tune.findall(self.log()))
        self.activate()
        for key in keys:
            self.keydown(key)
        # Polled often: a short game may be over within a quarter of a second,
        # and Return still held then would leave its game-over screen at once.
        self.hold_until("Return", lambda: len(tune.findall(self.log())) > before, timeout,
                        f"{self.name}: a game start", interval=0.005)

    def count_log(self, pattern):
        return len(re.findall(pattern, self.log(), re.M))

    def wait_frame(self, condition, timeout, what, explain=None):
        """Takes screenshots until one satisfies condition(frame); gives it.
        On a timeout, explain(last frame) tells what was seen instead."""
        def check():
            if not self.running():
                raise AssertionError(f"{self.name}: the game ended ({self.ended_how()}) "
                                     f"while waiting for {what}")
            try:
                frame = self.screenshot()
            except ScreenshotFailed:
                return None  # the window is being mapped or restored: try again
            return frame if condition(frame) else None
        try:
            return wait_for(check, timeout, f"{self.name}: {what}", interval=0.02)
        except WaitTimeout as timeout_error:
            if explain is None or self.last_frame is None:
                raise
            raise WaitTimeout(f"{timeout_error}; the last screenshot: {explain(self.last_frame)}") from None

    def wait_scene(self, art, scene, timeout=10):
        """Waits for a screenshot that shows exactly the scene."""
        return self.wait_frame(lambda frame: pictures.matches_scene(frame, art, scene), timeout, repr(scene),
                               lambda frame: pictures.describe_mismatches(
                                   pictures.scene_mismatches(frame, art, scene)))


class Game(Player):
    """One run of the game in a fresh working directory.

    The working directory holds data/ with a link to each built asset, so a
    test can put a damaged file of its own in place of any of them, and a
    runtime directory of its own unless `runtime_dir` shares one. The
    single-instance lock is the X display's: the games of one test class,
    which share its X server, are one copy, and no other test run's meet
    them. Sound goes to a file by default (SDL's disk audio driver).
    """

    # What the game logs at the end of start-up and at each game start; the
    # program it runs (None: MOONLINE). A Windows build (tests/windows) has
    # its own.
    started_up = STARTED_UP
    sound_ready = SOUND_READY
    program = None
    build = LINUX

    def __init__(self, test, name, env=None, runtime_dir=None, unset=(), command_prefix=(), start=True,
                 beside=None, args=()):
        self.test = test
        # The game's own command-line options.
        self.args = list(args)
        self.name = name
        # `beside`: another game whose working directory this one shares.
        self.owns_workdir = beside is None
        if beside is None:
            self.workdir = tempfile.mkdtemp(prefix=f"moonline-{name}-")
            self.data = os.path.join(self.workdir, "data")
            os.mkdir(self.data)
            for asset in pictures.ASSET_FILES:
                os.symlink(os.path.join(DATA_DIR, asset), os.path.join(self.data, asset))
        else:
            self.workdir = beside.workdir
            self.data = beside.data
            runtime_dir = runtime_dir or beside.runtime_dir
        if runtime_dir is None:
            runtime_dir = os.path.join(self.workdir, "runtime")
            os.mkdir(runtime_dir, 0o700)
        self.runtime_dir = runtime_dir
        self.audio_file = os.path.join(self.workdir, f"{name}-audio.raw")
        self.env = dict(test.x.env, XDG_RUNTIME_DIR=runtime_dir, SDL_AUDIODRIVER="disk",
                        SDL_DISKAUDIOFILE=self.audio_file)
        self.env.update(env or {})
        for name_ in unset:
            self.env.pop(name_, None)
        self.command_prefix = list(command_prefix)
        self.process = None
        self.window = None
        self.held = []
        self.last_frame = None
        self.last_frame_path = None
        self.last_frame_between = None
        self.exit_code = None
        self.finished = False
        test.games.append(self)
        test.addCleanup(self.finish)
        if start:
            self.start()

    # -- the process ---------------------------------------------------------

    def damage(self, asset, kind):
        """Puts a damaged file in place of one asset (see damage.py)."""
        path = os.path.join(self.data, asset)
        os.unlink(path)
        damage.make(kind, asset, path, os.path.join(DATA_DIR, asset))

    def start(self):
        self.started_at = time.monotonic()
        self.stdout = open(os.path.join(self.workdir, f"{self.name}-stdout.txt"), "wb")
        self.stderr = open(os.path.join(self.workdir, f"{self.name}-stderr.txt"), "wb")
        self.process = subprocess.Popen(self.command_prefix + [self.program or MOONLINE] + self.args, cwd=self.workdir,
                                        env=self.env, stdin=subprocess.DEVNULL, stdout=self.stdout, stderr=self.stderr,
                                        start_new_session=True)
        return self

    def running(self):
        return self.process is not None and self.process.poll() is None

    def ended_how(self):
        return f"exit {self.process.returncode}"

    def wait_exit(self, timeout=10):
        timeout *= WAIT_SCALE
        try:
            self.exit_code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.name}: the game did not end within {timeout:g} s") from None
        self.release_keys()
        return self.exit_code

    def log(self):
        try:
            with open(os.path.join(self.workdir, "Log.txt"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stderr_text(self):
        self.stderr.flush()
        with open(os.path.join(self.workdir, f"{self.name}-stderr.txt"), errors="replace") as f:
            return f.read()

    def stdout_text(self):
        self.stdout.flush()
        with open(os.path.join(self.workdir, f"{self.name}-stdout.txt"), errors="replace") as f:
            return f.read()

    def told(self, pattern, timeout=10, close=True):
        """What the player was told where they look, once it matches the
        regular expression: here the terminal, stdout and stderr. (A Windows
        build shows it in a message box too, which `close` presses OK on.)"""
        regex = re.compile(pattern, re.M)
        return wait_for(lambda: (lambda text: text if regex.search(text) else None)(
            self.stdout_text() + self.stderr_text()), timeout, f"{self.name}: told {pattern!r}")

    def boxes(self):
        """The message boxes the game shows: none on this system."""
        return []

    def finish(self):
        """Ends whatever is left of this run and keeps its log and last
        screenshot next to the test's other results. Runs once."""
        if self.finished:
            return
        self.finished = True
        self.release_keys()
        if self.running():
            end_process_group(self.process)
        for f in (getattr(self, "stdout", None), getattr(self, "stderr", None)):
            if f is not None:
                f.close()
        for kept, as_name in (("Log.txt", f"{self.name}-Log.txt"), (f"{self.name}-stderr.txt",) * 2):
            try:
                shutil.copy(os.path.join(self.workdir, kept), os.path.join(self.test.artifacts, as_name))
            except OSError:
                pass
        if self.owns_workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    # -- the window ----------------------------------------------------------

    def x(self, *args, check=True, timeout=10):
        return tool(list(args), self.test.x.env, check=check, timeout=timeout)

    def find_window(self):
        found = self.x("xdotool", "search", "--all", "--pid", str(self.process.pid), "--name", "^DxLib$",
                       check=False).split()
        return int(found[0]) if found else None

    def wait_window(self, timeout=20):
        """Waits for the game's window to be on the screen and for start-up to
        be over; gives the window id."""
        def viewable():
            if not self.running():
                raise AssertionError(f"{self.name}: the game ended (exit {self.process.returncode}) "
                                     f"before its window showed; stderr: {self.stderr_text()}")
            window = self.find_window()
            if window and "IsViewable" in self.x("xwininfo", "-id", str(window), check=False):
                return window
            return None

        try:
            self.window = wait_for(viewable, timeout, f"{self.name}: the window")
        except WaitTimeout as timeout_error:
            # A start that never ends: where each of the game's threads
            # stands, and whether it was kept from a processor, tell why.
            raise WaitTimeout(f"{timeout_error}\n{self.test.x.window_manager_state()}\n"
                              f"{where_threads_stand(self.process.pid)}") from None
        self.wait_log(self.started_up.pattern, timeout, "the end of start-up")
        if self.sound_ready is not None:
            self.wait_log(self.sound_ready.pattern, timeout, "the sound ready, or the reason it is not")
        return self.window

    def kept_waiting(self):
        """How long the game's main thread, the one that paces the frames, has
        so far been kept from running by other programs, in seconds. (The X
        server's waits are left out: most of them hold up nothing of the
        game's.)"""
        return kept_waiting_seconds([self.process.pid])

    def window_info(self):
        return self.x("xwininfo", "-id", str(self.window))

    def caption(self):
        """The window's title, as xwininfo gives it."""
        return re.search(r'"(.*)"\s*$', self.window_info().splitlines()[1]).group(1)

    def activate(self, timeout=30):
        """Gives the window the keyboard focus, so that XTEST keys reach it."""
        def focused():
            self.x("xdotool", "windowactivate", "--sync", str(self.window), check=False, timeout=5)
            return self.x("xdotool", "getwindowfocus", check=False).strip() == str(self.window)
        wait_for(focused, timeout, f"{self.name}: keyboard focus on the window", interval=0.05)

    def keydown(self, key):
        self.x("xdotool", "keydown", key)
        self.held.append(key)

    def keyup(self, key, check=True):
        self.x("xdotool", "keyup", key, check=check)
        if key in self.held:
            self.held.remove(key)

    def key(self, combination):
        self.x("xdotool", "key", combination)

    def minimise(self):
        self.x("xdotool", "windowminimize", "--sync", str(self.window))

    def close(self):
        """Closes the window through the window manager, as its close box does."""
        self.x("wmctrl", "-i", "-c", hex(self.window))

    # -- pictures ------------------------------------------------------------

    # Where the frame lies in the client area, and at what scale: (x, y,
    # scale). Screenshots give the frame at 1x, a pixel from each block; the
    # whole client area is kept as the last window.
    frame_place = (0, 0, 1)
    last_window = None

    def screenshot(self):
        """A picture of the frame in the window's client area (at 1x), kept
        as the last screenshot, with the clock's readings before and after it
        was taken."""
        taking = time.monotonic()
        data = subprocess.run(["import", "-window", str(self.window), "-depth", "8", "ppm:-"],
                              env=self.test.x.env, capture_output=True, timeout=10)
        self.last_frame_between = (taking, time.monotonic())
        if data.returncode != 0:
            raise ScreenshotFailed(f"import failed: {data.stderr.decode(errors='replace').strip()}")
        # When the picture was taken, near enough: halfway through.
        self.last_shot_at = (taking + time.monotonic()) / 2
        self.last_window = pictures.Frame.from_bytes(data.stdout)
        self.last_frame = self.last_window
        if self.frame_place != (0, 0, 1):
            self.last_frame = self.last_window.unscaled(*self.frame_place)
        self.last_frame_path = os.path.join(self.test.artifacts, f"{self.name}-last.png")
        self.last_frame.save_png(self.last_frame_path)
        return self.last_frame

    # -- sound ---------------------------------------------------------------

    def audio_position(self):
        """How many bytes of sound the disk driver has written so far."""
        try:
            return os.path.getsize(self.audio_file)
        except OSError:
            return 0


class XTestCase(unittest.TestCase):
    """A test class with one X server for all its tests. When a test fails,
    the path of each game's last screenshot and its Log.txt are printed."""

    x = None
    # The X server's screen, its bits a pixel, and more of its options.
    screen = (XServer.WIDTH, XServer.HEIGHT)
    screen_depth = 24
    server_args = ()

    @classmethod
    def setUpClass(cls):
        if not MOONLINE or not os.path.exists(MOONLINE):
            raise RuntimeError(f"the game is not built: MOONLINE_BIN={MOONLINE!r}")
        cls.scratch = tempfile.mkdtemp(prefix="moonline-x-")
        cls.x = XServer(cls.scratch, cls.screen, cls.server_args, cls.screen_depth)
        try:
            cls.x.start()
        except BaseException:
            cls.x.stop()
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.games = []
        self.artifacts = os.path.join(ARTIFACTS, self.id().replace("__main__.", ""))
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts, exist_ok=True)

    def run(self, result=None):
        result = result if result is not None else self.defaultTestResult()
        before = len(result.failures) + len(result.errors)
        outcome = super().run(result)
        if len(result.failures) + len(result.errors) > before:
            self.report_games()
        return outcome

    def report_games(self):
        for game in getattr(self, "games", []):
            print(f"\n--- {self.id()}: game {game.name!r}", file=sys.stderr)
            if game.last_frame_path:
                print(f"last screenshot: {game.last_frame_path}", file=sys.stderr)
            log_path = os.path.join(self.artifacts, f"{game.name}-Log.txt")
            try:
                with open(log_path, errors="replace") as f:
                    text = re.sub("\0+", lambda run: f"<{len(run.group())} NUL bytes>", f.read())
                    print(f"Log.txt ({log_path}):\n{text}", file=sys.stderr)
            except OSError:
                print("no Log.txt", file=sys.stderr)
            try:
                with open(os.path.join(self.artifacts, f"{game.name}-stderr.txt"), errors="replace") as f:
                    print(f"stderr:\n{f.read()[-4000:]}", file=sys.stderr)
            except OSError:
                pass

    # The driver of this test's build.
    driver = Game

    def new_game(self, name, damaged=None, **options):
        """A game of this test's build, started and past its start-up;
        `damaged` maps assets to the kind of damage put in their place."""
        game = self.driver(self, name, start=False, **options)
        for asset, kind in (damaged or {}).items():
            game.damage(asset, kind)
        game.start()
        game.wait_window(game.build.window_seconds)
        return game

    def linux_game(self, name):
        """The Linux build, started, for a picture to compare with."""
        game = Game(self, name)
        game.wait_window()
        return game

    def finish_games(self):
        """Ends every game of this test now, not only when the test is over."""
        for game in self.games:
            game.finish()

    # -- common steps --------------------------------------------------------

    def art(self, missing=()):
        return pictures.Art(DATA_DIR, missing)

    def assertLogOrder(self, game, *patterns):
        """The log has lines matching the patterns in this order."""
        lines = game.log_lines()
        at = -1
        for pattern in patterns:
            regex = re.compile(pattern)
            following = [i for i in range(at + 1, len(lines)) if regex.search(lines[i])]
            self.assertTrue(following, f"no line {pattern!r} after line {at + 1} of Log.txt:\n" + "\n".join(lines))
            at = following[0]
        return at

    def close_and_expect_exit(self, game, code=0, timeout=10):
        game.close()
        exit_code = game.wait_exit(timeout)
        if exit_code != code and code == 0 and leak_check_crashed(game.stderr_text()) \
                and game.log_lines()[-1:] == ["shutdown"]:
            # The sanitizer build's leak check runs as the process exits; now
            # and then its own thread-stopping tracer crashes (a known fault
            # of the sanitizer runtime), and the process ends with 1 with no
            # leak found or not. The game itself had shut down in order.
            print(f"\n{game.name}: LeakSanitizer's tracer crashed at exit, after an orderly shutdown; "
                  "the exit is taken as 0 and the leak check as not made", file=sys.stderr)
            return
        self.assertEqual(exit_code, code, f"{game.name}: exit code; stderr: {game.stderr_text()}")


def leak_check_crashed(stderr):
    """The sanitizer runtime's own crash in its leak check at exit, and no
    report of a leak or another error."""
    return ("Tracer caught signal" in stderr and "LeakSanitizer has encountered a fatal error" in stderr
            and "ERROR: LeakSanitizer: detected memory leaks" not in stderr and "ERROR: AddressSanitizer" not in stderr
            and "runtime error" not in stderr)


def process_cpu_seconds(pid):
    """The processor time a process has used so far, all its threads, user
    and system."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def where_threads_stand(pid):
    """Each thread of a running process: its state, its time on a processor
    and kept waiting for one, and its stack, as gdb reads it."""
    lines = []
    try:
        for task in sorted(os.listdir(f"/proc/{pid}/task"), key=int):
            base = f"/proc/{pid}/task/{task}"
            try:
                with open(f"{base}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
                with open(f"{base}/schedstat") as f:
                    ran, waited = (int(n) / 1e9 for n in f.read().split()[:2])
                with open(f"{base}/wchan") as f:
                    wchan = f.read().strip() or "-"
                with open(f"{base}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            lines.append(f"thread {task} ({name}): state {state}, ran {ran:.3f} s, "
                         f"kept waiting {waited:.3f} s, in {wchan}")
    except OSError as error:
        return f"threads of {pid}: not readable ({error})"
    if shutil.which("gdb"):
        try:
            stacks = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"],
                                    capture_output=True, text=True, timeout=60).stdout
            lines.append(re.sub(r"(?m)^(?!Thread|#).*\n", "", stacks))
        except (OSError, subprocess.TimeoutExpired) as error:
            lines.append(f"gdb: {error}")
    return "\n".join(lines)


def kept_waiting_seconds(pids):
    """How long the main threads of the processes have so far been ready to
    run and kept waiting for a processor, in all."""
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
                total += int(f.read().split()[1])
        except (OSError, IndexError, ValueError):
            pass
    return total / 1e9


def main_thread_counts(pid):
    """The process's main thread so far: its time on a processor and its
    time ready to run and kept waiting for one, in seconds, and how many
    times it has gone to sleep and been woken."""
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        ran, waited = f.read().split()[:2]
    with open(f"/proc/{pid}/task/{pid}/status") as f:
        sleeps = re.search(r"^voluntary_ctxt_switches:\s+(\d+)$", f.read(), re.M).group(1)
    return int(ran) / 1e9, int(waited) / 1e9, int(sleeps)


def main_thread_use(pid, seconds):
    """What the process's main thread does over the next `seconds`: the
    share of the time it wants a processor (on one, or ready and kept
    waiting for one), and how many times a second it wakes from a sleep.
    A thread that spins wants a processor all the time, a share near 1
    however busy the machine; one that polls in a tight loop of system
    calls wakes thousands of times a second. Neither figure grows on a
    slower machine."""
    ran, waited, sleeps = main_thread_counts(pid)
    start = time.monotonic()
    time.sleep(seconds)
    ran_after, waited_after, sleeps_after = main_thread_counts(pid)
    elapsed = time.monotonic() - start
    return ((ran_after - ran) + (waited_after - waited)) / elapsed, (sleeps_after - sleeps) / elapsed


def cpu_use(pid, seconds):
    """How many cores a process keeps busy over the next `seconds`."""
    before = process_cpu_seconds(pid)
    start = time.monotonic()
    time.sleep(seconds)
    return (process_cpu_seconds(pid) - before) / (time.monotonic() - start)
