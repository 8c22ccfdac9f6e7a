"""Pictures: the game's own images read from data/, what a screen should
look like made from them, and screenshots compared against that.

The game draws every frame the same way: background, moon, score counter,
then the current screen's own layers. A `Scene` names what is on the screen
(which screen, the score, the HP, the line's cells, the item) and `Art`
works out the colour that any pixel of it should have, with the same rules
the game draws by: opaque copies, alpha blending for images with
transparency, pure black left out for images without it.
"""

import struct
import subprocess
import zlib

from game_facts import ASSET_FILES, IMAGE_FILES, MUSIC_FILE, SCREEN_HEIGHT, SCREEN_WIDTH  # noqa: F401

ARENA_SCREEN_X = 100

SCORE_DIGIT_X = (44, 51, 58, 65, 72)
HP_DIGIT_X = (600, 607, 614, 621)
DIGIT_Y = 5
DIGIT_WIDTH = 6
DIGIT_HEIGHT = 11

# A channel may be off by this much and still count as the same colour.
TOLERANCE = 3


class Picture:
    """An RGBA picture, 8 bits a channel, rows top to bottom."""

    def __init__(self, width, height, rgba, has_transparency):
        self.width = width
        self.height = height
        self.rgba = rgba
        self.has_transparency = has_transparency

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return self.rgba[i], self.rgba[i + 1], self.rgba[i + 2], self.rgba[i + 3]

    def crop(self, left, top, width, height):
        """The part at (left, top), cut short at the picture's edges."""
        width = max(0, min(width, self.width - left))
        height = max(0, min(height, self.height - top))
        rows = [self.rgba[((top + y) * self.width + left) * 4:((top + y) * self.width + left + width) * 4]
                for y in range(height)]
        return Picture(width, height, b"".join(rows), self.has_transparency)


def png_chunks(data):
    """(type, body) of each chunk of a PNG file's bytes; stops at damage."""
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def png_has_transparency(data):
    """Whether the game treats a PNG as having transparency: an alpha channel
    (RGBA, or grey with alpha) or a tRNS chunk."""
    for kind, body in png_chunks(data):
        if kind == b"IHDR" and len(body) >= 10 and body[9] in (4, 6):
            return True
        if kind == b"tRNS":
            return True
    return False


def read_png(path):
    """Reads a PNG file through ImageMagick into a Picture."""
    with open(path, "rb") as f:
        data = f.read()
    size = subprocess.run(["identify", "-format", "%w %h", "png:" + path], check=True,
                          capture_output=True, text=True, timeout=30).stdout.split()
    width, height = int(size[0]), int(size[1])
    rgba = subprocess.run(["convert", "png:" + path, "-depth", "8", "rgba:-"], check=True,
                          capture_output=True, timeout=30).stdout
    if len(rgba) != width * height * 4:
        raise ValueError(f"{path}: ImageMagick gave {len(rgba)} bytes for {width}x{height}")
    return Picture(width, height, rgba, png_has_transparency(data))


def png_bytes(width, height, rgb):
    """A PNG file of an 8-bit RGB picture (for saving screenshots)."""
    stride = width * 3
    raw = b"".join(b"\x00" + rgb[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))


class Frame:
    """A screenshot of the game's window: 8-bit RGB."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    @staticmethod
    def from_ppm(data):
        # P6, width, height, maxval, each followed by one white space.
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"not an 8-bit PPM: {fields}")
        width, height = int(fields[1]), int(fields[2])
        rgb = data[pos:pos + width * height * 3]
        if len(rgb) != width * height * 3:
            raise ValueError("PPM cut short")
        return Frame(width, height, rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def is_black(self):
        return self.rgb.count(0) == len(self.rgb)

    def save_png(self, path):
        with open(path, "wb") as f:
            f.write(png_bytes(self.width, self.height, self.rgb))


def same_colour(a, b, tolerance=TOLERANCE):
    return abs(a[0] - b[0]) <= tolerance and abs(a[1] - b[1]) <= tolerance and abs(a[2] - b[2]) <= tolerance


def colour_distance(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2]))


class Scene:
    """What the game should be showing.

    screen: "title", "play" or "gameover". score and hp are the numbers on the
    counters (hp is drawn on play and game over only). cells are the line's
    cells (head and trail) in screen coordinates. item is the item's top-left
    corner in screen coordinates, on the play screen.
    """

    def __init__(self, screen, score=0, hp=0, cells=(), item=None):
        self.screen = screen
        self.score = score
        self.hp = hp
        self.cells = frozenset(cells)
        self.item = item

    def __repr__(self):
        rows = sorted(y for _, y in self.cells)
        line = f"{len(rows)} cells, rows {rows[0]}..{rows[-1]}" if rows else "no line"
        return f"Scene({self.screen}, score {self.score:05d}, hp {self.hp:04d}, {line}, item {self.item})"


def straight_line(last_row):
    """The cells of a line that ran straight down from the top of the moon:
    screen x 320, rows 0 to last_row."""
    return [(ARENA_SCREEN_X + 220, y) for y in range(0, last_row + 1)]


# Left held from the start runs the head along the top row of the moon and
# off its left edge on step 15: fifteen trail cells and the head, on row 0,
# screen x 305 to 320; fifteen points.
LEFT_EXIT = Scene("gameover", score=15, hp=0, cells=[(x, 0) for x in range(305, 321)])


def play_scene(steps):
    """The play screen after `steps` steps straight down from the start: the
    score counter still shows the score of the frame before, the item has
    moved right along its first leg one pixel a step."""
    return Scene("play", score=steps - 1, hp=10000 - steps, cells=straight_line(steps),
                 item=(ARENA_SCREEN_X + steps, 330))


class Cells:
    """A layer of the line's cells: Dot, one pixel, drawn opaque at each."""

    def __init__(self, cells, colour):
        self.cells = cells
        self.colour = colour


