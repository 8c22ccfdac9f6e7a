#!/usr/bin/env python3
"""Runs the Windows build's real-window tests (test_wine.py) under Wine,
with the harness of tests/e2e:

    run_wine_e2e.py --wine-run build-windows/game/wine-run-game.sh [--linux build/moonline] \\
        --box-reader read_boxes.exe --moonline moonline.exe --data data [--artifacts DIR] test_wine.WineWindow ...

--linux names a Linux build of the game to compare pictures with;
--box-reader the program that reads and closes the game's message boxes. Exits
with 77 (skipped) when Xvfb is not installed, else 0 when every test passed.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(os.path.dirname(HERE), "e2e")


def main():
    args = sys.argv[1:]
    for option, variable in (("--wine-run", "MOONLINE_WINE_RUN"), ("--linux", "MOONLINE_LINUX_BIN"),
                             ("--box-reader", "MOONLINE_BOX_READER")):
        if option in args:
            at = args.index(option)
            os.environ[variable] = os.path.abspath(args[at + 1])
            del args[at:at + 2]
    sys.path[:0] = [E2E, HERE]
    import run_e2e
    sys.argv = [sys.argv[0]] + args
    return run_e2e.main()


if __name__ == "__main__":
    sys.exit(main())
