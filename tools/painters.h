// The game's pictures, each painted from nothing but fixed seeds.
#pragma once

#include "canvas.h"
#include "src/platform/platform.h"

// The colour of the player's line: a hot pink-red that no part of the moon comes near.
Colour DotColour();

Canvas PaintSky();
Canvas PaintMoon();
Canvas PaintDigits();
Canvas PaintScoreLabel();
Canvas PaintHpLabel();
Canvas PaintTitle();
Canvas PaintGameOver();
Canvas PaintDot();
Canvas PaintItem();
// The application icon, size by size, drawn from the finished moon.
Canvas PaintIcon(const Canvas& moon, int size);
// The icon whole inside the middle circle of a square of the background's
// colour, which a launcher may cut to any shape it likes.
Canvas PaintMaskableIcon(const Canvas& moon, int size, Colour background);

// A five-pointed golden star with faceted shading, centred on (cx, cy).
void DrawGoldStar(Canvas& canvas, float cx, float cy, float radius, float glow);
