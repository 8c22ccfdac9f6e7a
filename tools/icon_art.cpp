// The application icon: the moon with a bright line winding over it; and the
// same drawn whole on a dark square, for launchers that cut icons to shapes
// of their own (a web app's maskable icon).
#include <algorithm>
#include <cmath>

#include "painters.h"

namespace {

constexpr int Samples = 4;

// The line's course, in moon picture pixels, ending at its head.
constexpr Point Course[] = {{128.0f, 96.0f},  {128.0f, 336.0f}, {220.0f, 336.0f},
                            {220.0f, 104.0f}, {312.0f, 104.0f}, {312.0f, 290.0f}};

struct Frame {
    float offset;
    float scaleX; // icon pixels per moon pixel
    float scaleY;
};

float DistanceToCourse(Point p, const Frame& frame)
{
    float best = 1e9f;
    for (size_t k = 0; k + 1 < std::size(Course); ++k) {
        const Point a = {frame.offset + Course[k].x * frame.scaleX, frame.offset + Course[k].y * frame.scaleY};
        const Point b = {frame.offset + Course[k + 1].x * frame.scaleX, frame.offset + Course[k + 1].y * frame.scaleY};
        best = std::min(best, DistanceToSegment(p, a, b));
    }
    return best;
}

// Averages the moon's pixels under each icon pixel, weighting colour by alpha.
void DrawShrunkMoon(Canvas& icon, const Canvas& moon, const Frame& frame)
{
    // Enough samples that every moon pixel under an icon pixel counts.
    const int steps = std::clamp(static_cast<int>(std::ceil(2.0f / frame.scaleX)), 2, 32);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            Colour sum = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int sy = 0; sy < steps; ++sy) {
                for (int sx = 0; sx < steps; ++sx) {
                    const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / static_cast<float>(steps);
                    const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / static_cast<float>(steps);
                    const int mx = static_cast<int>(std::floor((px - frame.offset) / frame.scaleX));
                    const int my = static_cast<int>(std::floor((py - frame.offset) / frame.scaleY));
                    if (mx < 0 || my < 0 || mx >= moon.width || my >= moon.height) {
                        continue;
                    }
                    const Colour& c = PixelAt(moon, mx, my);
                    sum = {sum.r + c.r * c.a, sum.g + c.g * c.a, sum.b + c.b * c.a, sum.a + c.a};
                }
            }
            if (sum.a > 0.0f) {
                const float n = static_cast<float>(steps * steps);
                PixelAt(icon, x, y) = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / n};
            }
        }
    }
}

// Coverage of a band of the given half width around the course.
float LineCoverage(int x, int y, const Frame& frame, float halfWidth)
{
    int hits = 0;
    for (int sy = 0; sy < Samples; ++sy) {
        for (int sx = 0; sx < Samples; ++sx) {
            const Point p = {static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / Samples,
                             static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / Samples};
            if (DistanceToCourse(p, frame) <= halfWidth) {
                ++hits;
            }
        }
    }
    return static_cast<float>(hits) / static_cast<float>(Samples * Samples);
}

void DrawLine(Canvas& icon, const Frame& frame, int size)
{
    const float halfWidth = std::max(1.2f, static_cast<float>(size) / 24.0f);
    const Colour core = Rgb(255, 214, 226);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            // Only where the moon is: the line never leaves it.
            const float on = PixelAt(icon, x, y).a;
            BlendPixel(icon, x, y, Rgb(120, 0, 40, 0.5f), on * LineCoverage(x, y, frame, halfWidth * 1.6f));
            BlendPixel(icon, x, y, DotColour(), LineCoverage(x, y, frame, halfWidth));
            if (size >= 64) {
                BlendPixel(icon, x, y, core, LineCoverage(x, y, frame, halfWidth * 0.35f));
            }
        }
    }
    // The head: a bright round cap at the course's end.
    const Point head = Course[std::size(Course) - 1];
    const float hx = frame.offset + head.x * frame.scaleX;
    const float hy = frame.offset + head.y * frame.scaleY;
    const float headRadius = halfWidth * 1.3f;
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - hx;
            const float dy = static_cast<float>(y) + 0.5f - hy;
            const float d = std::sqrt(dx * dx + dy * dy);
            BlendPixel(icon, x, y, Rgb(255, 240, 245), Clamp01(headRadius - d + 0.5f));
        }
    }
}

} // namespace

Canvas PaintIcon(const Canvas& moon, int size)
{
    Canvas icon = MakeCanvas(size, size, Colour{0.0f, 0.0f, 0.0f, 0.0f});
    const float span = static_cast<float>(size) * 0.96f;
    const Frame frame = {(static_cast<float>(size) - span) * 0.5f, span / static_cast<float>(moon.width),
                         span / static_cast<float>(moon.height)};
    DrawShrunkMoon(icon, moon, frame);
    DrawLine(icon, frame, size);
    if (size >= 64) {
        DrawGoldStar(icon, frame.offset + 318.0f * frame.scaleX, frame.offset + 370.0f * frame.scaleY,
                     static_cast<float>(size) * 0.085f, 0.45f);
    }
    return icon;
}

Canvas PaintMaskableIcon(const Canvas& moon, int size, Colour background)
{
    // A launcher may cut away anything outside the circle of 40% of the
    // side around the middle: the whole moon goes inside it, by its farthest
    // painted pixel from the middle as the icon's own drawing puts it.
    const Canvas full = PaintIcon(moon, size);
    const float middle = static_cast<float>(size) * 0.5f;
    float farthest = 1.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (PixelAt(full, x, y).a > 0.0f) {
                const float dx = static_cast<float>(x) + 0.5f - middle;
                const float dy = static_cast<float>(y) + 0.5f - middle;
                farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy) + 0.75f);
            }
        }
    }
    const int inner = static_cast<int>(std::floor(static_cast<float>(size) * 0.4f / farthest * static_cast<float>(size)));
    const Canvas drawn = PaintIcon(moon, inner);
    Canvas icon = MakeCanvas(size, size, background);
    const int at = (size - inner) / 2;
    for (int y = 0; y < inner; ++y) {
        for (int x = 0; x < inner; ++x) {
            const Colour& c = PixelAt(drawn, x, y);
            BlendPixel(icon, at + x, at + y, {c.r, c.g, c.b, 1.0f}, c.a);
        }
    }
    return icon;
}
