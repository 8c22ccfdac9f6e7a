"""What the page's benchmarks share: the page, the Linux build and its data
named for the tests' browser harness, and one measuring case run in it."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TESTS = os.path.join(ROOT, "tests")


def run_in_browser(site, moonline, data, make_case):
    """Runs the case make_case() gives, in the tests' browser beside the
    Linux build; 0 when it passed."""
    os.environ["MOONLINE_WEB_SITE"] = os.path.abspath(site)
    os.environ["MOONLINE_BIN"] = os.path.abspath(moonline)
    os.environ["MOONLINE_DATA"] = os.path.abspath(data)
    sys.path[:0] = [os.path.join(TESTS, "e2e"), os.path.join(TESTS, "web"), os.path.join(ROOT, "web"),
                    os.path.join(TESTS, "support")]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(make_case())
    result = unittest.TextTestRunner(verbosity=0, stream=sys.stderr).run(suite)
    return 0 if result.wasSuccessful() else 1
