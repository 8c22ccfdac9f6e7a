"""Facts the tests share with the build, read from their one home in the
source tree: the screen size from src/platform/platform.h and the asset
files from cmake/assets.txt."""

import os
import re

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _read(relative):
    with open(os.path.join(SOURCE_DIR, relative), encoding="utf-8") as f:
        return f.read()


def _screen_constant(header, name):
    match = re.search(rf"^constexpr int {name} = (\d+);$", header, re.M)
    if match is None:
        raise RuntimeError(f"src/platform/platform.h names no {name}")
    return int(match.group(1))


def _asset_files(text):
    """The first word of every line that is neither blank nor a comment."""
    return tuple(line.split()[0] for line in text.splitlines() if line.strip() and not line.lstrip().startswith("#"))


_platform_h = _read("src/platform/platform.h")
SCREEN_WIDTH = _screen_constant(_platform_h, "ScreenWidth")
SCREEN_HEIGHT = _screen_constant(_platform_h, "ScreenHeight")

ASSET_FILES = _asset_files(_read("cmake/assets.txt"))
IMAGE_FILES = tuple(name for name in ASSET_FILES if name.endswith(".png"))
MUSIC_FILE, = (name for name in ASSET_FILES if name.endswith(".mid"))
