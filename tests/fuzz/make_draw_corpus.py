#!/usr/bin/env python3
"""Writes the drawing fuzzer's seed corpus (tests/fuzz/draw_corpus): step
lists in fuzz_draw.cpp's form, each taking the drawing core down one of its
paths: the game's frames, the same frame again, the moon moved, the line's
cells at the screen's edges, a transparent cell, a store changed under a
frame, and so on. Run by hand when the form changes:

    python3 tests/fuzz/make_draw_corpus.py tests/fuzz/draw_corpus
"""
import os
import random
import sys

# Sizes (fuzz_draw.cpp's table): 0 1x1, 2 2x2, 3 3x1, 4 6x11, 5 20x20,
# 6 37x23, 7 60x40, 8 640x480, 10 641x481, 11 700x500, 12 440x480, 13 1x480,
# 14 640x1, 15 9x7. Kinds: 0 opaque, 1 opaque with black, 2 alpha 0,
# 3 alpha 255, 4 runs of every alpha, 5 random alpha.
# Positions: 0 (0,0), 1 (100,0), 2 (-1,-1), 3 (639,479), 4 (640,479),
# 5 (639,480), 6 (-5,-3), 7 (625,465), 8 (0,479), 9 (639,0), 10 (-700,-500),
# 11 (310,229), 12 (100,5), 13 far top left, 14 far right, 15 (-640,0).


def load(size, kind, seed):
    return [0, size, kind, seed]


def load_sized(width, height, kind, seed):
    return [0, 0x80, width - 1, height - 1, kind, seed]


def tiles(width, height, kind, seed, count, across, down, tile_width, tile_height):
    return [1, 0x80, width - 1, height - 1, kind, seed, count - 1,
            (across - 1) | (down - 1) << 4, tile_width - 1, tile_height - 1]


def clear():
    return [2]


def fill(r, g, b):
    return [3, r, g, b]


def draw(handle, position, transparent):
    return [4, handle, position, 1 if transparent else 0]


def draw_at(handle, x, y, transparent):
    return [4, handle, 0x80, x & 0xFF, (x >> 8) & 0xFF, y & 0xFF, (y >> 8) & 0xFF,
            1 if transparent else 0]


def passing(size, kind, seed, position, transparent):
    return [5, size, kind, seed, position, 1 if transparent else 0]


def release():
    return [6]


def reset():
    return [7]


def read():
    return [8]


def again():
    return [9]


def line(handle, x, y, length, down=False, transparent=False):
    return [10, handle, 0x80, x & 0xFF, (x >> 8) & 0xFF, y & 0xFF, (y >> 8) & 0xFF,
            (length - 1) | (0x20 if down else 0) | (0x40 if transparent else 0)]


def game(background, moon, moon_y, cell, cells):
    return [11, background, moon, moon_y, cell, cells]


# The game's images: 1 background, 2 moon, 3 cell, 4-13 digits, 14 item.
GAME_IMAGES = (load(8, 0, 1) + load(12, 4, 2) + load(0, 0, 3) +
               tiles(60, 11, 4, 4, 10, 10, 1, 6, 11) + load(5, 4, 5))


