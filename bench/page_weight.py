#!/usr/bin/env python3
"""What the page weighs as a server sends it: every file the service worker
keeps for offline visits, each as it goes over the network (its gzip copy
where the build made one), and the icons and licences it keeps only once
asked for; and, with --moonline and --data, a first visit in headless
Chromium (the browser tests' driver): every byte the page's server sent,
headers and all, from the page's address until the worker keeps the whole
site.

    bench/page_weight.py --site build-web/site [--moonline build/moonline --data build/data]
"""

import argparse
import json
import os
import re
import sys
import time
import unittest

from page_bench import run_in_browser

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TESTS = os.path.join(ROOT, "tests")
OPTIONS = None


def as_sent(site, name):
    """A file's bytes as a browser that takes gzip gets them."""
    path = os.path.join(site, name)
    return os.path.getsize(path + ".gz") if os.path.exists(path + ".gz") else os.path.getsize(path)


def worker_lists(site):
    with open(os.path.join(site, "sw.js")) as f:
        worker = f.read()
    kept = json.loads(re.search(r"const files = (\[.*\]);", worker)[1])
    asked = re.search(r"const keptWhenAsked = (\[.*\]);", worker)
    return kept + ["index.html"], json.loads(asked[1]) if asked else []


def print_kept(site):
    kept, asked = worker_lists(site)
    print(f"{'file the worker keeps':<28} {'bytes':>9} {'as sent':>9}")
    for name in sorted(kept, key=lambda n: -as_sent(site, n)):
        print(f"{name:<28} {os.path.getsize(os.path.join(site, name)):9d} {as_sent(site, name):9d}")
    whole = sum(os.path.getsize(os.path.join(site, n)) for n in kept)
    sent = sum(as_sent(site, n) for n in kept)
    print(f"kept for offline visits: {sent / 1e6:.3f} MB as sent ({whole / 1e6:.3f} MB as files), "
          f"{len(kept)} files; kept once asked for: {sum(as_sent(site, n) for n in asked) / 1e6:.3f} MB "
          f"({len(asked)} files)")


def make_case():
    import browser
    from test_page import Offline, PageGame

    class Case(browser.BrowserTestCase):
        def test_first_visit(self):
            page = PageGame(self, "weight")
            page.wait_title(self.art())
            at_title = page.served_bytes()
            Offline.wait_kept(self, page)
            time.sleep(1.0)
            print(f"first visit: {at_title / 1e6:.3f} MB sent to the title, {page.served_bytes() / 1e6:.3f} MB "
                  f"once the worker keeps the site ({len(page.served_files())} files asked for)")
    return Case


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", required=True)
    parser.add_argument("--moonline")
    parser.add_argument("--data")
    OPTIONS = parser.parse_args()
    print_kept(OPTIONS.site)
    if not OPTIONS.moonline:
        return 0
    return run_in_browser(OPTIONS.site, OPTIONS.moonline, OPTIONS.data, make_case)


if __name__ == "__main__":
    sys.exit(main())
