// The counters' digits and their two labels, in one crisp pixel style: warm
// white letters over a dark drop shadow that reads on the sky and the moon.
#include <string_view>

#include "painters.h"
#include "pixel_font.h"

namespace {

constexpr int TileWidth = 6;
constexpr int TileHeight = 11;
constexpr int LabelAdvance = 7; // the digits' own spacing on screen
constexpr int GlyphTop = 1;

Colour InkColour(int row)
{
    const float t = static_cast<float>(row) / static_cast<float>(CounterGlyphHeight - 1);
    return Mix(Rgb(255, 252, 232), Rgb(255, 196, 96), t);
}

void DrawCounterGlyph(Canvas& canvas, char c, int left)
{
    const Colour shadow = Rgb(12, 8, 36);
    for (int row = 0; row < CounterGlyphHeight; ++row) {
        for (int column = 0; column < CounterGlyphWidth; ++column) {
            if (!CounterGlyphInk(c, column, row)) {
                continue;
            }
            // The shadow falls one pixel right, down and both.
            BlendPixel(canvas, left + column + 1, GlyphTop + row, shadow, 1.0f);
            BlendPixel(canvas, left + column, GlyphTop + row + 1, shadow, 1.0f);
            BlendPixel(canvas, left + column + 1, GlyphTop + row + 1, shadow, 1.0f);
        }
    }
    for (int row = 0; row < CounterGlyphHeight; ++row) {
        for (int column = 0; column < CounterGlyphWidth; ++column) {
            if (CounterGlyphInk(c, column, row)) {
                PixelAt(canvas, left + column, GlyphTop + row) = InkColour(row);
            }
        }
    }
}

Canvas PaintLabel(std::string_view text)
{
    const int width = static_cast<int>(text.size() - 1) * LabelAdvance + TileWidth;
    Canvas label = MakeCanvas(width, TileHeight, Colour{0.0f, 0.0f, 0.0f, 0.0f});
    for (size_t i = 0; i < text.size(); ++i) {
        DrawCounterGlyph(label, text[i], static_cast<int>(i) * LabelAdvance);
    }
    return label;
}

} // namespace

Canvas PaintDigits()
{
    Canvas digits = MakeCanvas(10 * TileWidth, TileHeight, Colour{0.0f, 0.0f, 0.0f, 0.0f});
    for (int digit = 0; digit < 10; ++digit) {
        DrawCounterGlyph(digits, static_cast<char>('0' + digit), digit * TileWidth);
    }
    return digits;
}

Canvas PaintScoreLabel()
{
    return PaintLabel("SCORE");
}

Canvas PaintHpLabel()
{
    return PaintLabel("HP");
}
