"""Bounded waits, for the tests that drive real programs: the end-to-end
tests (tests/e2e) and the install tests (tests/install).

Every wait polls for a condition and has a bound.
"""

import os
import time


class WaitTimeout(AssertionError):
    pass


# Stretches every bounded wait, for slow builds (the sanitizer stage sets it)
# or slow machines; the bounds stay bounds.
WAIT_SCALE = max(1.0, float(os.environ.get("MOONLINE_E2E_WAIT_SCALE", "1") or 1))


def wait_for(condition, timeout, what, interval=0.05):
    """Calls condition() until it gives something true, and returns that; a
    WaitTimeout names `what` once `timeout` seconds have gone by."""
    timeout *= WAIT_SCALE
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise WaitTimeout(f"{what}: not seen within {timeout:g} s")
        time.sleep(interval)
