"""Pictures: the game's own images read from data/, what a screen should
look like made from them, and screenshots compared against that.

The game draws every frame the same way: background, moon, score counter,
then the current screen's own layers. A `Scene` names what is on the screen
(which screen, the score, the HP, the line's cells, the item) and `Art`
works out the colours the whole screen should have, with the same rules the
game draws by: opaque copies, alpha blending for images with transparency,
pure black left out for images without it.

These rules are written here on their own and share no code with the game's
back_buffer.cpp, on purpose: a check built on the code it checks would agree
with that code's faults.

Pictures are numpy arrays, rows top to bottom; Pillow reads and writes the
files.
"""

import io

import numpy as np
from PIL import Image

from game_facts import ASSET_FILES, IMAGE_FILES, MUSIC_FILE, SCREEN_HEIGHT, SCREEN_WIDTH  # noqa: F401

ARENA_SCREEN_X = 100

SCORE_DIGIT_X = (44, 51, 58, 65, 72)
HP_DIGIT_X = (600, 607, 614, 621)
DIGIT_Y = 5
DIGIT_WIDTH = 6
DIGIT_HEIGHT = 11

# A channel may be off by this much and still count as the same colour.
TOLERANCE = 3

WHOLE_SCREEN = (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)


def colour_gap(a, b):
    """The largest difference of a channel, pixel by pixel, between two
    arrays of RGB colours of the same shape (or a colour and an array)."""
    return np.abs(np.asarray(a, np.int32) - np.asarray(b, np.int32)).max(axis=-1)


def as_colour(rgb):
    return tuple(int(v) for v in rgb)


class Picture:
    """An RGBA picture, 8 bits a channel: `rgba` is a height x width x 4
    array."""

    def __init__(self, rgba, has_transparency):
        self.rgba = rgba
        self.has_transparency = has_transparency

    @property
    def width(self):
        return self.rgba.shape[1]

    @property
    def height(self):
        return self.rgba.shape[0]

    def pixel(self, x, y):
        return as_colour(self.rgba[y, x])

    def crop(self, left, top, width, height):
        """The part at (left, top), cut short at the picture's edges."""
        return Picture(self.rgba[top:top + height, left:left + width], self.has_transparency)


def has_transparency(image):
    """Whether the game treats a PNG as having transparency: an alpha channel
    (RGBA, or grey with alpha) or a tRNS chunk."""
    return image.mode in ("RGBA", "LA") or "transparency" in image.info


def read_png(path):
    """Reads a PNG file into a Picture."""
    with Image.open(path) as image:
        if image.format != "PNG":
            raise ValueError(f"{path}: not a PNG file but {image.format}")
        return Picture(np.asarray(image.convert("RGBA")), has_transparency(image))


class Frame:
    """A screenshot of the game's window: `rgb` is a height x width x 3
    array, 8 bits a channel."""

    def __init__(self, rgb):
        self.rgb = rgb

    @staticmethod
    def from_bytes(data):
        """From the bytes of an image file (the PPM that `import` writes)."""
        with Image.open(io.BytesIO(data)) as image:
            return Frame(np.asarray(image.convert("RGB")))

    @property
    def width(self):
        return self.rgb.shape[1]

    @property
    def height(self):
        return self.rgb.shape[0]

    def pixel(self, x, y):
        return as_colour(self.rgb[y, x])

    def is_black(self):
        return not self.rgb.any()

    def save_png(self, path, smallest=False):
        """Fast by default; `smallest` squeezes the file as hard as zlib can."""
        options = {"optimize": True} if smallest else {"compress_level": 1}
        Image.fromarray(self.rgb).save(path, format="PNG", **options)

    def unscaled(self, x, y, scale):
        """The 640x480 frame shown at (x, y) with each pixel a scale x scale
        block, one pixel a block (its top left corner)."""
        return Frame(np.ascontiguousarray(
            self.rgb[y:y + SCREEN_HEIGHT * scale:scale, x:x + SCREEN_WIDTH * scale:scale]))

    def blurred_blocks(self, x, y, scale):
        """How many of the scale x scale blocks of the frame at (x, y) are
        not one colour throughout."""
        blocks = self.rgb[y:y + SCREEN_HEIGHT * scale, x:x + SCREEN_WIDTH * scale].reshape(
            SCREEN_HEIGHT, scale, SCREEN_WIDTH, scale, 3)
        return int(np.count_nonzero((blocks != blocks[:, :1, :, :1]).any(axis=(1, 3, 4))))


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
        cells = sorted(cells)
        self.xs = np.array([x for x, _ in cells], np.int64)
        self.ys = np.array([y for _, y in cells], np.int64)


