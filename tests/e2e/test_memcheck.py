"""A short real run under valgrind's memcheck: start, a game, close. Nothing
that our own code allocates may be lost, and our code may make no memory
error. The drivers' own noise is suppressed in valgrind.supp."""

import os
import unittest
import xml.etree.ElementTree as ElementTree

from harness import Game, XTestCase
from pictures import line_rows

HERE = os.path.dirname(os.path.abspath(__file__))
OUR_SOURCE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "src") + os.sep
LEAKS = ("Leak_DefinitelyLost", "Leak_IndirectlyLost")


def frames(error):
    return [{field: (frame.findtext(field) or "") for field in ("obj", "fn", "dir", "file", "line")}
            for frame in error.findall("./stack/frame")]


def is_allocator_or_library_glue(frame):
    """Frames that only pass an allocation on: valgrind's own malloc, the C++
    runtime, and the standard library's templates inlined into their caller."""
    return ("vgpreload" in frame["obj"] or "libstdc++" in frame["obj"] or "libc.so" in frame["obj"]
            or frame["dir"].startswith("/usr/include/c++") or frame["fn"].startswith(("operator new", "std::")))


def blamed_frame(error):
    """The frame an error belongs to: the innermost one past the allocator."""
    for frame in frames(error):
        if not is_allocator_or_library_glue(frame):
            return frame
    return None


def is_ours(error):
    frame = blamed_frame(error)
    return frame is not None and (frame["dir"] + os.sep).startswith(OUR_SOURCE)


def describe(error):
    what = error.findtext("./xwhat/text") or error.findtext("what") or error.findtext("kind")
    stack = "\n".join(f"    {f['fn']} ({f['file'] or f['obj']}:{f['line']})" for f in frames(error)[:12])
    return f"{error.findtext('kind')}: {what}\n{stack}"


class Memcheck(XTestCase):

    def test_a_short_game_under_memcheck_loses_nothing_of_ours(self):
        art = self.art()
        report = os.path.join(self.artifacts, "memcheck.xml")
        game = Game(self, "memcheck", env={"SDL_AUDIODRIVER": "dummy"}, command_prefix=[
            "valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
            "--errors-for-leak-kinds=definite,indirect", "--num-callers=40", "--child-silent-after-fork=yes",
            # Frames of libraries unloaded before the leak check keep their
            # names; the report carries a ready suppression for each entry.
            "--keep-debuginfo=yes", "--gen-suppressions=all",
            f"--suppressions={os.path.join(HERE, 'valgrind.supp')}", "--xml=yes", f"--xml-file={report}"])
        game.wait_window(timeout=240)
        game.start_a_game("Down", timeout=120)
        game.wait_frame(lambda frame: line_rows(frame, art) > 30, 180, "a line under way")
        game.close()
        self.assertEqual(game.wait_exit(240), 0)
        self.assertRegex(game.log(), r"music data/kusomusic\.mid: started")

        errors = ElementTree.parse(report).getroot().findall("error")
        ours = [e for e in errors if is_ours(e)]
        others = [e for e in errors if not is_ours(e)]
        if others:
            print(f"\n{len(others)} unsuppressed reports from the libraries (see {report}):", flush=True)
            for error in others:
                print(describe(error), flush=True)
        self.assertEqual(ours, [], "\n\n".join(describe(e) for e in ours))


if __name__ == "__main__":
    unittest.main()
