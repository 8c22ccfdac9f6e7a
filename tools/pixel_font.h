// Two hand-drawn bitmap fonts: a 5x7 face for every title and caption, and a
// taller 5x9 face for the counters (digits and the letters of their labels).
#pragma once

#include <string_view>

constexpr int GlyphWidth = 5;
constexpr int GlyphHeight = 7;
constexpr int GlyphAdvance = GlyphWidth + 1;
constexpr int CounterGlyphWidth = 5;
constexpr int CounterGlyphHeight = 9;

// Whether the glyph of c has ink at (column, row). Unknown characters are blank.
bool GlyphInk(char c, int column, int row);
bool CounterGlyphInk(char c, int column, int row);

// Width of a line in font units, without the trailing gap.
int TextWidthUnits(std::string_view text);