def render(layers, box=WHOLE_SCREEN, start=(0, 0, 0)):
    """The colours in `box` (left, top, width, height) of the screen once
    `layers` are drawn over `start`, a colour or an array of the box's size:
    a height x width x 3 array."""
    left, top, width, height = box
    out = np.empty((height, width, 3), np.int32)
    out[...] = start
    for image, x, y, transparent in layers:
        if image.__class__ is Cells:
            inside = ((image.xs >= left) & (image.xs < left + width) &
                      (image.ys >= top) & (image.ys < top + height))
            out[image.ys[inside] - top, image.xs[inside] - left] = image.colour
            continue
        # The part of the image that falls inside the box.
        x0, y0 = max(x, left), max(y, top)
        x1, y1 = min(x + image.width, left + width), min(y + image.height, top + height)
        if x0 >= x1 or y0 >= y1:
            continue
        source = image.rgba[y0 - y:y1 - y, x0 - x:x1 - x].astype(np.int32)
        colour, alpha = source[..., :3], source[..., 3:]
        screen = out[y0 - top:y1 - top, x0 - left:x1 - left]
        if not transparent:
            screen[...] = colour
        elif image.has_transparency:
            screen[...] = (colour * alpha + screen * (255 - alpha) + 127) // 255
        else:
            lit = colour.any(axis=-1)
            screen[lit] = colour[lit]
    return out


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
        # The screens worked out so far: a test polls for the same scene
        # many times over.
        self.screens = {}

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

    def expected(self, scene):
        """The whole screen as the scene should look."""
        key = (scene.screen, scene.score, scene.hp, scene.cells, scene.item)
        if key not in self.screens:
            if len(self.screens) >= 32:
                del self.screens[next(iter(self.screens))]
            self.screens[key] = render(self.layers(scene))
        return self.screens[key]


def comparison_mask(step=3):
    """A grid over the whole screen, plus every pixel of the counters and of
    the column the line runs down, where one-pixel details live."""
    mask = np.zeros((SCREEN_HEIGHT, SCREEN_WIDTH), bool)
    mask[::step, ::step] = True
    mask[0:20, 0:80] = True
    mask[0:20, 576:630] = True
    mask[:, 318:323] = True
    return mask


COMPARISON_MASK = comparison_mask()


def differing(frame, wanted, mask=COMPARISON_MASK, tolerance=TOLERANCE):
    """Where under the mask the frame's colours are not the wanted ones."""
    return (colour_gap(frame.rgb, wanted) > tolerance) & mask


def differing_pixels(frame, reference):
    """How many pixels of two pictures of the same size differ at all."""
    return int(np.count_nonzero((frame.rgb != reference.rgb).any(axis=2)))


def scene_mismatches(frame, art, scene, mask=COMPARISON_MASK, tolerance=TOLERANCE):
    """The points where the frame differs from the scene: (x, y, seen,
    wanted), column by column."""
    if frame.rgb.shape[:2] != (SCREEN_HEIGHT, SCREEN_WIDTH):
        return [(0, 0, f"a {frame.width}x{frame.height} picture", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}")]
    wanted = art.expected(scene)
    ys, xs = np.nonzero(differing(frame, wanted, mask, tolerance))
    return [(int(x), int(y), frame.pixel(x, y), as_colour(wanted[y, x]))
            for x, y in sorted(zip(xs.tolist(), ys.tolist()))]


def matches_scene(frame, art, scene):
    """True when no point differs. (Callers poll: a frame caught while the
    window was being updated is simply followed by the next one.)"""
    return (frame.rgb.shape[:2] == (SCREEN_HEIGHT, SCREEN_WIDTH)
            and not differing(frame, art.expected(scene)).any())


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
        box = (x, DIGIT_Y, DIGIT_WIDTH, DIGIT_HEIGHT)
        seen = frame.rgb[DIGIT_Y:DIGIT_Y + DIGIT_HEIGHT, x:x + DIGIT_WIDTH]
        beneath = render(below, box)
        misses = [int((colour_gap(seen, render([(tile, x, DIGIT_Y, True)] + above, box, beneath))
                       > TOLERANCE).sum()) for tile in art.tiles]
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
    wanted = render(art.overlay_layers(screen), (x, 0, 1, SCREEN_HEIGHT), start=dot)[:, 0]
    seen = frame.rgb[:SCREEN_HEIGHT, x]
    same = colour_gap(seen, wanted[:len(seen)]) <= TOLERANCE
    return len(same) if same.all() else int(np.argmin(same))


class ScreenTeller:
    """Tells the title and game-over screens apart from the rest by the
    pixels where their overlays change the picture most."""

    def __init__(self, art):
        self.art = art
        under = render(art.layers_below_score())
        grid = np.zeros((SCREEN_HEIGHT, SCREEN_WIDTH), bool)
        grid[20::4, ::4] = True
        grid[:, 300:341] = False  # where the line may run
        self.points = {}
        for screen in ("title", "gameover"):
            over = render(art.overlay_layers(screen), start=under)
            # No overlay leaves every point out.
            self.points[screen] = (grid & (colour_gap(under, over) > 40), over)

    def share_like(self, frame, screen):
        chosen, wanted = self.points[screen]
        count = int(chosen.sum())
        if not count:
            return 0.0
        return int((chosen & (colour_gap(frame.rgb, wanted) <= 6)).sum()) / count

    def is_title(self, frame):
        return self.share_like(frame, "title") > 0.95

    def is_game_over(self, frame):
        return self.share_like(frame, "gameover") > 0.95
