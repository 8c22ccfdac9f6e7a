"""The page's updates as a player's browser meets them: a new build that
reaches the browser only in part, or that does not fit the storage the
browser gives the page, never costs the copy that plays offline; and a page
whose own script cannot load says so."""

import functools
import json
import os
import re
import threading
import unittest

import serve
from pictures import ScreenTeller, line_rows
from browser import BrowserTestCase
from test_page import Offline, PageGame
from waiting import wait_for

SCRIPT = "(s => s ? s.src : '')(document.querySelector('script[src*=\"moonline-page.js\"]'))"


def last_kept(site):
    """The last of the files the site's worker keeps, which its install
    asks for last."""
    with open(os.path.join(site, "sw.js")) as f:
        return json.loads(re.search(r"const files = (\[.*\]);", f.read())[1])[-1]


class UpdateHandler(serve.PageHandler):
    """The page's server, as an update half done leaves it: while the
    server's `reachable` names files, every other file is refused, the way
    `refusal` says ("404": not found, "cut": the connection closed unanswered).
    Each path asked for is noted in the server's `asked`."""

    def send_head(self):
        path = self.path.split("?", 1)[0].lstrip("/") or "index.html"
        with self.server.asked_lock:
            self.server.asked.append(self.path)
        reachable = getattr(self.server, "reachable", None)
        if reachable is not None and path not in reachable:
            if self.server.refusal == "cut":
                self.close_connection = True
                self.connection.shutdown(2)
                return None
            self.send_error(404)
            return None
        return super().send_head()


