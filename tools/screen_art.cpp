// The two overlays: the title, laid around a clear middle where the moon
// shows, and the game-over band.
#include <cmath>

#include "painters.h"
#include "text_art.h"

namespace {

constexpr Colour Clear = {0.0f, 0.0f, 0.0f, 0.0f};

// Shadows stay a shade off pure black: a renderer may treat pure black as a
// hole even in a picture that has its own alpha.
Colour ShadowColour(float alpha)
{
    return Rgb(4, 2, 12, alpha);
}

// A dark glassy plate with a faint light border, for text over the sky and moon.
void DrawPlate(Canvas& canvas, float x0, float y0, float x1, float y1)
{
    FillRoundedRect(canvas, x0, y0, x1, y1, 12.0f, Rgb(6, 8, 28, 0.66f));
    StrokeRoundedRect(canvas, x0, y0, x1, y1, 12.0f, 1.5f, Rgb(150, 170, 255, 0.45f));
}

TextStyle TitleStyle()
{
    return {7,
            Rgb(255, 252, 220),
            Rgb(255, 206, 84),
            Rgb(236, 110, 40),
            Rgb(28, 14, 52),
            3,
            ShadowColour(0.7f),
            5,
            Rgb(120, 160, 255, 0.55f),
            5,
            true};
}

// The second half of the name takes the colour of the player's line.
TextStyle LineStyle()
{
    TextStyle style = TitleStyle();
    style.top = Rgb(255, 220, 232);
    style.middle = Rgb(255, 70, 130);
    style.bottom = Rgb(196, 20, 76);
    style.glow = Rgb(255, 90, 160, 0.5f);
    return style;
}

TextStyle PromptStyle(int scale)
{
    return {scale,
            Rgb(220, 255, 255),
            Rgb(120, 230, 255),
            Rgb(60, 160, 255),
            Rgb(4, 16, 40),
            2,
            ShadowColour(0.6f),
            2,
            Rgb(80, 200, 255, 0.35f),
            3,
            true};
}

TextStyle CaptionStyle()
{
    return {2,
            Rgb(236, 236, 250),
            Rgb(214, 218, 240),
            Rgb(180, 186, 224),
            Rgb(8, 8, 24),
            1,
            ShadowColour(0.6f),
            1,
            Clear,
            0,
            false};
}

TextStyle WarningStyle()
{
    return {8,
            Rgb(255, 214, 200),
            Rgb(255, 84, 72),
            Rgb(170, 16, 40),
            Rgb(40, 4, 12),
            3,
            ShadowColour(0.7f),
            5,
            Rgb(255, 60, 60, 0.5f),
            5,
            true};
}

// A band across the whole width, its top and bottom edges softened.
void DrawBand(Canvas& canvas, int top, int bottom, Colour colour, int soft)
{
    for (int y = top - soft; y < bottom + soft; ++y) {
        const float inside = std::fmin(static_cast<float>(y - (top - soft)), static_cast<float>(bottom + soft - 1 - y));
        const float weight = Clamp01((inside + 0.5f) / static_cast<float>(soft));
        for (int x = 0; x < canvas.width; ++x) {
            BlendPixel(canvas, x, y, colour, weight);
        }
    }
}

} // namespace

Canvas PaintTitle()
{
    Canvas title = MakeCanvas(ScreenWidth, ScreenHeight, Clear);
    const int centre = ScreenWidth / 2;

    DrawPlate(title, 120.0f, 12.0f, 520.0f, 116.0f);
    // "MOON" in gold and "LINE" in the line's own pink, spaced as one word.
    const TextStyle moonStyle = TitleStyle();
    const TextStyle lineStyle = LineStyle();
    const int moonLeft = centre - StyledTextWidth("MOONLINE", moonStyle.scale) / 2;
    const int lineLeft = moonLeft + StyledTextWidth("MOON", moonStyle.scale) + moonStyle.scale;
    for (TextLayers layers : {TextLayers::Back, TextLayers::Front}) {
        DrawStyledText(title, "MOON", moonLeft, 24, moonStyle, layers);
        DrawStyledText(title, "LINE", lineLeft, 24, lineStyle, layers);
    }
    DrawCentredText(title, "A LINE ACROSS THE MOON", centre, 92, CaptionStyle());

    DrawPlate(title, 64.0f, 346.0f, 576.0f, 472.0f);
    DrawCentredText(title, "PRESS RETURN", centre, 358, PromptStyle(4));
    DrawCentredText(title, "ARROW KEYS STEER", centre, 400, CaptionStyle());
    DrawCentredText(title, "AVOID YOUR TRAIL - STAY ON THE MOON", centre, 422, CaptionStyle());
    const char* bonus = "CATCH THE STAR FOR 1000";
    DrawCentredText(title, bonus, centre + 12, 444, CaptionStyle());
    const float starX = static_cast<float>(centre + 12 - StyledTextWidth(bonus, 2) / 2 - 16);
    DrawGoldStar(title, starX, 451.0f, 8.0f, 0.4f);
    return title;
}

Canvas PaintGameOver()
{
    Canvas overlay = MakeCanvas(ScreenWidth, ScreenHeight, Clear);
    const int centre = ScreenWidth / 2;
    DrawBand(overlay, 184, 300, Rgb(14, 4, 16, 0.78f), 10);
    DrawCentredText(overlay, "GAME OVER", centre, 198, WarningStyle());
    DrawCentredText(overlay, "PRESS RETURN", centre, 268, PromptStyle(3));
    return overlay;
}
