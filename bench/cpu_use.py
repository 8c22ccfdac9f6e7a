#!/usr/bin/env python3
"""What the running game costs: the processor time of its whole process and
of its busiest threads (the game's own thread first), and the frame rate
the X server sees, on the standing title and in play, under Xvfb (Mesa's
software GL, as on a machine without a GPU driver) or under Wine.

    bench/cpu_use.py --moonline build/moonline --data build/data [--scale 3] [--seconds 4]
    bench/cpu_use.py --wine-run build-windows/game/wine-run-game.sh \\
        --moonline build-windows/game/moonline.exe --data build-windows/game/data
    bench/cpu_use.py ... --args="--wait-after-drawing"
    bench/cpu_use.py ... --no-shared-memory    (an X server without MIT-SHM)
    bench/cpu_use.py ... --floor build/bench/moonline_bare_surface_window

Each figure is cores: processor seconds over wall seconds, and the game's
thread's wake-ups a second; the X server's share is told beside the
game's. In play the line is steered round a square so that it lives
through the measurement. At the end of play comes the memory: the peak of
the game's resident set (VmHWM) and its proportional share (PSS, the
shared libraries' pages split between the processes that map them). With
--floor, the same is measured of a bare window that shows its picture
through the window's own pixels, standing beside the title and changing
one pixel a frame beside play, in the same run, and each row ends with the
game's figure over the floor's.
"""

import argparse
import os
import re
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tests", "windows"),
                os.path.join(ROOT, "tests", "support")]

OPTIONS = None


def thread_seconds(pid):
    """{tid: (name, processor seconds)} for every thread of the process."""
    ticks = os.sysconf("SC_CLK_TCK")
    seconds = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                text = f.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            seconds[int(tid)] = (name, (int(fields[11]) + int(fields[12])) / ticks)
        except (OSError, ValueError):
            pass
    return seconds


def wineservers(prefix):
    """The pids of the Wine servers of the game's prefix."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if b"WINEPREFIX=" + prefix.encode() + b"\0" in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def sleeps(pid):
    """How many times the process's main thread has gone to sleep so far."""
    with open(f"/proc/{pid}/task/{pid}/status") as f:
        return int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)$", f.read(), re.M).group(1))


def memory(pid):
    """The process's peak resident set and its proportional share now, MiB."""
    with open(f"/proc/{pid}/status") as f:
        peak = int(re.search(r"^VmHWM:\s+(\d+) kB$", f.read(), re.M).group(1))
    with open(f"/proc/{pid}/smaps_rollup") as f:
        share = int(re.search(r"^Pss:\s+(\d+) kB$", f.read(), re.M).group(1))
    return peak / 1024, share / 1024