class Updates(BrowserTestCase):

    wait_kept = Offline.wait_kept

    def serve_updates(self, page):
        """Puts page's server under UpdateHandler, everything reachable."""
        page.server.asked = []
        page.server.asked_lock = threading.Lock()
        page.server.reachable = None
        page.server.RequestHandlerClass = functools.partial(UpdateHandler, directory=page.site)

    def new_build(self, site, old, new, changed=None):
        """The page and worker of another build in site: the same files
        under a new id, but for the file `changed`, which the new build
        made anew (its SHA-256 another) and the server does not have yet."""
        for name in ("index.html", "sw.js"):
            path = os.path.join(site, name)
            with open(os.path.realpath(path)) as f:
                text = f.read().replace(old, new)
            if changed and name == "sw.js":
                text = re.sub(rf'("{re.escape(changed)}": ")[0-9a-f]{{64}}"', r'\g<1>' + "0" * 64 + '"', text)
            os.unlink(path)
            with open(path, "w") as f:
                f.write(text)

    def wait_update_over(self, page, asked_for):
        """Waits until the server has been asked for asked_for, then until
        the page's service worker has no update under way and one copy."""
        # Headless Chromium starts a worker's update only while the game
        # holds (the canvas without the focus), as when the player looks away.
        page.tab.evaluate("(c => c && c.blur())(document.getElementById('canvas'))")
        wait_for(lambda: any(path.startswith("/" + asked_for) for path in page.server.asked), 20,
                 f"the update's worker asking for {asked_for}")
        settled = ("navigator.serviceWorker.getRegistration().then(r => r && !r.installing && !r.waiting)"
                   ".then(idle => idle && caches.keys()).then(names => names &&"
                   " names.filter(n => n.startsWith('moonline-')).length === 1)")
        wait_for(lambda: page.tab.evaluate(settled), 20, "the update over, one copy kept", interval=0.25)

    def offline_visit(self, page, art, case):
        """The server gone, a reload: what the page shows, printed, and
        whether its title came."""
        page.server.shutdown()
        page.server.server_close()
        loads = page.count_log(r"(?m)^image data/Item\.png: ")
        page.tab.reload()
        page.canvas = None
        try:
            page.wait_log(r"(?s)" + r"image data/Item\.png: .*" * (loads + 1), 10, "the offline page's start-up")
            page.wait_frame(ScreenTeller(art).is_title, 10, "the title offline")
            shown = "the title"
        except AssertionError:
            shown = "no title"
        print(f"\noffline after {case}: the page says {page.lines()!r}; the canvas shows {shown}; "
              f"its script {page.tab.evaluate(SCRIPT).rsplit('/', 1)[-1]}")
        return shown == "the title"

    def test_an_update_half_done_leaves_the_old_build_playing_offline(self):
        art = self.art()
        # How the server is half way: only the new page and worker reachable,
        # the rest refused one way or another; or everything reachable, but
        # one file still the old build's.
        cases = [("404", {"index.html", "sw.js"}, None),
                 ("cut", {"index.html", "sw.js"}, None),
                 ("stale", None, "moonline.wasm")]
        for refusal, reachable, stale in cases:
            with self.subTest(refusal=refusal):
                site = self.site_copy("half-" + refusal)
                page = PageGame(self, "half-" + refusal, site=site)
                self.serve_updates(page)
                page.wait_title(art)
                old = self.wait_kept(page)[len("moonline-"):]

                new = "feedfacefeedface"
                self.new_build(site, old, new, changed=stale)
                page.server.reachable = reachable
                page.server.refusal = refusal
                page.tab.reload()
                if reachable is not None:
                    said = wait_for(lambda: "could not be loaded" in page.status() and page.status(), 10,
                                    "the new page saying that it could not be loaded")
                    self.assertIn("moonline-page.js", said)
                else:
                    page.wait_log(r"(?s)" + r"image data/Item\.png: .*" * 2, 20, "the new page's start-up")
                self.wait_update_over(page, last_kept(site) + "?v=" + new)

                self.assertTrue(self.offline_visit(page, art, f"an update half done ({refusal})"),
                                f"offline, the page says {page.lines()!r}")
                self.assertIn("v=" + old, page.tab.evaluate(SCRIPT))
                page.start_a_game("Down")
                page.release_keys()
                page.wait_frame(lambda f: line_rows(f, art) > 20, 5, "the old build's line under way offline")

    def test_an_update_without_room_for_two_copies_keeps_the_old_one(self):
        art = self.art()
        site = self.site_copy("quota")
        page = PageGame(self, "quota", site=site)
        self.serve_updates(page)
        page.wait_title(art)
        old = self.wait_kept(page)[len("moonline-"):]
        used = page.tab.evaluate("navigator.storage.estimate().then(e => e.usage)")
        origin = page.url.rstrip("/")
        page.tab.send("Storage.overrideQuotaForOrigin", {"origin": origin, "quotaSize": int(used * 1.5)})
        self.addCleanup(lambda: page.tab.send("Storage.overrideQuotaForOrigin", {"origin": origin}))

        # A whole new build: it plays online, but its copy has no room.
        new = "feedfacefeedface"
        self.new_build(site, old, new)
        page.reload_to_the_title(art)
        self.assertIn("v=" + new, page.tab.evaluate(SCRIPT))
        self.wait_update_over(page, last_kept(site) + "?v=" + new)

        self.assertTrue(self.offline_visit(page, art, "an update without room for two copies"),
                        f"offline, the page says {page.lines()!r}")
        self.assertIn("v=" + old, page.tab.evaluate(SCRIPT))
        page.start_a_game("Down")
        page.release_keys()
        page.wait_frame(lambda f: line_rows(f, art) > 20, 5, "the old build's line under way offline")

    def test_a_page_whose_own_script_is_missing_says_so(self):
        site = self.site_copy("no-page-script")
        os.unlink(os.path.join(site, "moonline-page.js"))
        page = PageGame(self, "no-page-script", site=site)
        said = wait_for(lambda: "could not be loaded" in page.status() and page.status(), 10,
                        "the page saying that it could not be loaded")
        self.assertIn("moonline-page.js", said)
        self.assertIn("reload the page", said)

if __name__ == "__main__":
    unittest.main()
