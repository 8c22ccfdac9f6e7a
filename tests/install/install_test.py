#!/usr/bin/env python3
"""Installs Moonline into a throw-away prefix and checks it the way a
player's desktop meets it.

    install_test.py launch   BUILD   the launcher's folder and data link, and
                                     the installed game under Xvfb
    install_test.py metadata BUILD   desktop entry, AppStream metainfo, icons,
                                     manual page, copyright, and the
                                     changelog and release notes as
                                     CHANGELOG.md says them
    install_test.py uninstall BUILD  scripts/uninstall.sh after whole, repeated
                                     and half installs, and what it refuses
    install_test.py play_build BUILD the install after scripts/play.sh's build
                                     in a build folder of its own, and the
                                     refusal of a half-built one
    install_test.py changelog BUILD  the CHANGELOG.md forms the build refuses
    install_test.py package  BUILD   the Debian package that cpack makes, and
                                     what lintian says of it

Every wait has a bound, and every process started here is ended, failed
check or not. Pictures are read with Pillow.
"""

import configparser
import contextlib
import email.utils
import fcntl
import gzip
import os
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from waiting import wait_for  # noqa: E402

APP_ID = "io.github.moonline.Moonline"
GAME = "libexec/moonline/moonline"
LAUNCHER = "bin/moonline"
# Debian keeps games' commands in /usr/games; a source install uses bin/.
PACKAGE_LAUNCHER = "games/moonline"
ASSETS = "share/moonline/data"
DESKTOP = f"share/applications/{APP_ID}.desktop"
METAINFO = f"share/metainfo/{APP_ID}.metainfo.xml"
ICON = "share/icons/hicolor/{0}x{0}/apps/moonline.png"
MANUAL = "share/man/man6/moonline.6.gz"
COPYRIGHT = "share/doc/moonline/copyright"
CHANGELOG = "share/doc/moonline/changelog.gz"

# A stand-in for the game: tells the arguments it was given, a line each,
# where it was started and which process started it (the launcher execs the
# game, so that is the launcher's own parent), and exits with a code of its
# own, which the launcher must hand back.
STUB_GAME = "#!/bin/sh\nfor a; do echo \"arg $a\"; done\npwd -P\necho \"$PPID\"\nexit 7\n"
STUB_EXIT = 7