class Art:
    """The game's pictures, from a data folder; `missing` names the image files
    that the game could not load and so never draws."""

    def __init__(self, data_dir, missing=()):
        self.images = {}
        for name in IMAGE_FILES:
            self.images[name] = None if name in missing else read_png(f"{data_dir}/{name}")
        num = self.images["num.png"]
        # Tile i is the 6x11 cell at x = 6i; one that starts outside the strip
        # fails the whole cut, and then no digit draws.
        if num is None or num.width <= DIGIT_WIDTH * 9 or num.height == 0:
            self.tiles = None
        else:
            self.tiles = [num.crop(DIGIT_WIDTH * i, 0, DIGIT_WIDTH, DIGIT_HEIGHT) for i in range(10)]

    def dot_colour(self):
        dot = self.images["Dot.png"]
        return None if dot is None else dot.pixel(0, 0)[:3]

    def _layer(self, name, x, y, transparent):
        image = self.images[name]
        return None if image is None else (image, x, y, transparent)

    def _digit_layers(self, value, places, xs):
        if self.tiles is None:
            return []
        layers = []
        p = 10 ** (places - 1)
        for x in xs:
            d = value // p
            value -= d * p
            p //= 10
            layers.append((self.tiles[d], x, DIGIT_Y, True))
        return layers

    def layers_below_score(self):
        layers = (self._layer("BG.png", 0, 0, False), self._layer("Moon.png", ARENA_SCREEN_X, 0, True),
                  self._layer("Score.png", 5, 5, True))
        return [layer for layer in layers if layer]

    def overlay_layers(self, screen):
        """The layers that a screen draws over both counters."""
        name = {"title": "Title.png", "gameover": "Gameover.png"}.get(screen)
        layer = self._layer(name, 0, 0, True) if name else None
        return [layer] if layer else []

    def layers(self, scene):
        """Every layer of a scene, bottom first, as (picture, x, y, transparent);
        the line's cells make one layer of their own."""
        layers = self.layers_below_score() + self._digit_layers(scene.score, 5, SCORE_DIGIT_X)
        if scene.screen == "title":
            return layers + self.overlay_layers("title")
        dot = self.dot_colour()
        if dot is not None:
            layers.append((Cells(scene.cells, dot), 0, 0, False))
        hp_label = self._layer("HP.png", 580, 5, True)
        layers += ([hp_label] if hp_label else []) + self._digit_layers(scene.hp, 4, HP_DIGIT_X)
        if scene.screen == "play":
            item = self._layer("Item.png", scene.item[0], scene.item[1], True) if scene.item else None
            return layers + ([item] if item else [])
        return layers + self.overlay_layers("gameover")

    @staticmethod
    def colour(layers, x, y, start=(0, 0, 0)):
        """The colour at screen (x, y) once `layers` are drawn over `start`."""
        r, g, b = start
        for image, left, top, transparent in layers:
            if image.__class__ is Cells:
                if (x, y) in image.cells:
                    r, g, b = image.colour
                continue
            ix = x - left
            iy = y - top
            if ix < 0 or iy < 0 or ix >= image.width or iy >= image.height:
                continue
            i = (iy * image.width + ix) * 4
            pr, pg, pb, pa = image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]
            if not transparent:
                r, g, b = pr, pg, pb
            elif image.has_transparency:
                na = 255 - pa
                r = (pr * pa + r * na + 127) // 255
                g = (pg * pa + g * na + 127) // 255
                b = (pb * pa + b * na + 127) // 255
            elif pr or pg or pb:
                r, g, b = pr, pg, pb
        return r, g, b

    def expected(self, scene, points):
        layers = self.layers(scene)
        return [self.colour(layers, x, y) for x, y in points]