def floor_cost(test, mode, seconds):
    """The bare window's process cores (and under Wine its Wine server's
    with them) and wake-ups a second, standing ("still") or changing a
    pixel a frame ("pixel"), and its memory at the end."""
    command = ([OPTIONS.wine_run] if OPTIONS.wine_run else []) + [OPTIONS.floor, mode]
    process = subprocess.Popen(command, env=test.x.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        process.stdout.readline()
        time.sleep(1.0)
        servers = wineservers(OPTIONS.wine_prefix) if OPTIONS.wine_run else []
        before = sum(s for _, s in thread_seconds(process.pid).values()) + server_seconds(servers)
        slept = sleeps(process.pid)
        start = time.monotonic()
        time.sleep(seconds)
        wall = time.monotonic() - start
        after = sum(s for _, s in thread_seconds(process.pid).values()) + server_seconds(servers)
        return (after - before) / wall, (sleeps(process.pid) - slept) / wall, memory(process.pid)
    finally:
        process.terminate()
        process.wait(10)


def server_seconds(pids):
    return sum(sum(s for _, s in thread_seconds(p).values()) for p in pids)


def tap(game, key):
    """A press held long enough for a frame to see it."""
    game.x("xdotool", "keydown", key)
    time.sleep(0.05)
    game.x("xdotool", "keyup", key)


def measure(game, seconds, steer=False):
    """Cores of the process and its threads over `seconds`, and the frame
    rate seen meanwhile."""
    import frame_times
    import threading
    pid = game.process.pid
    servers = wineservers(game.wine_prefix) if getattr(game, "wine_prefix", None) else []
    # The X server's share: what the game's requests cost it, and the
    # frame rate's watch and the steering's keys.
    xvfb = [game.test.x.xvfb.pid] if getattr(game.test.x, "xvfb", None) else []
    before = thread_seconds(pid)
    slept = sleeps(pid)
    server_before = server_seconds(servers)
    xvfb_before = server_seconds(xvfb)
    start = time.monotonic()
    stop = threading.Event()
    steering = None
    if steer:
        def round_a_square():
            keys = ["Right", "Up", "Left", "Down"]
            turn = 0
            while not stop.wait(0.45):
                tap(game, keys[turn % 4])
                turn += 1
        steering = threading.Thread(target=round_a_square)
        steering.start()
    times = frame_times.frame_times(game.test.x.display, game.window, seconds)
    wall = time.monotonic() - start
    stop.set()
    if steering:
        steering.join()
    after = thread_seconds(pid)
    wake_ups = (sleeps(pid) - slept) / wall
    server = (server_seconds(servers) - server_before) / wall
    x_server = (server_seconds(xvfb) - xvfb_before) / wall
    threads = sorted(((after[t][1] - before.get(t, (None, 0))[1]) / wall, after[t][0], t) for t in after)
    threads.reverse()
    process = sum(c for c, _, _ in threads)
    main = next((c for c, _, t in threads if t == pid), 0.0)
    fps = (len(times) - 1) / (times[-1] - times[0]) if times and len(times) > 2 else 0.0
    busiest = ", ".join(f"{name}[{tid}] {c:.3f}" for c, name, tid in threads[:4])
    if servers:
        busiest += f"; wineserver {server:.3f}"
    if xvfb:
        busiest += f"; Xvfb {x_server:.3f}"
    return process + server, main, wake_ups, fps, busiest


class Measure(unittest.TestCase):
    pass


def make_case(base):
    class Case(base):
        scale = OPTIONS.scale or 1
        screen = (max(1024, 640 * scale + 64), max(768, 480 * scale + 64))
        server_args = ("-extension", "MIT-SHM") if OPTIONS.no_shared_memory else ()

        def test_cost(self):
            args = [a for a in OPTIONS.args.split() if a]
            if OPTIONS.scale:
                args += ["--scale", str(OPTIONS.scale)]
            game = (self.wine_game if OPTIONS.wine_run else self.new_game_started)("cpu", args=args)
            game.activate()
            time.sleep(1.0)
            rows = [("title",) + measure(game, OPTIONS.seconds)]
            tap(game, "Return")
            time.sleep(0.3)
            tap(game, "Right")
            rows.append(("play",) + measure(game, OPTIONS.seconds, steer=True))
            peak, share = memory(game.process.pid)
            label = f"{'wine' if OPTIONS.wine_run else 'linux'} {' '.join(args) or '(no options)'}"
            if OPTIONS.no_shared_memory:
                label += " no MIT-SHM"
            floors = {}
            if OPTIONS.floor:
                # Alone: under Wine the game and the floor would share one
                # Wine server.
                game.close()
                game.wait_exit(30)
                floors = {"title": floor_cost(self, "still", OPTIONS.seconds),
                          "play": floor_cost(self, "pixel", OPTIONS.seconds)}
            for phase, process, main, wake_ups, fps, busiest in rows:
                line = (f"{label:<28} {phase:<6} process {process:.3f} cores, game thread {main:.3f}, "
                        f"{wake_ups:.0f} wake-ups/s, {fps:.1f} fps; busiest: {busiest}")
                if phase in floors:
                    cores, wakes, _ = floors[phase]
                    ratio = f"{process / cores:.1f}x" if cores > 0 else "floor 0"
                    line += (f"\n{'':<28} {'floor':<6} process {cores:.3f} cores, {wakes:.0f} wake-ups/s "
                             f"(the bare window {'standing' if phase == 'title' else 'changing a pixel a frame'}); "
                             f"the game over it: {ratio}")
                print(line)
            line = f"{label:<28} {'memory':<6} peak {peak:.1f} MiB, share {share:.1f} MiB at the end of play"
            if floors:
                floor_peak, floor_share = floors["play"][2]
                line += (f"\n{'':<28} {'floor':<6} peak {floor_peak:.1f} MiB, share {floor_share:.1f} MiB "
                         f"(the bare window changing a pixel a frame); the game over it: {peak / floor_peak:.1f}x")
            print(line)

        def new_game_started(self, name, **options):
            game = self.driver(self, name, start=False, **options)
            game.start()
            game.wait_window(game.build.window_seconds)
            return game
    return Case


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--moonline", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--wine-run")
    parser.add_argument("--scale", type=int)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--args", default="", help="more options for the game")
    parser.add_argument("--floor", help="the bare window-surface program to measure beside the game")
    parser.add_argument("--no-shared-memory", action="store_true", help="an X server without MIT-SHM")
    OPTIONS = parser.parse_args()
    if OPTIONS.floor:
        OPTIONS.floor = os.path.abspath(OPTIONS.floor)
    os.environ["MOONLINE_BIN"] = os.path.abspath(OPTIONS.moonline)
    os.environ["MOONLINE_DATA"] = os.path.abspath(OPTIONS.data)
    if OPTIONS.wine_run:
        os.environ["MOONLINE_WINE_RUN"] = os.path.abspath(OPTIONS.wine_run)
        with open(OPTIONS.wine_run) as f:
            OPTIONS.wine_prefix = next(line.split("'")[1] for line in f if line.startswith("WINEPREFIX="))
        import wine
        case = make_case(wine.WineTestCase)

        def wine_game(self, name, **options):
            game = wine.WineGame(self, name, start=False, **options)
            game.wine_prefix = OPTIONS.wine_prefix
            game.start()
            game.wait_window(game.build.window_seconds)
            return game
        case.wine_game = wine_game
    else:
        import harness
        case = make_case(harness.XTestCase)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
    result = unittest.TextTestRunner(verbosity=0, stream=sys.stderr).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
