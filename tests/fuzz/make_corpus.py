#!/usr/bin/env python3
"""Writes inputs for the image loader's fuzz target (fuzz_png.cpp): a control
block of 16 bytes followed by a PNG file, its IDAT either deflated as usual or
(with flag bit 1) holding the filtered rows uncompressed.

  make_corpus.py own OUT             our own small files, one per colour type
                                     (tests/fuzz/corpus holds their output)
  make_corpus.py pngsuite SRC OUT    every SRC/*.png behind control blocks
                                     taken from a hash of its name, as stored
                                     and with its image data uncompressed
"""
import hashlib
import pathlib
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
GREY, RGB, PALETTE, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, PALETTE: 1, GREY_ALPHA: 2, RGBA: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4),
         (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

RAW_IDAT = 0x02
CLEAR_FIRST = 0x04
CLEAR_BETWEEN = 0x08
THROUGH_STORE = 0x70
RELEASE = 0x80


def chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))


def pack_row(samples, depth):
    """One row of sample values, packed as a PNG row is at this bit depth."""
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, bits, used = bytearray(), 0, 0
    for s in samples:
        bits = bits << depth | s
        used += depth
        if used == 8:
            out.append(bits)
            bits, used = 0, 0
    if used:
        out.append(bits << (8 - used))
    return bytes(out)


def scanlines(width, height, colour, depth, pixels, interlaced):
    """Filter type 0 rows (Adam7 passes one after another when interlaced);
    pixels[y][x] is a tuple of samples."""
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    data = bytearray()
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        if not xs:
            continue
        for y in range(y0, height, dy):
            samples = [s for x in xs for s in pixels[y][x]]
            data += b"\0" + pack_row(samples, depth)
    return bytes(data)


def png(width, height, colour, depth, pixels, palette=None, trns=None,
        interlaced=False, raw=False):
    rows = scanlines(width, height, colour, depth, pixels, interlaced)
    out = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour,
                                                 0, 0, 1 if interlaced else 0))
    if palette:
        out += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", rows if raw else zlib.compress(rows, 9))
    return out + chunk(b"IEND", b"")


# The default positions: the whole image opaque at (0, 0) and with
# transparency at (45, 0), the tiles from (95, 95), and the last draw at
# (20, 195); see Position in fuzz_png.cpp.
def control(flags=0, tile=(6, 11), grid=(10, 1), count=10, mask=0, fill=(0, 0),
            positions=(6, 6, 140, 6, 150, 150, 135, 170)):
    across, down = grid
    return bytes([flags, tile[0] - 1, tile[1] - 1, (down - 1) << 4 | (across - 1), count - 1,
                  mask, fill[0], fill[1], *positions])