def seeds():
    yield "game-frames", (GAME_IMAGES + game(1, 2, 0, 3, 5) * 3 + game(1, 2, 1, 3, 5) * 2 +
                          game(1, 2, 1, 3, 7) + again() + again())
    yield "moon-moved-down-only", (GAME_IMAGES + game(1, 2, 0, 3, 0) + game(1, 2, 3, 3, 0) +
                                   game(1, 2, 0, 3, 0))
    yield "title-standing", (GAME_IMAGES + clear() + draw(1, 0, False) + draw(2, 1, True) +
                             draw(14, 11, True) + read() + again() * 4)
    yield "cells-at-the-edges", (GAME_IMAGES + clear() + draw(1, 0, False) + read() +
                                 line(3, 636, 479, 4) + line(3, 637, 100, 5) + line(3, 5, 476, 6, down=True) +
                                 line(3, -3, 10, 5) + read())
    yield "cells-after-a-clear", (GAME_IMAGES + game(1, 2, 0, 3, 7) + line(3, 300, 200, 32) +
                                  read() + clear() + draw(1, 0, False) + line(3, 300, 210, 32) +
                                  draw(2, 1, True) + line(3, 300, 220, 32) + read())
    yield "cell-transparent", (GAME_IMAGES + load(0, 5, 7) + load(0, 1, 5) + clear() + draw(1, 0, False) +
                               draw(2, 1, True) + read() + line(15, 200, 200, 3) +
                               line(15, 200, 201, 8, transparent=True) + line(16, 200, 202, 3) +
                               line(16, 200, 203, 8, transparent=True) + read())
    yield "drawn-opaque-then-transparent", (GAME_IMAGES + clear() + draw(1, 0, False) + draw(2, 1, True) +
                                            read() + clear() + draw(1, 0, False) + draw(2, 1, False) + read() +
                                            clear() + draw(1, 0, True) + draw(2, 1, False) + read())
    yield "whole-screen-with-alpha-drawn-opaque", (load(8, 5, 9) + load(8, 4, 10) + clear() +
                                                   draw(1, 0, False) + read() + clear() + draw(2, 0, False) +
                                                   draw(1, 1, True) + read() + again())
    yield "cell-memory-and-reset", (load(0, 0, 11) + clear() + read() + line(1, 10, 10, 4) + reset() +
                                    line(1, 10, 11, 4) + load(0, 0, 12) + line(1, 10, 12, 4) + read() +
                                    release() + line(1, 10, 13, 4) + read())
    yield "loads-under-a-frame", (load(8, 0, 13) + load(12, 4, 14) + clear() + draw(1, 0, False) +
                                  draw(2, 1, True) + load(0, 0, 15) * 64 + read() + again())
    yield "release-under-a-frame", (load(8, 0, 16) + load(12, 4, 17) + clear() + draw(1, 0, False) +
                                    draw(2, 1, True) + release() + draw(1, 0, False) + read() + reset() +
                                    draw(2, 1, True) + read())
    yield "more-draws-than-listed", (GAME_IMAGES + clear() + draw(1, 0, False) +
                                     sum((draw_at(4 + i % 10, 10 + 7 * i, 300, True) for i in range(70)), []) +
                                     read() + again() + again())
    yield "passing-images", (GAME_IMAGES + clear() + draw(1, 0, False) + passing(7, 4, 3, 11, True) +
                             draw(2, 1, True) + read() + clear() + passing(8, 1, 8, 0, True) + read() +
                             clear() + draw(1, 0, False) + passing(11, 5, 2, 10, False) + read() +
                             fill(1, 2, 3) + passing(5, 4, 1, 7, True) + read())
    yield "whole-screen-pictures", (load(8, 0, 21) + load(11, 1, 22) + load(10, 4, 23) + load(12, 3, 24) +
                                    clear() + draw(2, 10, False) + draw(4, 1, True) + read() + again() +
                                    clear() + draw(3, 6, False) + draw(4, 1, True) + read() +
                                    clear() + draw(1, 0, True) + draw(4, 12, True) + read() + again() +
                                    clear() + draw(2, 0, True) + draw(4, 1, True) + read())
    yield "tiles", (tiles(60, 11, 4, 4, 10, 10, 1, 6, 11) + tiles(20, 20, 5, 5, 12, 4, 3, 7, 7) +
                    tiles(10, 10, 0, 6, 3, 3, 1, 6, 6) + tiles(5, 5, 1, 7, 4, 2, 2, 3, 3) +
                    clear() + sum((draw(1 + i, i % 16, i % 2 == 1) for i in range(20)), []) + read() + again())
    yield "fills-and-clears", (GAME_IMAGES + fill(9, 9, 9) + draw(1, 0, False) + clear() + read() +
                               fill(200, 100, 50) + read() + clear() + clear() + draw(2, 1, True) + read() +
                               game(1, 2, 0, 3, 2) + fill(0, 0, 0) + again())
    rng = random.Random(20261221)
    for n in range(8):
        steps = list(GAME_IMAGES)
        for _ in range(60):
            steps += [rng.randrange(256) for _ in range(rng.randrange(1, 9))]
        yield f"mixed-{n}", steps


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, steps in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes(b & 0xFF for b in steps))


if __name__ == "__main__":
    main()
