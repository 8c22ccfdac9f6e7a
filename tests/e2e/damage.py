"""Damaged asset files, made in place of a good one."""

import os
import struct
import zlib

# Each kind of damage, and what the log's reason for the failed load should
# say about it (a regular expression, case ignored).
KINDS = {
    "missing": r"no such file",
    "empty": r"empty",
    "truncated": r"truncated|runs past the end|ends before",
    "foreign": r"not a png file|no midi header",
    "directory": r"not a (plain )?file",
    # libpng refuses the header itself ("Invalid IHDR data") once the size
    # is over the limit the loader sets.
    "huge": r"too large|exceeds|limit|runs past the end|IHDR",
}


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def huge_png():
    """A well-formed PNG whose header claims 100000 x 100000 RGBA pixels (40 GB
    decoded), with valid CRCs and a little real image data."""
    header = struct.pack(">IIBBBBB", 100000, 100000, 8, 6, 0, 0, 0)
    data = zlib.compress(b"\x00" + b"\x00" * 400)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", data)
            + png_chunk(b"IEND", b""))


def huge_midi():
    """A MIDI header followed by a track chunk that claims 4 GB."""
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
    track = b"MTrk" + struct.pack(">I", 0xFFFFFFF0) + b"\x00\x90\x3c\x40\x60\x80\x3c\x00\x00\xff\x2f\x00"
    return header + track


def make(kind, asset, path, original):
    """Makes the damaged file `path` from the good file `original`."""
    is_midi = asset.endswith(".mid")
    if kind == "missing":
        return
    if kind == "directory":
        os.mkdir(path)
        return
    with open(original, "rb") as f:
        good = f.read()
    if kind == "empty":
        data = b""
    elif kind == "truncated":
        data = good[:len(good) // 2]
    elif kind == "foreign":
        # A real file, of the other kind: the tune where a picture belongs,
        # a picture where the tune belongs.
        other = os.path.join(os.path.dirname(original), "BG.png" if is_midi else "kusomusic.mid")
        with open(other, "rb") as f:
            data = f.read()
    elif kind == "huge":
        data = huge_midi() if is_midi else huge_png()
    else:
        raise ValueError(kind)
    with open(path, "wb") as f:
        f.write(data)
