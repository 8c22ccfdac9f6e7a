"""What the game played, from the file that SDL's disk audio driver writes:
raw interleaved samples in the format the game opened the device with
(32-bit floats, native byte order; rate and channels from Log.txt)."""

import array
import math
import re

SAMPLE_BYTES = 4
# Quieter than this is silence: the game writes exact zeros when no tune plays.
SILENT = 1e-6


def device_format(log):
    """(rate, channels) from the log's "audio: device open" line."""
    found = re.search(r"^audio: device open, (\d+) Hz, (\d+) channels", log, re.M)
    if not found:
        raise AssertionError("Log.txt has no \"audio: device open\" line:\n" + log)
    return int(found.group(1)), int(found.group(2))


class Recording:
    def __init__(self, path, rate, channels):
        self.rate = rate
        self.channels = channels
        samples = array.array("f")
        with open(path, "rb") as f:
            data = f.read()
        data = data[:len(data) - len(data) % (SAMPLE_BYTES * channels)]
        samples.frombytes(data)
        if any(not math.isfinite(s) or abs(s) > 8.0 for s in samples[::97]):
            raise AssertionError(f"{path} does not hold 32-bit float samples")
        # One value a frame: the loudest channel's magnitude would do as well,
        # the mean of the channels keeps the shape of the waveform.
        if channels == 1:
            self.mono = samples
        else:
            self.mono = array.array("f", (sum(samples[i:i + channels]) / channels
                                          for i in range(0, len(samples), channels)))

    @property
    def seconds(self):
        return len(self.mono) / self.rate

    def time_of_byte(self, position):
        return position / (SAMPLE_BYTES * self.channels * self.rate)

    def _span(self, start, end):
        first = max(0, int(start * self.rate))
        last = min(len(self.mono), int(end * self.rate))
        return self.mono[first:last] if last > first else array.array("f")

    def peak(self, start, end):
        span = self._span(start, end)
        return max((abs(s) for s in span), default=0.0)

    def rms(self, start, end):
        span = self._span(start, end)
        return math.sqrt(sum(s * s for s in span) / len(span)) if span else 0.0

    def loudness(self, start, end, width=0.1):
        """The RMS of each `width`-second window from start to end."""
        out = []
        t = start
        while t + width <= end + 1e-9:
            out.append(self.rms(t, t + width))
            t += width
        return out

    def first_sound(self, start, end=None):
        """The time of the first sample above silence from `start` on."""
        first = max(0, int(start * self.rate))
        last = len(self.mono) if end is None else min(len(self.mono), int(end * self.rate))
        for i in range(first, last):
            if abs(self.mono[i]) > SILENT:
                return i / self.rate
        return None

    def envelope(self, start, length, width=0.01):
        return [self.rms(start + k * width, start + (k + 1) * width) for k in range(int(length / width))]


def correlation(a, b):
    """Pearson's correlation of two equally long sequences."""
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    mean_a = sum(a) / n
    mean_b = sum(b) / n
    cov = sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b))
    var_a = sum((x - mean_a) ** 2 for x in a)
    var_b = sum((y - mean_b) ** 2 for y in b)
    return cov / math.sqrt(var_a * var_b) if var_a > 0 and var_b > 0 else 0.0
