#!/usr/bin/env python3
"""Runs the browser build's tests (test_browser.py, test_page.py) in a
browser engine (headless Chromium unless --engine says another),
with the harness of tests/e2e (the Linux build, under Xvfb, is what the
page's pictures are compared with):

    run_web_e2e.py --site build-web/site --moonline build/moonline --data build/data \\
        [--engine chromium|firefox|webkit] [--artifacts DIR] test_browser.Page ...

Exits with 77 (skipped) when Xvfb is not installed, else 0 when every test
passed.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)


def main():
    args = sys.argv[1:]
    if "--site" in args:
        at = args.index("--site")
        os.environ["MOONLINE_WEB_SITE"] = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if "--engine" in args:
        at = args.index("--engine")
        os.environ["MOONLINE_WEB_ENGINE"] = args[at + 1]
        del args[at:at + 2]
    sys.path[:0] = [os.path.join(TESTS, "e2e"), HERE, os.path.join(os.path.dirname(TESTS), "web")]
    import run_e2e
    sys.argv = [sys.argv[0]] + args
    return run_e2e.main()


if __name__ == "__main__":
    sys.exit(main())
