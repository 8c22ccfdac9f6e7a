// The bonus star and the one-pixel dot of the player's line.
#include <algorithm>
#include <cmath>

#include "painters.h"

namespace {

constexpr float Pi = 3.14159265f;
constexpr int StarPoints = 5;
constexpr int Samples = 6; // per axis, per pixel

// Corner k of the star's outline: even corners are tips, odd ones valleys.
Point Corner(float cx, float cy, float radius, int k)
{
    // y grows downward, so starting at -Pi / 2 puts corner 0 straight above the centre, and each k
    // turns 36 degrees clockwise. Corner 10 lands on corner 0 again, which closes the outline for
    // DistanceToOutline.
    const float angle = -Pi / 2.0f + static_cast<float>(k) * Pi / static_cast<float>(StarPoints);
    const float r = k % 2 == 0 ? radius : radius * 0.45f;
    return {cx + r * std::cos(angle), cy + r * std::sin(angle)};
}

bool InsideStar(float cx, float cy, float radius, float x, float y)
{
    // Even-odd rule: a ray from the point to the right flips the flag at each edge it crosses. j
    // trails k and starts at the last corner, so the closing edge counts too.
    bool inside = false;
    for (int k = 0, j = 2 * StarPoints - 1; k < 2 * StarPoints; j = k++) {
        const Point a = Corner(cx, cy, radius, k);
        const Point b = Corner(cx, cy, radius, j);
        // Ends on different sides of y mean that a.y and b.y differ, so the division is not by
        // zero.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

float DistanceToOutline(float cx, float cy, float radius, Point p)
{
    float best = 1e9f;
    for (int k = 0; k < 2 * StarPoints; ++k) {
        best = std::min(best, DistanceToSegment(p, Corner(cx, cy, radius, k), Corner(cx, cy, radius, k + 1)));
    }
    return best;
}

// Each arm has two facets; the ones turned to the upper left catch the light.
Colour FacetColour(float cx, float cy, float radius, Point p)
{
    // Measured from the top tip, so that facet borders fall on the corners. Straight right of the
    // centre gives 90 degrees, facet 2 (90 / 36 = 2.5, rounded down) and a middle direction of 0;
    // shade is then 0.15, a dark facet.
    const float angle = std::atan2(p.y - cy, p.x - cx) + Pi / 2.0f;
    const float step = Pi / static_cast<float>(StarPoints);
    const float facet = std::floor(angle / step);
    const float middle = (facet + 0.5f) * step - Pi / 2.0f;
    const float towardLight = -0.7f * std::cos(middle) - 0.7f * std::sin(middle);
    const float shade = 0.5f + 0.5f * towardLight;
    const float t = Clamp01((p.y - (cy - radius)) / (2.0f * radius));
    const Colour gold = Mix(Rgb(255, 246, 170), Rgb(255, 184, 20), t);
    // Facets away from the light turn to deep amber rather than grey.
    Colour c = Mix(Rgb(210, 112, 6), gold, 0.3f + 0.7f * shade);
    c = Mix(c, Rgb(255, 255, 240), 0.35f * shade * shade);
    const float edge = DistanceToOutline(cx, cy, radius, p);
    if (edge < radius * 0.09f) {
        c = Mix(Rgb(160, 70, 0), c, edge / (radius * 0.09f));
    }
    return c;
}

} // namespace

void DrawGoldStar(Canvas& canvas, float cx, float cy, float radius, float glow)
{
    // The glow spreads past the tips, hence 1.6 radii: by then its falloff is down to about
    // 0.0003, so the square box leaves no visible edge.
    const int left = static_cast<int>(std::floor(cx - radius * 1.6f));
    const int right = static_cast<int>(std::ceil(cx + radius * 1.6f));
    const int top = static_cast<int>(std::floor(cy - radius * 1.6f));
    const int bottom = static_cast<int>(std::ceil(cy + radius * 1.6f));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (glow > 0.0f) {
                const float dx = static_cast<float>(x) + 0.5f - cx;
                const float dy = static_cast<float>(y) + 0.5f - cy;
                const float d = std::sqrt(dx * dx + dy * dy) / radius;
                // The glow goes down first because the star is blended over it.
                BlendPixel(canvas, x, y, Rgb(255, 196, 64), glow * std::exp(-d * d * 3.2f));
            }
            float r = 0.0f;
            float g = 0.0f;
            float b = 0.0f;
            int hits = 0;
            for (int sy = 0; sy < Samples; ++sy) {
                for (int sx = 0; sx < Samples; ++sx) {
                    const Point p = {static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / Samples,
                                     static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / Samples};
                    if (InsideStar(cx, cy, radius, p.x, p.y)) {
                        const Colour c = FacetColour(cx, cy, radius, p);
                        r += c.r;
                        g += c.g;
                        b += c.b;
                        ++hits;
                    }
                }
            }
            if (hits > 0) {
                const float n = static_cast<float>(hits);
                // Dividing by the hits, not by 36, keeps the star's own colour in border pixels;
                // coverage goes into the blend weight instead, so 9 hits give 0.25.
                BlendPixel(canvas, x, y, Colour{r / n, g / n, b / n, 1.0f}, n / (Samples * Samples));
            }
        }
    }
}

Canvas PaintItem()
{
    Canvas item = MakeCanvas(20, 20, Colour{0.0f, 0.0f, 0.0f, 0.0f});
    // The centre sits half a pixel low because the top tip rises 9.4 but the lowest two drop only
    // 7.6, which leaves margins of 1.1 and 1.9.
    DrawGoldStar(item, 10.0f, 10.5f, 9.4f, 0.85f);
    return item;
}

Canvas PaintDot()
{
    return MakeCanvas(1, 1, DotColour());
}
