/*
 * Does the pixel arithmetic for painting: colours are mixed and blended into a canvas, and
 * coverage masks are grown and blurred. Canvases and masks are row-by-row arrays of floats. The
 * blending functions and MaskAt accept coordinates outside the picture, while PixelAt and MaskRef
 * index directly and need valid ones. Rounded rectangles are drawn from a signed distance, which a
 * small function turns into coverage for BlendPixel, so edges come out smooth without
 * oversampling.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

Colour Rgb(int r, int g, int b, float a)
{
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
}

// Mixes alpha along with the colour. t is not clamped, so values outside 0 to 1 run past the two
// colours.
Colour Mix(Colour from, Colour to, float t)
{
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// Brightens or darkens without touching alpha; a factor above 1 can push channels past 1.
Colour Scale(Colour c, float factor)
{
    return {c.r * factor, c.g * factor, c.b * factor, c.a};
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Eases from 0 to 1 between the edges, flat at both ends: a quarter of the way gives 0.0625 * 2.5,
// about 0.16. The edges must differ, or the division has no meaning; with edge0 above edge1 the
// curve falls instead.
float SmoothStep(float edge0, float edge1, float v)
{
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

Canvas MakeCanvas(int width, int height, Colour fill)
{
    return {width, height, std::vector<Colour>(static_cast<size_t>(width * height), fill)};
}

// x and y must lie inside the canvas, as nothing is checked here.
Colour& PixelAt(Canvas& canvas, int x, int y)
{
    return canvas.pixels[static_cast<size_t>(y * canvas.width + x)];
}

const Colour& PixelAt(const Canvas& canvas, int x, int y)
{
    return canvas.pixels[static_cast<size_t>(y * canvas.width + x)];
}

void BlendPixel(Canvas& canvas, int x, int y, Colour c, float coverage)
{
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) {
        return;
    }
    const float sa = Clamp01(c.a * coverage);
    // Besides saving work, this keeps outA above zero: a clear colour over a clear pixel would
    // otherwise divide 0 by 0.
    if (sa <= 0.0f) {
        return;
    }
    Colour& d = PixelAt(canvas, x, y);
    const float keep = d.a * (1.0f - sa);
    const float outA = sa + keep;
    // Channels are weighted by alpha, then divided by the new alpha to make them straight again.
    // Half-covered red over opaque blue gives (0.5, 0, 0.5) with alpha 1; over a clear pixel, keep
    // is 0 and the colour stays pure red with alpha 0.5.
    d.r = (c.r * sa + d.r * keep) / outA;
    d.g = (c.g * sa + d.g * keep) / outA;
    d.b = (c.b * sa + d.b * keep) / outA;
    d.a = outA;
}

// Ignores the colour's alpha and leaves the pixel's as it is; only amount sets the strength.
void AddLight(Canvas& canvas, int x, int y, Colour c, float amount)
{
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) {
        return;
    }
    Colour& d = PixelAt(canvas, x, y);
    d.r = std::min(1.0f, d.r + c.r * amount);
    d.g = std::min(1.0f, d.g + c.g * amount);
    d.b = std::min(1.0f, d.b + c.b * amount);
}

Mask MakeMask(int width, int height)
{
    return {width, height, std::vector<float>(static_cast<size_t>(width * height), 0.0f)};
}

// Reads 0 outside the mask, so the filters below can reach over the border without checks of their
// own.
float MaskAt(const Mask& mask, int x, int y)
{
    if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) {
        return 0.0f;
    }
    return mask.values[static_cast<size_t>(y * mask.width + x)];
}

float& MaskRef(Mask& mask, int x, int y)
{
    return mask.values[static_cast<size_t>(y * mask.width + x)];
}

Mask DilateMask(const Mask& mask, int radius)
{
    Mask out = MakeMask(mask.width, mask.height);
    const float reach = static_cast<float>(radius) + 0.5f;
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            float best = 0.0f;
            // Once a full value is found no other can beat it, so the remaining rows are skipped.
            for (int dy = -radius; dy <= radius && best < 1.0f; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                    // Soft last half pixel, so a round outline stays smooth.
                    const float weight = Clamp01(reach - distance + 0.5f);
                    best = std::max(best, MaskAt(mask, x + dx, y + dy) * weight);
                }
            }
            MaskRef(out, x, y) = best;
        }
    }
    return out;
}

namespace {

// Averages 2 * radius + 1 values along one axis; at radius 1, a lone 1 becomes three values of a
// third. The divisor stays the same at the border, so coverage fades there.
Mask BoxPass(const Mask& mask, int radius, bool horizontal)
{
    Mask out = MakeMask(mask.width, mask.height);
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            float sum = 0.0f;
            for (int k = -radius; k <= radius; ++k) {
                sum += horizontal ? MaskAt(mask, x + k, y) : MaskAt(mask, x, y + k);
            }
            MaskRef(out, x, y) = sum * norm;
        }
    }
    return out;
}

} // namespace

// Each pass blurs across and then down, which equals a square box at less cost. The box radius is
// half the one given but at least 1, so even radius 0 blurs; radius 8 gives steps of 4 and a total
// reach of 12 pixels.
Mask BlurMask(const Mask& mask, int radius)
{
    Mask out = mask;
    const int step = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        out = BoxPass(BoxPass(out, step, true), step, false);
    }
    return out;
}

float DistanceToSegment(Point p, Point a, Point b)
{
    const float vx = b.x - a.x;
    const float vy = b.y - a.y;
    // How far along the segment the nearest point lies, held to the ends. The points a and b must
    // differ, or the divisor is zero.
    const float t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    const float dx = p.x - (a.x + vx * t);
    const float dy = p.y - (a.y + vy * t);
    return std::sqrt(dx * dx + dy * dy);
}

// Measures to the rectangle shrunk by radius on each side, then subtracts radius, which rounds the
// corners. For a 10 by 10 square with radius 2, the centre gives -3 - 2 = -5, the middle of a side
// 2 - 2 = 0, and the sharp corner about 2.83 - 2 = 0.83, outside. The radius should not exceed
// half the shorter side.
float RoundedRectDistance(float px, float py, float x0, float y0, float x1, float y1, float radius)
{
    const float cx = (x0 + x1) * 0.5f;
    const float cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f - radius;
    const float hy = (y1 - y0) * 0.5f - radius;
    const float qx = std::fabs(px - cx) - hx;
    const float qy = std::fabs(py - cy) - hy;
    const float outside = std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) + std::max(qy, 0.0f) * std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

namespace {

// Blends `colour` over every pixel of the rectangle's bounds by the coverage
// that `coverageAt` gives for the pixel centre's distance from the edge.
template <typename Coverage>
void ShadeRoundedRect(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Colour colour,
                      Coverage coverageAt)
{
    // The bounds are cut to the canvas; for a rectangle wholly outside it the loops do not run.
    const int left = std::max(0, static_cast<int>(std::floor(x0)));
    const int right = std::min(canvas.width - 1, static_cast<int>(std::ceil(x1)));
    const int top = std::max(0, static_cast<int>(std::floor(y0)));
    const int bottom = std::min(canvas.height - 1, static_cast<int>(std::ceil(y1)));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const float d = RoundedRectDistance(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, x0, y0,
                                                x1, y1, radius);
            BlendPixel(canvas, x, y, colour, coverageAt(d));
        }
    }
}

} // namespace

void FillRoundedRect(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Colour fill)
{
    // Coverage is 0.5 on the edge and reaches 1 half a pixel inside and 0 half a pixel outside.
    ShadeRoundedRect(canvas, x0, y0, x1, y1, radius, fill, [](float d) { return Clamp01(0.5f - d); });
}

// Multiplies two ramps, one fading out at the edge and one at depth width. With width 2, a pixel 1
// inside gets full coverage, one 2 inside gets half, and one 2.5 inside none.
void StrokeRoundedRect(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, float width,
                       Colour stroke)
{
    // A band of the given width just inside the edge.
    ShadeRoundedRect(canvas, x0, y0, x1, y1, radius, stroke,
                     [width](float d) { return Clamp01(0.5f - d) * Clamp01(0.5f + d + width); });
}