def comparison_points(step=3):
    """A grid over the whole screen, plus every pixel of the counters and of
    the column the line runs down, where one-pixel details live."""
    points = {(x, y) for y in range(0, SCREEN_HEIGHT, step) for x in range(0, SCREEN_WIDTH, step)}
    points.update((x, y) for y in range(0, 20) for x in range(0, 80))
    points.update((x, y) for y in range(0, 20) for x in range(576, 630))
    points.update((x, y) for y in range(0, SCREEN_HEIGHT) for x in range(318, 323))
    return sorted(points)


COMPARISON_POINTS = comparison_points()


def scene_mismatches(frame, art, scene, points=COMPARISON_POINTS, tolerance=TOLERANCE):
    """The points where the frame differs from the scene: (x, y, seen, wanted)."""
    wanted = art.expected(scene, points)
    out = []
    for (x, y), colour in zip(points, wanted):
        seen = frame.pixel(x, y)
        if not same_colour(seen, colour, tolerance):
            out.append((x, y, seen, colour))
    return out


def matches_scene(frame, art, scene):
    """True when no point differs. (Callers poll: a frame caught while the
    window was being updated is simply followed by the next one.)"""
    return not scene_mismatches(frame, art, scene)


def describe_mismatches(mismatches, limit=8):
    shown = ", ".join(f"({x},{y}) {seen} not {wanted}" for x, y, seen, wanted in mismatches[:limit])
    return f"{len(mismatches)} pixels differ: {shown}"


def read_counter(frame, art, xs, below, above):
    """Reads the digits of a counter: each 6x11 cell is compared with every
    digit tile drawn over what lies beneath it (`below`) and under what the
    screen draws over it (`above`). A cell that matches no tile, or several
    equally well, reads as '?'."""
    if art.tiles is None:
        return "?" * len(xs)
    text = ""
    for x in xs:
        cell = [(x + i, DIGIT_Y + j) for j in range(DIGIT_HEIGHT) for i in range(DIGIT_WIDTH)]
        seen = [frame.pixel(px, py) for px, py in cell]
        misses = []
        for d in range(10):
            layers = below + [(art.tiles[d], x, DIGIT_Y, True)] + above
            misses.append(sum(1 for (px, py), s in zip(cell, seen)
                              if not same_colour(s, Art.colour(layers, px, py))))
        best = min(misses)
        best_digits = [d for d in range(10) if misses[d] == best]
        text += str(best_digits[0]) if best <= 2 and len(best_digits) == 1 else "?"
    return text


def read_score(frame, art, screen):
    return read_counter(frame, art, SCORE_DIGIT_X, art.layers_below_score(), art.overlay_layers(screen))


def read_hp(frame, art, screen):
    below = art.layers_below_score()
    hp_label = art.images["HP.png"]
    if hp_label is not None:
        below = below + [(hp_label, 580, 5, True)]
    return read_counter(frame, art, HP_DIGIT_X, below, art.overlay_layers(screen))


def line_rows(frame, art, screen="play", x=ARENA_SCREEN_X + 220):
    """How many rows from the top of column x show a cell of the line, as the
    game would draw them on this screen (through the overlay, on game over)."""
    dot = art.dot_colour()
    if dot is None:
        return 0
    above = art.overlay_layers(screen)
    rows = 0
    for y in range(SCREEN_HEIGHT):
        if not same_colour(frame.pixel(x, y), Art.colour(above, x, y, start=dot)):
            break
        rows += 1
    return rows


class ScreenTeller:
    """Tells the title and game-over screens apart from the rest by the
    pixels where their overlays change the picture most."""

    def __init__(self, art):
        self.art = art
        base = art.layers_below_score()
        self.points = {}
        for screen in ("title", "gameover"):
            overlay = art.overlay_layers(screen)
            chosen = []
            if overlay:
                for y in range(20, SCREEN_HEIGHT, 4):
                    for x in range(0, SCREEN_WIDTH, 4):
                        if 300 <= x <= 340:
                            continue  # where the line may run
                        under = Art.colour(base, x, y)
                        over = Art.colour(overlay, x, y, start=under)
                        if colour_distance(under, over) > 40:
                            chosen.append(((x, y), over))
            self.points[screen] = chosen

    def share_like(self, frame, screen):
        points = self.points[screen]
        if not points:
            return 0.0
        return sum(1 for (x, y), colour in points if same_colour(frame.pixel(x, y), colour, 6)) / len(points)

    def is_title(self, frame):
        return self.share_like(frame, "title") > 0.95

    def is_game_over(self, frame):
        return self.share_like(frame, "gameover") > 0.95