def own_corpus():
    """Small files of every colour type, bit depths 1 to 16, palette and
    tRNS transparency, interlacing, and alpha in runs the back buffer treats
    differently (left out, copied, blended, and short runs in between)."""
    files = {}
    grey1 = [[((x + y) % 2,) for x in range(8)] for y in range(3)]
    files["grey1-digit-tiles"] = control() + png(8, 3, GREY, 1, grey1)

    grey8 = [[(x * 60 + y,) for x in range(4)] for y in range(4)]
    files["grey8-trns-store"] = control(THROUGH_STORE | RELEASE, (2, 2), (2, 2), 4, 0x05,
                                        (10, 200)) + \
        png(4, 4, GREY, 8, grey8, trns=struct.pack(">H", 60))

    rgb8 = [[(0, 0, 0) if (x + y) % 3 == 0 else (x * 30, y * 40, 200) for x in range(7)]
            for y in range(5)]
    files["rgb8-black-keyed-raw"] = control(RAW_IDAT | CLEAR_FIRST, (3, 3), (3, 2), 6, 0xFF,
                                            positions=(2, 2, 3, 3, 200, 131, 4, 135)) + \
        png(7, 5, RGB, 8, rgb8, raw=True)

    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)]
    pal2 = [[((x + 2 * y) % 4,) for x in range(5)] for y in range(5)]
    files["palette2-trns"] = control(0x01, (2, 5), (3, 1), 4, 0xAA, (90, 90),
                                     (200, 255, 0, 120, 129, 133, 2, 3)) + \
        png(5, 5, PALETTE, 2, pal2, palette, trns=bytes([0, 128, 255]))

    grey_alpha = [[(x * 40, (0, 255, 100)[(x + y) % 3]) for x in range(6)] for y in range(2)]
    files["grey-alpha8-raw-store"] = control(RAW_IDAT | THROUGH_STORE, (6, 1), (1, 2), 2, 0x01,
                                             (255, 255)) + \
        png(6, 2, GREY_ALPHA, 8, grey_alpha, raw=True)

    # Alpha in runs of 0, 255 and in-between, long and short, per row.
    pattern = [0] * 3 + [255] * 10 + [128] * 2 + [255] * 3 + [0] * 9 + [40] * 5 + [255]
    rgba8 = [[(x * 7 % 256, y * 80, 90, pattern[(x + 5 * y) % len(pattern)])
              for x in range(40)] for y in range(3)]
    files["rgba8-alpha-runs-raw"] = control(RAW_IDAT | CLEAR_BETWEEN | THROUGH_STORE | RELEASE,
                                            (9, 2), (5, 2), 10, 0x5A, (30, 60),
                                            (130, 131, 6, 2, 140, 140, 1, 131)) + \
        png(40, 3, RGBA, 8, rgba8, raw=True)

    rgba16 = [[(x * 20000, y * 30000, 65535, (0, 32768, 65535)[(x * y) % 3]) for x in range(3)]
              for y in range(3)]
    files["rgba16"] = control(0x00, (1, 1), (3, 3), 9, 0x0F) + png(3, 3, RGBA, 16, rgba16)

    rgb16 = [[(x * 7000, y * 7000, (x ^ y) * 4000) for x in range(9)] for y in range(9)]
    files["rgb16-interlaced"] = control(CLEAR_FIRST, (4, 4), (3, 3), 9, 0x33) + \
        png(9, 9, RGB, 16, rgb16, trns=struct.pack(">HHH", 0, 0, 0), interlaced=True)

    grey4 = [[((x * 3 + y) % 16,) for x in range(11)] for y in range(6)]
    files["grey4-interlaced-raw"] = control(RAW_IDAT, (5, 3), (3, 2), 7, 0x77) + \
        png(11, 6, GREY, 4, grey4, interlaced=True, raw=True)

    files["rgba8-single-pixel"] = control(THROUGH_STORE, (1, 1), (1, 1), 1, 0x01) + \
        png(1, 1, RGBA, 8, [[(200, 100, 50, 77)]])

    digits = [[(255, 255, 255) if (x % 6 + y) % 4 == 0 else (0, 0, 0) for x in range(60)]
              for y in range(11)]
    files["rgb8-digit-strip-store"] = control(THROUGH_STORE) + png(60, 11, RGB, 8, digits)

    # A header asking for a little more than the decoder takes, with one row.
    files["rgba8-too-large"] = control(0x01) + SIGNATURE + \
        chunk(b"IHDR", struct.pack(">IIBBBBB", 4097, 4097, 8, RGBA, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(bytes(1 + 4 * 4097))) + chunk(b"IEND", b"")

    # Every alpha value, drawn whole (in runs) and as single-pixel tiles.
    every_alpha = [[(x * 16, 255 - y * 16, 77, y * 16 + x) for x in range(16)] for y in range(16)]
    files["rgba8-every-alpha"] = control(0x00, (1, 1), (16, 16), 256, 0xFF, (200, 30),
                                         (150, 140, 6, 6, 170, 131, 131, 131)) + \
        png(16, 16, RGBA, 8, every_alpha)

    # A screen-sized opaque image over a pending clear: at (0, 0) it makes the
    # clear unneeded, 20 rows lower it does not.
    screen = [[((x // 8 + y // 8) % 2,) for x in range(640)] for y in range(480)]
    for name, y in (("grey1-full-screen", 6), ("grey1-screen-lower", 135)):
        files[name] = control(CLEAR_FIRST, (64, 48), (10, 10), 100, 0x00, (120, 40),
                              (6, y, 6, 6, 140, 131, 6, 6)) + png(640, 480, GREY, 1, screen)
    return files


def raw_form(data):
    """The file with its IDAT payloads inflated into one; None when they do
    not inflate."""
    chunks, at = [], 8
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        if at + 12 + length > len(data):
            break
        chunks.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
        at += 12 + length
    idat = b"".join(payload for kind, payload in chunks if kind == b"IDAT")
    try:
        rows = zlib.decompress(idat)
    except zlib.error:
        return None
    out, written = data[:8], False
    for kind, payload in chunks:
        if kind == b"IDAT":
            if written:
                continue
            payload, written = rows, True
        out += chunk(kind, payload)
    return out + data[at:]


def pngsuite_corpus(source):
    files = {}
    for path in sorted(pathlib.Path(source).glob("*.png")):
        data = path.read_bytes()
        block = bytearray(hashlib.sha256(path.name.encode()).digest()[:16])
        block[0] &= ~RAW_IDAT & 0xFF
        files[path.stem + "-stored"] = bytes(block) + data
        raw = raw_form(data)
        if raw is not None:
            block[0] |= RAW_IDAT
            files[path.stem + "-raw"] = bytes(block) + raw
    return files


def main(argv):
    if len(argv) == 3 and argv[1] == "own":
        files, out = own_corpus(), argv[2]
    elif len(argv) == 4 and argv[1] == "pngsuite":
        files, out = pngsuite_corpus(argv[2]), argv[3]
    else:
        sys.exit(__doc__)
    folder = pathlib.Path(out)
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (folder / name).write_bytes(data)
    print(f"{len(files)} inputs in {folder}")


if __name__ == "__main__":
    main(sys.argv)
