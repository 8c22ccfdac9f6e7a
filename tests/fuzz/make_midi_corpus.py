#!/usr/bin/env python3
"""Writes the seed corpus of the MIDI fuzz target (tests/fuzz/midi_corpus):
the game's own tune as the build makes it, the three kinds of file that
once froze the game, and a handful of odd ones. Each seed is a whole file,
as the target takes it.

    make_midi_corpus.py build/data/kusomusic.mid tests/fuzz/midi_corpus
"""

import os
import struct
import sys


def chunk(name, body):
    return name + struct.pack(">I", len(body)) + body


def header(fmt, tracks, division):
    return chunk(b"MThd", struct.pack(">HHH", fmt, tracks, division))


def split(tune):
    """The header chunk and the list of chunks after it."""
    chunks = []
    pos = 0
    while pos + 8 <= len(tune):
        length = struct.unpack(">I", tune[pos + 4:pos + 8])[0]
        chunks.append(tune[pos:pos + 8 + length])
        pos += 8 + length
    return chunks[0], chunks[1:]


END = b"\x00\xff\x2f\x00"


# The reader's limit on events and tempos together (midi_file.h).
MAX_EVENTS = 1 << 19


def densest():
    notes = MAX_EVENTS - 1  # and one tempo
    body = bytearray(b"\x00\xff\x51\x03\x00\x03\xe8")  # 1000 us a quarter, one tick a quarter
    for i in range(notes):
        body += bytes([0, 0x90 | (i % 16), (i // 16) % 128, 1 + i % 127])
    return header(0, 1, 1) + chunk(b"MTrk", bytes(body) + b"\x01\xff\x2f\x00")


def seeds(tune):
    head, tracks = split(tune)
    fmt, count, division = struct.unpack(">HHH", head[8:14])
    out = {}
    out["kusomusic.mid"] = tune
    # The three that froze the game: a chunk of another kind before the
    # last track (a Yamaha XF header right after MThd), a foreign chunk
    # between two tracks, and a header of exactly 128 tracks.
    out["freeze-xfih-after-header.mid"] = head + b"XFIH\x00\x00\x00\x00" + b"".join(tracks)
    out["freeze-chunk-between-tracks.mid"] = (head + b"".join(tracks[:2]) + chunk(b"XFKM", b"\x01\x02\x03\x04")
                                              + b"".join(tracks[2:]))
    padding = [chunk(b"MTrk", END)] * (128 - len(tracks))
    out["freeze-128-tracks.mid"] = header(fmt, 128, division) + b"".join(tracks + padding)
    # Odd but playable.
    out["format2.mid"] = header(2, count, division) + b"".join(tracks)
    body = b"RMID" + b"data" + struct.pack("<I", len(tune)) + tune + (b"\x00" if len(tune) % 2 else b"")
    out["rmid.rmi"] = b"RIFF" + struct.pack("<I", len(body)) + body
    out["smpte-25fps.mid"] = header(1, count, 0xE728) + b"".join(tracks)
    out["running-status-over-meta.mid"] = header(0, 1, 96) + chunk(
        b"MTrk", b"\x00\x90\x3c\x64\x10\xff\x01\x02hi\x00\x3e\x64\x10\xf0\x02\x7e\xf7\x00\x40\x64"
                 b"\x60\x80\x3c\x00\x00\x3e\x00\x00\x40\x00" + END)
    out["one-frame-tune.mid"] = header(0, 1, 96) + chunk(
        b"MTrk", b"\x00\xff\x51\x03\x00\x07\xd0\x00\x90\x3c\x01\x01\xff\x2f\x00")
    out["chord-of-3000-notes.mid"] = header(0, 1, 96) + chunk(
        b"MTrk", b"\x00\x90\x00\x40" + b"".join(bytes([0, i % 128, 0x40]) for i in range(1, 3000))
                 + b"\x60\xff\x2f\x00")
    out["no-end-of-track.mid"] = header(0, 1, 96) + chunk(b"MTrk", b"\x00\xc0\x10\x00\x90\x3c\x64\x60\x80\x3c\x00")
    out["every-message.mid"] = header(0, 1, 96) + chunk(
        b"MTrk", b"\x00\xc1\x21\x00\xb1\x07\x64\x00\x91\x30\x64\x10\xa1\x30\x20\x10\xd1\x40\x10\xe1\x00\x60"
                 b"\x10\xe1\x7f\x7f\x10\x81\x30\x00" + END)
    # The most the reader takes, played as fast as it allows: every event it
    # accepts (a tempo and note-ons across all sixteen channels), all at the
    # first tick of a tune one millisecond long; and a tempo of 1 us a
    # quarter, so that the tune loops every frame with thousands of notes in
    # each pass. Both are for the audio callback's worst buffer.
    out["densest.mid"] = densest()
    out["tempo-1us.mid"] = header(0, 1, 96) + chunk(
        b"MTrk", b"\x00\xff\x51\x03\x00\x00\x01"
                 + b"".join(bytes([1, 0x90 | (i % 16), i % 128, 0x40]) for i in range(3000)) + END)
    # Refused, each with its reason.
    out["tempo-zero.mid"] = header(0, 1, 96) + chunk(b"MTrk", b"\x00\xff\x51\x03\x00\x00\x00\x00\x90\x3c\x64\x60" + END)
    out["division-zero.mid"] = header(fmt, count, 0) + b"".join(tracks)
    out["lasts-no-time.mid"] = header(0, 1, 96) + chunk(b"MTrk", b"\x00\x90\x3c\x64" + END)
    out["truncated.mid"] = tune[:len(tune) // 2]
    out["track-claims-4gib.mid"] = header(0, 1, 480) + b"MTrk\xff\xff\xff\xf0\x00\x90\x3c\x40\x60\x80\x3c\x00" + END
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        tune = f.read()
    os.makedirs(sys.argv[2], exist_ok=True)
    for name, data in seeds(tune).items():
        with open(os.path.join(sys.argv[2], name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
