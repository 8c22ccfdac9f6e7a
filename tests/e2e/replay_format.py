"""A replay file read as the README lays it out: the game's version, every
frame's keys and each game's end frame and score. For the tests, which
compare what two builds recorded; the game's own reader refuses what this
one does not check."""

import struct

MAGIC = b"MOONRPLY"
RETURN = 16  # the key bit of Return


def read_replay(path):
    """(version, keys of frame 1, 2, ..., [(end frame, score), ...])."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != MAGIC:
        raise ValueError(f"{path}: not a replay")
    at = 10
    version = data[at + 1:at + 1 + data[at]].decode("ascii")
    at += 1 + data[at]
    frames, runs = struct.unpack_from("<II", data, at)
    at += 8
    keys = []
    for _ in range(runs):
        held, at = data[at], at + 1
        length = shift = 0
        while True:
            byte, at = data[at], at + 1
            length |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                break
        keys.extend([held] * length)
    if len(keys) != frames:
        raise ValueError(f"{path}: {len(keys)} frames in runs, {frames} in the header")
    (count,) = struct.unpack_from("<I", data, at)
    games = [struct.unpack_from("<II", data, at + 4 + 8 * i) for i in range(count)]
    return version, keys, games


def first_return_frame(path):
    """The first frame a replay holds Return on (1 is the first)."""
    _, keys, _ = read_replay(path)
    return next(frame for frame, held in enumerate(keys, 1) if held & RETURN)
