#!/usr/bin/env python3
"""Runs end-to-end tests of Moonline under Xvfb.

    run_e2e.py --moonline build/moonline --data build/data [--artifacts DIR] test_window.Window ...

Test names are unittest names (module, module.Class or module.Class.test).
Exits with 77, the skip code CTest is told about, when Xvfb is not
installed; with 0 when every test passed, else 1.
"""

import argparse
import os
import shutil
import sys
import unittest

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(HERE), "support")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--moonline", required=True, help="the built game")
    parser.add_argument("--data", required=True, help="the built data folder")
    parser.add_argument("--artifacts", help="where screenshots and logs of each test are kept")
    parser.add_argument("tests", nargs="+")
    args = parser.parse_args()

    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed: the end-to-end tests are skipped", file=sys.stderr)
        return SKIP

    os.environ["MOONLINE_BIN"] = os.path.abspath(args.moonline)
    os.environ["MOONLINE_DATA"] = os.path.abspath(args.data)
    if args.artifacts:
        os.environ["MOONLINE_E2E_ARTIFACTS"] = os.path.abspath(args.artifacts)
    sys.path[:0] = [HERE, SUPPORT]
    suite = unittest.defaultTestLoader.loadTestsFromNames(args.tests)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stderr).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
