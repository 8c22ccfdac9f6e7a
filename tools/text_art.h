// Large lettering from the 5x7 font: scaled blocks with a gradient fill, a
// bevel, an outline, a drop shadow and a soft glow.
#pragma once

#include <string_view>

#include "canvas.h"

struct TextStyle {
    int scale;
    Colour top;
    Colour middle;
    Colour bottom;
    Colour outline;
    int outlineRadius;
    Colour shadow;
    int shadowOffset;
    Colour glow;
    int glowRadius;
    bool bevel;
};

// Lettering drawn in two runs side by side needs every back layer (glow,
// shadow, outline) down before either run's fill.
enum class TextLayers { Back, Front, All };

int StyledTextWidth(std::string_view text, int scale);
int StyledTextHeight(int scale);
// (x, y) is the top-left corner of the letters themselves; the outline,
// shadow and glow spill around them.
void DrawStyledText(Canvas& canvas, std::string_view text, int x, int y, const TextStyle& style,
                    TextLayers layers = TextLayers::All);
void DrawCentredText(Canvas& canvas, std::string_view text, int centreX, int y, const TextStyle& style);
