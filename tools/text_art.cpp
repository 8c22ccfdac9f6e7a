/*
 * Turns a string into a mask of square blocks, derives a fatter outline mask and a blurred glow
 * mask from it, and blends them onto a canvas. All the masks share one size and margin, so a
 * single pair of mask coordinates addresses the same spot in each. Each canvas pixel gets its
 * layers back to front: glow, shadow, outline, then the gradient fill, bevelled if asked. The size
 * functions measure the bare letters, and the margin is added only around the mask.
 */
#include "text_art.h"

#include <algorithm>

#include "pixel_font.h"

namespace {

Mask LetterMask(std::string_view text, int scale, int margin)
{
    Mask mask = MakeMask(StyledTextWidth(text, scale) + 2 * margin, StyledTextHeight(scale) + 2 * margin);
    for (size_t i = 0; i < text.size(); ++i) {
        for (int row = 0; row < GlyphHeight; ++row) {
            for (int column = 0; column < GlyphWidth; ++column) {
                if (!GlyphInk(text[i], column, row)) {
                    continue;
                }
                const int left = margin + (static_cast<int>(i) * GlyphAdvance + column) * scale;
                const int top = margin + row * scale;
                for (int y = top; y < top + scale; ++y) {
                    for (int x = left; x < left + scale; ++x) {
                        MaskRef(mask, x, y) = 1.0f;
                    }
                }
            }
        }
    }
    return mask;
}

Colour FillColour(const TextStyle& style, float t)
{
    // Both halves meet at the middle colour: t = 0.25 is halfway from top to middle, t = 0.75
    // halfway from middle to bottom.
    return t < 0.5f ? Mix(style.top, style.middle, t * 2.0f) : Mix(style.middle, style.bottom, (t - 0.5f) * 2.0f);
}

// Light catches the upper-left faces of each block, the lower-right ones fall into shade.
Colour Bevel(const Mask& letters, int x, int y, int depth, Colour fill)
{
    const bool lit = MaskAt(letters, x, y - depth) < 0.5f || MaskAt(letters, x - depth, y) < 0.5f;
    const bool shaded = MaskAt(letters, x, y + depth) < 0.5f || MaskAt(letters, x + depth, y) < 0.5f;
    // Tested before shade, so a pixel near both an upper-left and a lower-right edge comes out
    // bright.
    if (lit) {
        return Mix(fill, Colour{1.0f, 1.0f, 1.0f, fill.a}, 0.45f);
    }
    if (shaded) {
        return Scale(fill, 0.72f);
    }
    return fill;
}

} // namespace

int StyledTextWidth(std::string_view text, int scale)
{
    return TextWidthUnits(text) * scale;
}

int StyledTextHeight(int scale)
{
    return GlyphHeight * scale;
}

void DrawStyledText(Canvas& canvas, std::string_view text, int x, int y, const TextStyle& style, TextLayers layers)
{
    const bool back = layers != TextLayers::Front;
    const bool front = layers != TextLayers::Back;
    // Room for the spill on every side: outline 2, shadow 3 and glow 4 give 2 + 3 + 12 + 2 = 19
    // pixels.
    const int margin = style.outlineRadius + style.shadowOffset + 3 * style.glowRadius + 2;
    const Mask letters = LetterMask(text, style.scale, margin);
    // With no outline the plain letters stand in, so shadow and glow still have a shape to follow.
    const Mask outline = style.outlineRadius > 0 ? DilateMask(letters, style.outlineRadius) : letters;
    // Left empty when unused; the loop reads it only under the same conditions.
    const Mask glow = style.glowRadius > 0 && layers != TextLayers::Front ? BlurMask(DilateMask(outline, style.glowRadius), style.glowRadius) : Mask{};
    // At least 1, since scale / 3 is 0 for scales below 3 and Bevel would then compare each pixel
    // with itself.
    const int depth = std::max(1, style.scale / 3);
    const float height = static_cast<float>(StyledTextHeight(style.scale));
    for (int my = 0; my < letters.height; ++my) {
        for (int mx = 0; mx < letters.width; ++mx) {
            const int cx = x - margin + mx;
            const int cy = y - margin + my;
            if (back && style.glowRadius > 0) {
                BlendPixel(canvas, cx, cy, style.glow, MaskAt(glow, mx, my));
            }
            if (back && style.shadowOffset > 0) {
                BlendPixel(canvas, cx, cy, style.shadow,
                           MaskAt(outline, mx - style.shadowOffset, my - style.shadowOffset));
            }
            if (back && style.outlineRadius > 0) {
                BlendPixel(canvas, cx, cy, style.outline, MaskAt(outline, mx, my));
            }
            const float ink = MaskAt(letters, mx, my);
            if (front && ink > 0.0f) {
                // Samples at the pixel's centre, measured from the letters' top edge rather than
                // the mask's.
                const float t = Clamp01((static_cast<float>(my - margin) + 0.5f) / height);
                Colour fill = FillColour(style, t);
                if (style.bevel) {
                    fill = Bevel(letters, mx, my, depth, fill);
                }
                BlendPixel(canvas, cx, cy, fill, ink);
            }
        }
    }
}

void DrawCentredText(Canvas& canvas, std::string_view text, int centreX, int y, const TextStyle& style)
{
    DrawStyledText(canvas, text, centreX - StyledTextWidth(text, style.scale) / 2, y, style);
}