class Checks:
    """Collects failed checks, so that one run reports all of them."""

    def __init__(self):
        self.failed = []
        self.passed = 0

    def expect(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed.append(what)
            print(f"FAILED: {what}", flush=True)
        return ok

    def finish(self):
        print(f"{self.passed} passed, {len(self.failed)} failed")
        return 1 if self.failed else 0


def run(args, timeout, **kwargs):
    """Runs a command to its end, within `timeout` seconds; output as text."""
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired as e:
        raise AssertionError(f"{args[0]} took more than {timeout} s") from e


def need_tools(*names):
    missing = [name for name in names if shutil.which(name) is None]
    if missing:
        raise AssertionError("missing tools (see scripts/debian-packages.txt): " + " ".join(missing))


@contextlib.contextmanager
def keeping_manifest(build):
    """Both `cmake --install` and cpack rewrite the build folder's
    install_manifest.txt: put it back afterwards, one test at a time, so that
    a test run leaves a player's own as it was."""
    manifest = os.path.join(build, "install_manifest.txt")
    with open(os.path.join(build, ".install-test.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            with open(manifest, "rb") as f:
                kept = f.read()
        except FileNotFoundError:
            kept = None
        try:
            yield
        finally:
            if kept is None:
                with contextlib.suppress(FileNotFoundError):
                    os.remove(manifest)
            else:
                with open(manifest, "wb") as f:
                    f.write(kept)


def install(build, prefix):
    with keeping_manifest(build):
        done = run(["cmake", "--install", build, "--prefix", prefix], timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"cmake --install failed:\n{done.stdout}{done.stderr}")


def built_assets(build):
    return sorted(os.listdir(os.path.join(build, "data")))


def built_icon_sizes(build):
    sizes = []
    for name in os.listdir(os.path.join(build, "icons", "hicolor")):
        width, _, height = name.partition("x")
        if width == height and width.isdigit():
            sizes.append(int(width))
    return sorted(sizes)


def png_size(path):
    """The width and height of a PNG file, or None when it is not one."""
    try:
        with Image.open(path) as image:
            return image.size if image.format == "PNG" else None
    except OSError:
        return None


def project_version(build):
    """The version CMake was told in the project() call."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        found = re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.*)$", f.read(), re.M)
    if not found:
        raise AssertionError(f"no CMAKE_PROJECT_VERSION in {build}/CMakeCache.txt")
    return found.group(1)


def tree_listing(root):
    """Every path under root with its kind, size, mode and modification time."""
    listing = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            listing[os.path.relpath(path, root)] = (stat.S_IFMT(info.st_mode), info.st_size,
                                                    stat.S_IMODE(info.st_mode), info.st_mtime_ns)
    return listing


def tree_shape(root):
    """tree_listing without the folders' times, which change as their
    entries come and go."""
    return {path: entry[:3] if entry[0] == stat.S_IFDIR else entry for path, entry in tree_listing(root).items()}


def same_place(a, b):
    return os.path.realpath(a) == os.path.realpath(b)


# ---------------------------------------------------------------------------
# The launcher, against a stand-in game in a moved copy of the install.

def stub_prefix(prefix, moved):
    """Copies the installed tree to `moved` and puts the stand-in game there."""
    shutil.copytree(prefix, moved, symlinks=True)
    game = os.path.join(moved, GAME)
    os.remove(game)
    with open(game, "w") as f:
        f.write(STUB_GAME)
    os.chmod(game, 0o755)


def launcher_cases(checks, prefix, work):
    # Spaces, quotes and shell syntax in every path the launcher handles: they
    # must arrive as they are, and nothing in them may run.
    odd = "a b 'c' $(touch PWNED) ;x"
    moved = os.path.join(work, f"moved {odd}")
    stub_prefix(prefix, moved)
    moved_assets = os.path.join(moved, ASSETS)
    other_assets = os.path.join(prefix, ASSETS)
    linked = os.path.join(work, "linked bin")
    os.makedirs(linked)
    os.symlink(os.path.join(moved, LAUNCHER), os.path.join(linked, "moonline"))

    # name, XDG_STATE_HOME (None: unset), the folder the game should start
    # in, what to put at its data entry first, and whether to start through
    # a symbolic link to the launcher. {home} is the case's own home.
    state = "{home}/state " + odd
    default = "{home}/.local/state"
    cases = [
        ("first start makes the folder", state, state, None, False),
        ("no XDG_STATE_HOME means ~/.local/state", None, default, None, False),
        ("an empty XDG_STATE_HOME means ~/.local/state", "", default, None, False),
        ("a relative XDG_STATE_HOME is ignored", "relative", default, None, False),
        ("a link to another install is pointed anew", state, state, ("link", other_assets), False),
        ("a dangling link is pointed anew", state, state, ("link", "/nonexistent/moonline/data"), False),
        ("a link already right is kept", state, state, ("link", moved_assets), False),
        ("started through a link to the launcher", state, state, None, True),
        ("a real folder at data is left alone", state, state, ("folder", None), False),
        ("a plain file at data is left alone", state, state, ("file", None), False),
    ]
    for number, (name, xdg, expected, planted, through_link) in enumerate(cases):
        home = os.path.join(work, f"home{number} {odd}")
        os.makedirs(home)
        env = {"PATH": "/usr/bin:/bin", "HOME": home}
        if xdg is not None:
            env["XDG_STATE_HOME"] = xdg.format(home=home)
        folder = os.path.join(expected.format(home=home), "moonline")
        link = os.path.join(folder, "data")
        planted_link = None
        if planted is not None:
            os.makedirs(folder)
            kind, target = planted
            if kind == "link":
                os.symlink(target, link)
                planted_link = os.lstat(link).st_ino
            elif kind == "folder":
                os.mkdir(link)
                with open(os.path.join(link, "mine.txt"), "w") as f:
                    f.write("keep me")
            else:
                with open(link, "w") as f:
                    f.write("keep me")
        launcher = os.path.join(linked if through_link else os.path.join(moved, "bin"), "moonline")
        done = run([launcher], timeout=30, env=env, cwd=home)
        refused = planted is not None and planted[0] in ("folder", "file")
        if refused:
            checks.expect(done.returncode not in (0, STUB_EXIT),
                          f"{name}: the launcher should refuse, but exited {done.returncode}")
            checks.expect(link in done.stderr and "move it away" in done.stderr,
                          f"{name}: the message should name {link}: {done.stderr!r}")
            checks.expect(not os.path.islink(link), f"{name}: the entry was replaced by a link")
            kept = os.path.join(link, "mine.txt") if planted[0] == "folder" else link
            checks.expect(os.path.isfile(kept) and open(kept).read() == "keep me",
                          f"{name}: the player's {kept} was touched")
            continue
        checks.expect(done.returncode == STUB_EXIT,
                      f"{name}: exit code {done.returncode}, not the game's {STUB_EXIT}: {done.stderr!r}")
        started_in, _, parent = done.stdout.rstrip("\n").rpartition("\n")
        checks.expect(started_in == os.path.realpath(folder),
                      f"{name}: the game started in {started_in!r}, not {folder!r}")
        checks.expect(parent == str(os.getpid()), f"{name}: the launcher does not exec the game")
        checks.expect(os.path.islink(link) and same_place(link, moved_assets),
                      f"{name}: {link} should be a link to {moved_assets}")
        if planted is not None and planted[1] == moved_assets:
            checks.expect(os.lstat(link).st_ino == planted_link, f"{name}: the link was made anew")
        if planted is None:
            mode = stat.S_IMODE(os.stat(folder).st_mode)
            checks.expect(mode == 0o700, f"{name}: a new state folder should be private, not {oct(mode)}")
        checks.expect(os.listdir(folder) == ["data"], f"{name}: stray entries in {folder}: {os.listdir(folder)}")
    checks.expect(not any("PWNED" in files for _, _, files in os.walk(work)),
                  "a path given to the launcher was run by a shell")


def game_help(prefix):
    """The installed game's own --help, and the options it lists."""
    done = run([os.path.join(prefix, GAME), "--help"], timeout=30, env={"PATH": "/usr/bin:/bin"})
    return done.stdout, re.findall(r"(?m)^  (--[a-z-]+)", done.stdout)


def option_cases(checks, prefix, work, version):
    """--help and --version are the game's own, answered without a folder
    made; --help adds what the launcher does. Every other argument is handed
    to the game as it stands, which refuses what it does not know."""
    moved = os.path.join(work, "stub")
    stub_prefix(prefix, moved)
    # arguments, and whether the launcher makes its folder first
    handed_on = [(["--fullscreen"], True), (["--scale", "3"], True), (["--scale=2"], True),
                 (["--scale", "abc"], True), (["--window"], True), (["--fullscreen", "2"], True), ([""], True),
                 (["--version", "--help"], False), (["--help", "--fullscreen"], False), (["--scale", "--help"], False),
                 (["-h", "--fullscreen"], False),
                 (["--low-latency"], True), (["--scale", "2", "--low-latency"], True),
                 # A replay's file is named from where the player stands.
                 (["--record", "a b.rpl", "--scale", "2"], True), (["--replay=/x/r.rpl"], True),
                 (["--check-replay=c.rpl"], True)]
    for number, (args, folder) in enumerate(handed_on):
        home = os.path.join(work, f"passed{number}")
        os.makedirs(home)
        done = run([os.path.join(moved, LAUNCHER)] + args, timeout=30,
                   env={"PATH": "/usr/bin:/bin", "HOME": home}, cwd=home)
        given = [line[4:] for line in done.stdout.splitlines() if line.startswith("arg ")]
        expected = [{"a b.rpl": f"{home}/a b.rpl", "--check-replay=c.rpl": f"--check-replay={home}/c.rpl"}
                    .get(arg, arg) for arg in args]
        checks.expect(done.returncode == STUB_EXIT and given == expected,
                      f"moonline {' '.join(args)}: the game got {given}, exit {done.returncode}: {done.stderr!r}")
        checks.expect(os.path.exists(os.path.join(home, ".local")) == folder,
                      f"moonline {' '.join(args)}: the folder {'not ' if folder else ''}made")

    help_text, listed = game_help(prefix)
    usage = "Usage: moonline [--scale N | --fullscreen]"
    checks.expect(help_text.startswith(usage) and {"--scale", "--fullscreen", "--help", "--version"} <= set(listed),
                  f"the game's --help: {help_text!r}")
    # The real game behind the launcher: arguments, exit code, what stdout
    # must hold, what stderr must hold, and whether its folder is made.
    cases = [
        (["--version"], 0, [f"moonline {version}\n"], [], False),
        (["--help"], 0, [help_text, "$XDG_STATE_HOME/moonline", "man 6 moonline"], [], False),
        (["-h"], 0, [help_text, "$XDG_STATE_HOME/moonline", "man 6 moonline"], [], False),
        (["--window"], 2, [], ["unknown option: --window", usage], True),
        (["--help", "--fullscreen"], 2, [], ["--help takes no other argument", usage], False),
    ]
    for number, (args, code, out, err, folder) in enumerate(cases):
        name = "moonline " + " ".join(args)
        home = os.path.join(work, f"home{number}")
        os.makedirs(home)
        done = run([os.path.join(prefix, LAUNCHER)] + args, timeout=30,
                   env={"PATH": "/usr/bin:/bin", "HOME": home}, cwd=home)
        checks.expect(done.returncode == code, f"{name}: exit {done.returncode}, not {code}: {done.stderr!r}")
        checks.expect(all(text in done.stdout for text in out) and (out or not done.stdout),
                      f"{name}: stdout {done.stdout!r} should hold {out}")
        checks.expect(all(text in done.stderr for text in err) and (err or not done.stderr),
                      f"{name}: stderr {done.stderr!r} should hold {err}")
        state = os.path.join(home, ".local", "state", "moonline")
        checks.expect(os.path.exists(state) == folder, f"{name}: the folder {'not ' if folder else ''}made")
        checks.expect(not os.path.exists(os.path.join(state, "Log.txt")), f"{name}: the game was started")


# ---------------------------------------------------------------------------
# The installed game under Xvfb and openbox.

class Desktop:
    """Xvfb with openbox on it, ended with everything started in it."""

    def __init__(self, work):
        self.processes = []
        self.work = work
        self.display = None

    def start(self, args, env, **kwargs):
        process = subprocess.Popen(args, env=env, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def open(self):
        read_end, write_end = os.pipe()
        with open(os.path.join(self.work, "xvfb.log"), "w") as log:
            self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                        "-nolisten", "tcp", "-noreset"], env=dict(os.environ), pass_fds=(write_end,),
                       stdout=log, stderr=log)
        os.close(write_end)
        answer = b""
        deadline = time.monotonic() + 20
        while not answer.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            answer += chunk
        os.close(read_end)
        if not answer.strip().isdigit():
            raise AssertionError("Xvfb gave no display within 20 s")
        self.display = ":" + answer.decode().strip()
        env = self.env()
        with open(os.path.join(self.work, "openbox.log"), "w") as log:
            self.start(["openbox", "--sm-disable"], env=env, stdout=log, stderr=log)
        wait_for(lambda: run(["wmctrl", "-m"], timeout=5, env=env).returncode == 0, 15, "openbox")

    def env(self):
        return {"PATH": "/usr/bin:/bin", "DISPLAY": self.display, "HOME": self.work}

    def close(self):
        """Ends each process group started here, the last started first."""
        for process in reversed(self.processes):
            for sign in (signal.SIGTERM, signal.SIGKILL):
                if process.poll() is not None:
                    break
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(process.pid, sign)
                with contextlib.suppress(subprocess.TimeoutExpired):
                    process.wait(timeout=5)


def brightest(picture):
    """The highest grey level in a picture, 0 to 255; 0 means all black."""
    try:
        with Image.open(picture) as image:
            return image.convert("L").getextrema()[1]
    except OSError:
        return 0


def play_installed(checks, build, prefix, work):
    need_tools("Xvfb", "openbox", "xdotool", "wmctrl", "import")
    before = tree_listing(prefix)
    state = os.path.join(work, "state")
    runtime = os.path.join(work, "run")
    os.makedirs(runtime, 0o700)
    desktop = Desktop(work)
    try:
        desktop.open()
        env = desktop.env()
        # As the menu would start it: by name, found on PATH.
        env.update({"PATH": os.path.join(prefix, "bin") + ":/usr/bin:/bin",
                    "XDG_STATE_HOME": state, "XDG_RUNTIME_DIR": runtime})
        # A sanitizer build's settings (suppressions, preloads) reach the game.
        env.update({k: v for k, v in os.environ.items()
                    if k in ("LD_PRELOAD", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS")})
        with open(os.path.join(work, "game.log"), "w") as log:
            game = desktop.start(["moonline"], env=env, cwd=work, stdout=log, stderr=log)

        def window():
            if game.poll() is not None:
                raise AssertionError(f"the game ended early, exit {game.returncode}: "
                                     + open(os.path.join(work, "game.log")).read())
            found = run(["xdotool", "search", "--name", "^DxLib$"], timeout=5, env=env)
            return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None

        window_id = wait_for(window, 30, 'the window "DxLib"')
        shot = os.path.join(work, "title.png")

        def title_drawn():
            taken = run(["import", "-window", window_id, shot], timeout=20, env=env)
            return taken.returncode == 0 and brightest(shot) > 0

        checks.expect(wait_for(title_drawn, 20, "a picture in the window"), "the title screen shows")
        checks.expect(png_size(shot) == (640, 480), f"the window is 640x480, not {png_size(shot)}")

        folder = os.path.join(state, "moonline")
        log_path = os.path.join(folder, "Log.txt")
        checks.expect(wait_for(lambda: os.path.isfile(log_path), 10, "Log.txt"),
                      "Log.txt is written in the player's folder")
        link = os.path.join(folder, "data")
        checks.expect(os.path.islink(link) and same_place(link, os.path.join(prefix, ASSETS)),
                      f"{link} is a link to the installed assets")

        run(["wmctrl", "-c", "DxLib"], timeout=10, env=env)
        try:
            code = game.wait(timeout=20)
        except subprocess.TimeoutExpired:
            code = None
        checks.expect(code == 0, f"closing the window ends the game with exit 0, not {code}")
        with open(log_path, errors="replace") as f:
            log_text = f.read()
        for image in (name for name in built_assets(build) if name.endswith(".png")):
            checks.expect(re.search(rf"^image data/{re.escape(image)}: (?!not loaded)", log_text, re.M),
                          f"{image} loads through the data link:\n{log_text}")
    finally:
        desktop.close()
    after = tree_listing(prefix)
    changed = sorted(set(before.items()) ^ set(after.items()))
    checks.expect(not changed, f"the game changed its installed files: {changed}")


def test_launch(build, work):
    checks = Checks()
    prefix = os.path.join(work, "prefix")
    install(build, prefix)
    launcher_cases(checks, prefix, os.path.join(work, "launcher"))
    option_cases(checks, prefix, os.path.join(work, "options"), project_version(build))
    play_installed(checks, build, prefix, os.path.join(work, "play"))
    return checks.finish()


# ---------------------------------------------------------------------------
# Desktop entry, metainfo and icons.

def test_metadata(build, work):
    need_tools("desktop-file-validate", "appstreamcli", "man")
    checks = Checks()
    prefix = os.path.join(work, "prefix")
    install(build, prefix)
    desktop_file = os.path.join(prefix, DESKTOP)
    metainfo = os.path.join(prefix, METAINFO)

    done = run(["desktop-file-validate", desktop_file], timeout=30)
    checks.expect(done.returncode == 0 and not done.stdout.strip(),
                  f"desktop-file-validate: {done.stdout}{done.stderr}")
    done = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo], timeout=60)
    checks.expect(done.returncode == 0, f"appstreamcli validate: {done.stdout}{done.stderr}")
    # The tree as a software centre reads it: metainfo with its desktop entry.
    done = run(["appstreamcli", "validate-tree", "--no-net", "--pedantic", prefix], timeout=60)
    checks.expect(done.returncode == 0 and APP_ID in done.stdout,
                  f"appstreamcli validate-tree: {done.stdout}{done.stderr}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_file)
    fields = entry["Desktop Entry"]
    # A prefix outside /usr and /usr/local has a bin/ that is on no PATH
    # until the next login, if ever: the entry names the launcher itself,
    # and it starts so with the PATH a menu gives.
    launcher = os.path.join(prefix, LAUNCHER)
    command = desktop_exec(fields.get("Exec", ""))
    checks.expect(command == [launcher], f"Exec runs the launcher by its full path {launcher}, not {command}")
    actions = [a for a in fields.get("Actions", "").split(";") if a]
    section = f"Desktop Action {actions[0]}" if actions else None
    full = entry[section] if section and entry.has_section(section) else {}
    checks.expect(len(actions) == 1 and full.get("Name") == "Play full screen" and
                  desktop_exec(full.get("Exec", "")) == [launcher, "--fullscreen"],
                  f"the entry's one action plays full screen: {actions} {dict(full)}")
    version = project_version(build)
    # The same from a prefix whose path the entry must quote.
    odd = os.path.join(work, "odd 'home' $HOME %u", ".local")
    install(build, odd)
    odd_entry = configparser.ConfigParser(interpolation=None)
    odd_entry.optionxform = str
    odd_entry.read(os.path.join(odd, DESKTOP))
    odd_exec = odd_entry.get("Desktop Entry", "Exec", fallback="")
    checks.expect(desktop_exec(odd_exec) == [os.path.join(odd, LAUNCHER)], f"a quoted full path: {odd_exec!r}")
    for name, exec_line in (("Exec", fields.get("Exec", "")), ("the action's Exec", full.get("Exec", "")),
                            ("a quoted Exec", odd_exec)):
        program = (desktop_exec(exec_line) or ["(none)"])[0]
        done = run([program, "--version"], timeout=30, env={"PATH": "/usr/bin:/bin", "HOME": work}) \
            if os.path.isabs(program) and os.access(program, os.X_OK) else None
        checks.expect(done is not None and done.returncode == 0 and done.stdout == f"moonline {version}\n",
                      f"{name}'s program {program} answers --version with the menu's PATH: "
                      f"{done and (done.returncode, done.stdout, done.stderr)}")
    done = run(["desktop-file-validate", os.path.join(odd, DESKTOP)], timeout=30)
    checks.expect(done.returncode == 0 and not done.stdout.strip(), f"the quoted entry: {done.stdout}{done.stderr}")
    checks.expect(os.access(os.path.join(prefix, LAUNCHER), os.X_OK), "the launcher is executable")
    categories = [c for c in fields.get("Categories", "").split(";") if c]
    checks.expect({"Game", "ArcadeGame"} <= set(categories), f"categories {categories}")

    checks.expect(fields.get("Icon") == "moonline", f"Icon={fields.get('Icon')}")
    sizes = built_icon_sizes(build)
    checks.expect(sizes == [32, 48, 64, 128, 256], f"icon sizes made: {sizes}")
    for size in sizes:
        path = os.path.join(prefix, ICON.format(size))
        checks.expect(png_size(path) == (size, size), f"{path}: a {size}x{size} PNG, not {png_size(path)}")

    component = ElementTree.parse(metainfo).getroot()
    checks.expect(component.findtext("id") == APP_ID, f"metainfo id {component.findtext('id')}")
    launchable = component.find("launchable[@type='desktop-id']")
    checks.expect(launchable is not None and launchable.text == os.path.basename(desktop_file),
                  "the metainfo launches the installed desktop entry")
    checks.expect(component.findtext("provides/binary") == "moonline", "the metainfo provides the launcher")
    release = component.find("releases/release")
    release = {} if release is None else release.attrib
    checks.expect(release.get("version") == version,
                  f"the metainfo's release is {release.get('version')}, not the project's {version}")
    checks.expect(component.findtext("project_license") == "MIT",
                  f"project licence {component.findtext('project_license')}")
    checks.expect(component.findtext("metadata_license") == "CC0-1.0",
                  f"metadata licence {component.findtext('metadata_license')}")

    checks.expect(not os.path.exists(os.path.join(prefix, "games")),
                  "a source install keeps the command in bin/, with no games/ folder")
    manual_cases(checks, os.path.join(prefix, MANUAL), version, release.get("date"), game_help(prefix)[1])
    # A game controller, which the game reads as the arrow keys and Return.
    checks.expect(component.findtext("supports/control") == "gamepad" and
                  component.findtext("recommends/control") == "keyboard",
                  "the metainfo recommends a keyboard and supports a gamepad")
    shots = component.findall("screenshots/screenshot")
    names = [os.path.basename(shot.findtext("image") or "") for shot in shots]
    checks.expect(names == ["play.png", "gameover.png"] and all(shot.findtext("caption") for shot in shots) and
                  all(os.path.exists(os.path.join(SOURCE, "docs", name)) for name in names),
                  f"the metainfo shows docs/'s two screenshots, with captions: {names}")
    copyright_cases(checks, os.path.join(prefix, COPYRIGHT))
    with gzip.open(os.path.join(prefix, CHANGELOG), "rt") as f:
        changelog = f.read()
    checks.expect(changelog.startswith(f"moonline ({version}) "),
                  f"the changelog's last entry is the project's version {version}: {changelog[:40]!r}")
    release_trail_cases(checks, changelog, component, version)
    return checks.finish()


def desktop_exec(line):
    """A desktop entry's Exec line as its arguments, unquoted as menus
    unquote it: the string's escapes first, then the double quotes' and
    their backslashes, and %% for a percent sign."""
    line = re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m[1], m[1]), line)
    args = []
    for quoted, plain in re.findall(r'"((?:[^"\\]|\\.)*)"|(\S+)', line):
        args.append((re.sub(r"\\(.)", r"\1", quoted) if quoted else plain).replace("%%", "%"))
    return args


def changelog_md():
    """CHANGELOG.md as [(version, date, [item, ...])], each item's lines
    joined with spaces and its backticks dropped."""
    versions = []
    with open(os.path.join(SOURCE, "CHANGELOG.md")) as f:
        for line in f.read().splitlines():
            heading = re.fullmatch(r"## (\S+) \((\d{4}-\d\d-\d\d)\)", line)
            if heading:
                versions.append((heading[1], heading[2], []))
            elif versions and line.startswith("- "):
                versions[-1][2].append(line[2:])
            elif versions and line.startswith("  ") and versions[-1][2]:
                versions[-1][2][-1] += " " + line.strip()
    return [(version, date, [item.replace("`", "") for item in items]) for version, date, items in versions]


def release_trail_cases(checks, changelog, component, version):
    """The packaged changelog and the metainfo's release notes say what
    CHANGELOG.md says: the same versions, days and items, newest first."""
    trail = changelog_md()
    checks.expect(trail and trail[0][0] == version and len(trail) >= 2 and all(items for _, _, items in trail),
                  f"CHANGELOG.md's newest version is the project's {version}, each version with its items: "
                  f"{[(v, d, len(i)) for v, d, i in trail]}")
    packaged = []
    for entry in re.split(r"\n\n(?=moonline \()", changelog.strip()):
        found = re.fullmatch(r"moonline \((\S+)\) unstable; urgency=medium\n\n(.*)\n\n -- .+ <[^>]+>  (.+)",
                             entry, re.S)
        if not checks.expect(found, f"a Debian changelog entry: {entry[:200]!r}"):
            continue
        items = [" ".join(item.split()) for item in re.split(r"^  \* ", found[2], flags=re.M) if item.strip()]
        packaged.append((found[1], email.utils.parsedate_to_datetime(found[3]).date().isoformat(), items))
    checks.expect(packaged == trail, f"the packaged changelog says what CHANGELOG.md says:\n{packaged}\n{trail}")
    notes = [(release.get("version"), release.get("date"),
              [" ".join((item.text or "").split()) for item in release.findall("description/ul/li")])
             for release in component.findall("releases/release")]
    checks.expect(notes == trail, f"the metainfo's releases say what CHANGELOG.md says:\n{notes}\n{trail}")


def manual_cases(checks, page, version, date, options):
    """The manual page renders without a warning and covers the controls
    (the game controller's too), every option the game's --help lists, the
    files, Log.txt, the environment and the soundfont search."""
    done = run(["man", "--warnings", "-l", page], timeout=60,
               env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80", "LANG": "C.UTF-8"})
    checks.expect(done.returncode == 0 and not done.stderr, f"man -l {page}: {done.returncode} {done.stderr}")
    text = done.stdout
    for heading in ("NAME", "SYNOPSIS", "OPTIONS", "CONTROLS", "FILES", "ENVIRONMENT", "EXIT STATUS"):
        checks.expect(re.search(rf"^{heading}$", text, re.M), f"the manual page has no {heading} section")
    for needed in ("Arrow keys", "Return", "game controller", "Log.txt", "XDG_STATE_HOME", "GDK_SCALE",
                   f"Moonline {version}", date or "(no date)"):
        checks.expect(needed in text, f"the manual page does not name {needed!r}")
    section = text[text.find("\nOPTIONS\n"):text.find("\nCONTROLS\n")]
    for option in options:
        checks.expect(re.search(rf"(?m)^ +{option}\b", section), f"the manual page's OPTIONS lack {option}")
    # The soundfonts in the order the game tries them.
    search = ["MOONLINE_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2",
              "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"]
    where = [text.find(name, text.find("ENVIRONMENT")) for name in search]
    checks.expect(-1 not in where and where == sorted(where), f"the manual page's soundfont search: {where}")


def copyright_cases(checks, path):
    """A machine-readable copyright file whose licence text is LICENSE's."""
    with open(path) as f:
        text = f.read()
    checks.expect(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
                  "the copyright file names its machine-readable format first")
    paragraphs = text.split("\n\n")
    files = [p for p in paragraphs if p.startswith("Files: *\n")]
    checks.expect(len(files) == 1 and "\nLicense: Expat" in files[0], f"one Files: * paragraph, Expat: {files}")
    licence = [p for p in paragraphs if p.startswith("License: Expat\n")]
    with open(os.path.join(SOURCE, "LICENSE")) as f:
        ours = f.read()
    ours = ours[ours.find("Permission is hereby granted"):]
    body = "\n".join("" if line == " ." else line[1:] for line in licence[0].splitlines()[1:]) if licence else ""
    checks.expect(ours and body.split() == ours.split(),
                  "the copyright file's Expat text is the MIT licence in LICENSE, word for word")


# ---------------------------------------------------------------------------
# The uninstall: scripts/uninstall.sh and the record the install leaves.

UNINSTALL = os.path.join(SOURCE, "scripts", "uninstall.sh")
RECORD = "share/moonline/installed.txt"


def uninstall(prefix, env):
    return run([UNINSTALL, prefix], timeout=60, env=env)


def played_once(prefix, env):
    """The launcher's state folder made, with its data link and a Log.txt:
    the game refuses the option, but only after the launcher has done its
    part, and the log stands for the one a game writes."""
    run([os.path.join(prefix, LAUNCHER), "--scale", "abc"], timeout=30, env=env, cwd=env["HOME"])
    state = os.path.join(env["XDG_STATE_HOME"], "moonline")
    with open(os.path.join(state, "Log.txt"), "a") as f:
        f.write("shutdown\n")
    return state


def test_uninstall(build, work):
    """What the install put in place and the folders it made go, and the
    player's state folder with them; what was there before stays as it was,
    a half install included."""
    checks = Checks()
    # name, what is in the home before the install (a path: a file's text,
    # or None for a folder), how many installs, and what breaks the install
    # (a file in the place of a folder it makes).
    foreign = {".local/share/applications/other.desktop": "[Desktop Entry]\n",
               ".local/share/icons/hicolor/48x48/apps/other.png": "other",
               ".local/bin/other": "#!/bin/sh\n"}
    cases = [
        ("an empty home", {}, 1, None),
        ("installed twice over itself", {}, 2, None),
        ("a prefix with others' files", foreign, 1, None),
        ("a half install: share/man is a file", {".local/share/man": "not a folder"}, 1, ".local/share/man"),
    ]
    for number, (name, before, installs, breaks) in enumerate(cases):
        home = os.path.join(work, f"home{number}")
        for path, text in before.items():
            os.makedirs(os.path.dirname(os.path.join(home, path)), exist_ok=True)
            with open(os.path.join(home, path), "w") as f:
                f.write(text)
        os.makedirs(home, exist_ok=True)
        state_home = os.path.join(work, f"state{number}")
        os.mkdir(state_home)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_STATE_HOME": state_home}
        prefix = os.path.join(home, ".local")
        listing = tree_shape(home)
        for _ in range(installs):
            with keeping_manifest(build):
                done = run(["cmake", "--install", build, "--prefix", prefix], timeout=120)
        checks.expect((done.returncode != 0) == bool(breaks),
                      f"{name}: cmake --install exit {done.returncode}: {done.stderr[-400:]}")
        checks.expect(os.path.isfile(os.path.join(prefix, RECORD)), f"{name}: no record {RECORD}")
        state = played_once(prefix, env) if not breaks else None
        done = uninstall(prefix, env)
        checks.expect(done.returncode == 0, f"{name}: uninstall.sh exit {done.returncode}: {done.stderr}")
        left = tree_shape(home)
        changed = sorted(set(listing.items()) ^ set(left.items()))
        checks.expect(not changed, f"{name}: the home is not as it was before: {changed}")
        checks.expect(state is None or not os.path.lexists(state), f"{name}: {state} is left")
        checks.expect(os.listdir(state_home) == [], f"{name}: {state_home} holds {os.listdir(state_home)}")

    # Refused, with nothing removed: no install there, a record that leads
    # out of the prefix, and a state folder whose link is another install's.
    home = os.path.join(work, "refused")
    prefix = os.path.join(home, ".local")
    state_home = os.path.join(work, "refused-state")
    os.makedirs(state_home)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_STATE_HOME": state_home}
    os.makedirs(prefix)
    done = uninstall(prefix, env)
    checks.expect(done.returncode != 0 and RECORD in done.stderr, f"no install: {done.returncode} {done.stderr!r}")
    install(build, prefix)
    outside = os.path.join(work, "outside.txt")
    with open(outside, "w") as f:
        f.write("keep me")
    with open(os.path.join(prefix, RECORD), "a") as f:
        f.write("file ../../outside.txt\n")
    listing = tree_shape(work)
    done = uninstall(prefix, env)
    checks.expect(done.returncode != 0 and "leads out of" in done.stderr and tree_shape(work) == listing,
                  f"a record leading out: exit {done.returncode} {done.stderr!r}")
    with open(os.path.join(prefix, RECORD)) as f:
        kept = f.read().replace("file ../../outside.txt\n", "")
    with open(os.path.join(prefix, RECORD), "w") as f:
        f.write(kept)
    state = played_once(prefix, env)
    os.remove(os.path.join(state, "data"))
    os.symlink("/usr/share/moonline/data", os.path.join(state, "data"))
    done = uninstall(prefix, env)
    checks.expect(done.returncode == 0 and os.listdir(prefix) == [] and
                  sorted(os.listdir(state)) == ["Log.txt", "data"] and "another install" in done.stderr,
                  f"another install's state folder is kept: {done.returncode} {done.stderr!r}")
    return checks.finish()


# ---------------------------------------------------------------------------
# The install after the build scripts/play.sh makes.

def test_play_build(build, work):
    """A build folder as scripts/play.sh makes it installs whole; one that
    lacks a file the install takes (the game alone built, as play.sh once
    did) is refused before anything is put in place, with the command that
    builds the rest."""
    checks = Checks()
    fresh = os.path.join(work, "build")
    env = dict(os.environ, MOONLINE_BUILD_DIR=fresh, CMAKE_BUILD_PARALLEL_LEVEL="4")
    done = run(["cmake", "-S", SOURCE, "-B", fresh, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                "-DMOONLINE_TESTS=OFF", "-DMOONLINE_BENCH=OFF"], timeout=300, env=env)
    done = done.returncode == 0 and run(["cmake", "--build", fresh, "--target", "moonline"], timeout=900, env=env)
    if not done or done.returncode != 0:
        raise AssertionError(f"the game alone did not build: {done and done.stdout[-2000:]}")
    home = os.path.join(work, "home")
    os.mkdir(home)
    prefix = os.path.join(home, ".local")
    done = run(["cmake", "--install", fresh, "--prefix", prefix], timeout=120)
    checks.expect(done.returncode != 0 and "Nothing was installed" in done.stderr and
                  f"cmake --build {fresh}" in done.stderr and "moonline.6.gz" in done.stderr,
                  f"a half-built folder's install says what to build: {done.returncode} {done.stderr!r}")
    checks.expect(os.listdir(home) == [], f"a refused install put in place {os.listdir(home)}")

    done = run([os.path.join(SOURCE, "scripts", "play.sh"), "--build-only"], timeout=900, env=env)
    checks.expect(done.returncode == 0, f"play.sh --build-only: exit {done.returncode}: {done.stderr[-2000:]}")
    done = run(["cmake", "--install", fresh, "--prefix", prefix], timeout=120, env=dict(env, PATH="/usr/bin:/bin"))
    checks.expect(done.returncode == 0, f"the install after play.sh's build: {done.returncode} {done.stderr!r}")
    launcher = os.path.join(prefix, LAUNCHER)
    checks.expect(f"{launcher}\n" in done.stdout and f"scripts/uninstall.sh {prefix}" in done.stdout,
                  f"the install says how to start the game from this shell and how to remove it: {done.stdout[-600:]!r}")
    with open(os.path.join(prefix, RECORD)) as f:
        recorded = {line[5:] for line in f.read().splitlines() if line.startswith("file ")}
    installed = {os.path.relpath(os.path.join(folder, name), prefix)
                 for folder, _, names in os.walk(prefix) for name in names}
    checks.expect(installed == recorded, f"the record names what was installed: not recorded "
                                         f"{sorted(installed - recorded)}, not installed {sorted(recorded - installed)}")
    checks.expect(os.path.isfile(os.path.join(prefix, MANUAL)), "the manual page is installed")
    done = uninstall(prefix, {"PATH": "/usr/bin:/bin", "HOME": home})
    checks.expect(done.returncode == 0 and os.listdir(home) == [],
                  f"the uninstall leaves {os.listdir(home)}: {done.stderr!r}")
    return checks.finish()


# ---------------------------------------------------------------------------
# CHANGELOG.md, read by the build: what it refuses.

def test_changelog(build, work):
    """A changelog the build cannot make the package's changelog and the
    metainfo's notes from is refused at configure time, with where and why."""
    checks = Checks()
    script = os.path.join(SOURCE, "cmake", "changelog.cmake")
    good = "# Changelog\n\n## 1.1.0 (2027-01-02)\n\n- New; and\n  more.\n\n## 1.0.0 (2026-12-20)\n\n- First.\n"
    # name, CHANGELOG.md's text, the project()'s version, and what the
    # refusal says (None: accepted).
    cases = [
        ("a good one", good, "1.1.0", None),
        ("the project's version newer than the changelog's", good, "1.2.0",
         "the newest version is 1.1.0, but project() says 1.2.0"),
        ("a heading without its day", good.replace("1.1.0 (2027-01-02)", "1.1.0"), "1.1.0", "X.Y.Z (YYYY-MM-DD)"),
        ("a day that is none", good.replace("2027-01-02", "2027-13-02"), "1.1.0", "no day of the calendar"),
        ("an older version above", good.replace("1.0.0", "1.2.0"), "1.1.0", "must be older than 1.1.0"),
        ("a version that tells nothing", good.replace("- First.\n", ""), "1.1.0", "1.0.0 tells nothing"),
        ("a line too long for Debian", good.replace("- First.", "- " + "x" * 71), "1.1.0", "73 characters"),
        ("a line that is no item", good.replace("- First.", "First."), "1.1.0", ":10: a line under a version"),
    ]
    for number, (name, text, version, refusal) in enumerate(cases):
        path = os.path.join(work, f"CHANGELOG{number}.md")
        with open(path, "w") as f:
            f.write(text)
        done = run(["cmake", f"-DCHANGELOG={path}", f"-DVERSION={version}", "-P", script], timeout=60)
        if refusal is None:
            checks.expect(done.returncode == 0 and "moonline (1.1.0) unstable" in done.stderr and
                          "  * New; and\n    more." in done.stderr and "<li>New; and more.</li>" in done.stderr,
                          f"{name}: accepted and made: {done.returncode} {done.stderr!r}")
        else:
            checks.expect(done.returncode != 0 and refusal in " ".join(done.stderr.split()),
                          f"{name}: refused saying {refusal!r}: {done.returncode} {done.stderr!r}")
    return checks.finish()


# ---------------------------------------------------------------------------
# The Debian package.

def depends_groups(text):
    """A Depends field as a list of alternatives, each a list of names."""
    groups = []
    for group in text.split(","):
        names = [re.sub(r"\s*\(.*\)|:\S+", "", alternative).strip() for alternative in group.split("|")]
        groups.append([name for name in names if name])
    return groups


def installed(package):
    done = run(["dpkg-query", "-W", "-f", "${Status}", package], timeout=30)
    return done.returncode == 0 and done.stdout.endswith(" installed")


def test_package(build, work):
    need_tools("cpack", "dpkg-deb", "dpkg-query", "dpkg", "lintian")
    checks = Checks()
    out = os.path.join(work, "out")
    with keeping_manifest(build):
        done = run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB", "-B", out],
                   timeout=900)
    if done.returncode != 0:
        raise AssertionError(f"cpack failed:\n{done.stdout}{done.stderr}")
    packages = [name for name in os.listdir(out) if re.fullmatch(r"moonline_.+_.+\.deb", name)]
    if len(packages) != 1:
        raise AssertionError(f"cpack made {packages} in {out}")
    deb = os.path.join(out, packages[0])

    control = run(["dpkg-deb", "-I", deb, "control"], timeout=30).stdout
    fields = dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", control, re.M))
    architecture = run(["dpkg", "--print-architecture"], timeout=30).stdout.strip()
    checks.expect(fields.get("Package") == "moonline", f"package name {fields.get('Package')}")
    checks.expect(fields.get("Section") == "games", f"section {fields.get('Section')}")
    checks.expect(fields.get("Version") == project_version(build), f"version {fields.get('Version')}")
    checks.expect(fields.get("Architecture") == architecture, f"architecture {fields.get('Architecture')}")
    checks.expect(packages[0] == f"moonline_{fields.get('Version')}_{architecture}.deb",
                  f"file name {packages[0]}")
    checks.expect(re.fullmatch(r".+ <[^@ ]+@[^> ]+>", fields.get("Maintainer", "")),
                  f"maintainer {fields.get('Maintainer')!r}")
    checks.expect(fields.get("Description", "").strip() and re.search(r"^ \S", control, re.M),
                  "a synopsis and a long description")
    groups = depends_groups(fields.get("Depends", ""))
    for needed in ("libsdl2-2.0-0", "libpng16-16", "libfluidsynth3"):
        checks.expect([needed] in groups, f"depends on {needed}: {fields.get('Depends')}")
    checks.expect(any("timgm6mb-soundfont" in group for group in groups),
                  f"depends on a General MIDI soundfont: {fields.get('Depends')}")
    # The game runs on this machine, so every dependency must be satisfied here:
    # a misspelt name would not be.
    for group in groups:
        checks.expect(any(installed(name) for name in group), f"no package of {group} is installed")

    listing = run(["dpkg-deb", "-c", deb], timeout=30).stdout
    files = {}
    for line in listing.splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        files[path.removeprefix("./").removeprefix("usr/")] = (mode, owner)
    expected = {PACKAGE_LAUNCHER, GAME, DESKTOP, METAINFO, MANUAL, COPYRIGHT, CHANGELOG}
    expected |= {f"{ASSETS}/{name}" for name in built_assets(build)}
    expected |= {ICON.format(size) for size in built_icon_sizes(build)}
    regular = {path for path, (mode, _) in files.items() if mode.startswith("-")}
    checks.expect(regular == expected, f"packed files: extra {sorted(regular - expected)}, "
                                       f"missing {sorted(expected - regular)}")
    for path, (mode, owner) in sorted(files.items()):
        checks.expect(owner == "root/root", f"{path} belongs to {owner}")
        checks.expect(mode[5] != "w" and mode[8] != "w", f"{path} is writable by others: {mode}")
    for program in (PACKAGE_LAUNCHER, GAME):
        checks.expect(files.get(program, ("",))[0] == "-rwxr-xr-x", f"{program} mode {files.get(program)}")

    # Unpacked where it lands, the launcher finds the packed game and assets.
    root = os.path.join(work, "root")
    run(["dpkg-deb", "-x", deb, root], timeout=60)
    usr = os.path.join(root, "usr")
    entry = configparser.ConfigParser(interpolation=None)
    entry.read(os.path.join(usr, DESKTOP))
    command = desktop_exec(entry.get("Desktop Entry", "Exec", fallback=""))
    checks.expect(command == ["moonline"], f"the package's menu entry runs moonline by name, not {command}")
    with open(os.path.join(usr, GAME), "rb") as f:
        checks.expect(f.read(4) == b"\x7fELF", "the packed game is a program")
    moved = os.path.join(work, "usr")
    stub_prefix(usr, moved)
    home = os.path.join(work, "home")
    os.mkdir(home)
    done = run([os.path.join(moved, PACKAGE_LAUNCHER)], timeout=30, env={"PATH": "/usr/bin:/bin", "HOME": home})
    link = os.path.join(home, ".local/state/moonline/data")
    checks.expect(done.returncode == STUB_EXIT and same_place(link, os.path.join(moved, ASSETS)),
                  f"the packed launcher starts the packed game: exit {done.returncode} {done.stderr!r}")

    # Debian's own checker: not one error or warning.
    done = run(["lintian", "--no-tag-display-limit", deb], timeout=600)
    tags = [line for line in done.stdout.splitlines() if re.match(r"[EW]: ", line)]
    checks.expect(done.returncode == 0 and not tags,
                  f"lintian {deb}: exit {done.returncode}\n{done.stdout}{done.stderr}")
    return checks.finish()


def main():
    parts = {"launch": test_launch, "metadata": test_metadata, "uninstall": test_uninstall,
             "play_build": test_play_build, "changelog": test_changelog, "package": test_package}
    if len(sys.argv) != 3 or sys.argv[1] not in parts:
        print(__doc__, file=sys.stderr)
        return 2
    part, build = sys.argv[1], os.path.abspath(sys.argv[2])
    test = parts[part]
    with tempfile.TemporaryDirectory(prefix=f"moonline-install-{part}-") as work:
        try:
            return test(build, work)
        except AssertionError as e:
            print(f"FAILED: {e}", flush=True)
            print("0 passed, 1 failed")
            return 1


if __name__ == "__main__":
    sys.exit(main())
