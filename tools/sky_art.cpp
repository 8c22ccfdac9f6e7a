// The night sky behind everything: a deep blue gradient, a faint nebula and
// stars of several sizes.
#include <cmath>

#include "noise.h"
#include "painters.h"

namespace {

constexpr uint64_t SkySeed = 0x5EED0001;
constexpr uint32_t NebulaSeed = 77;

void PaintGradient(Canvas& sky)
{
    const Colour top = Rgb(2, 3, 12);
    const Colour bottom = Rgb(10, 16, 42);
    for (int y = 0; y < sky.height; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(sky.height - 1);
        for (int x = 0; x < sky.width; ++x) {
            // The curve still runs from 0 to 1 but lags behind t, which keeps the upper sky dark:
            // halfway down it has reached only 0.25 * 1.25, about 0.31.
            PixelAt(sky, x, y) = Mix(top, bottom, t * t * (1.5f - 0.5f * t));
        }
    }
}

// A diagonal veil of violet and teal haze, strongest across the middle.
void PaintNebula(Canvas& sky)
{
    const Colour violet = Rgb(70, 30, 96);
    const Colour teal = Rgb(20, 70, 96);
    for (int y = 0; y < sky.height; ++y) {
        for (int x = 0; x < sky.width; ++x) {
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            // Zero along the line y = 0.6x + 80. At 170 pixels above or below that line the weight
            // has fallen to exp(-1), about 0.37.
            const float band = (fx * 0.6f - fy + 80.0f) / 170.0f;
            const float bandWeight = std::exp(-band * band);
            const float cloud = FractalNoise(fx / 90.0f, fy / 90.0f, 5, NebulaSeed);
            const float density = SmoothStep(0.42f, 0.8f, cloud) * bandWeight;
            // The larger divisor makes patches of hue broader than the clouds. Octave seeds step
            // by 101, so starting one higher shares no lattice with the density noise.
            const float hue = FractalNoise(fx / 160.0f + 9.0f, fy / 160.0f, 3, NebulaSeed + 1);
            AddLight(sky, x, y, Mix(violet, teal, SmoothStep(0.35f, 0.65f, hue)), density * 0.55f);
        }
    }
}

Colour StarTint(Random& random)
{
    // One draw whichever tint comes out, so the stream moves on by the same amount for each star.
    // The shares are 45, 30, 17 and 8 percent.
    const float pick = NextUnit(random);
    if (pick < 0.45f) {
        return Rgb(255, 255, 255);
    }
    if (pick < 0.75f) {
        return Rgb(190, 215, 255);
    }
    if (pick < 0.92f) {
        return Rgb(255, 240, 200);
    }
    return Rgb(255, 200, 160);
}

// A star as a small Gaussian of light at a sub-pixel position.
void SplatStar(Canvas& sky, float cx, float cy, float sigma, Colour tint, float brightness)
{
    // At three sigma the Gaussian is down to exp(-4.5), about 0.01, so the square can stop there.
    // A sigma of 0.45 gives a reach of 2, a 5 by 5 square.
    const int reach = static_cast<int>(std::ceil(sigma * 3.0f));
    const int ix = static_cast<int>(cx);
    const int iy = static_cast<int>(cy);
    for (int y = iy - reach; y <= iy + reach; ++y) {
        for (int x = ix - reach; x <= ix + reach; ++x) {
            // Distances are measured from pixel centres, hence the half.
            const float dx = static_cast<float>(x) + 0.5f - cx;
            const float dy = static_cast<float>(y) + 0.5f - cy;
            AddLight(sky, x, y, tint, brightness * std::exp(-(dx * dx + dy * dy) / (2.0f * sigma * sigma)));
        }
    }
}

// Four thin rays for the brightest few.
void SplatSpikes(Canvas& sky, float cx, float cy, float length, Colour tint, float brightness)
{
    const int reach = static_cast<int>(length);
    for (int k = -reach; k <= reach; ++k) {
        // At the tip of a ray the light is down to exp(-1 / 0.35), about 6 percent. The centre
        // pixel is lit by both rays.
        const float fade = brightness * std::exp(-std::fabs(static_cast<float>(k)) / (length * 0.35f));
        AddLight(sky, static_cast<int>(cx) + k, static_cast<int>(cy), tint, fade);
        AddLight(sky, static_cast<int>(cx), static_cast<int>(cy) + k, tint, fade);
    }
}

// The counters sit in the top corners: keep bright stars out from behind them.
bool BehindCounters(float x, float y)
{
    return y < 24.0f && (x < 86.0f || x > 570.0f);
}

void PaintStars(Canvas& sky)
{
    // One stream feeds all three loops in turn: one more star or draw in an early loop moves all
    // the stars after it.
    Random random{SkySeed};
    // The faintest stars are not tested against the counters and may lie behind them.
    for (int i = 0; i < 520; ++i) {
        const float x = NextRange(random, 0.0f, static_cast<float>(sky.width));
        const float y = NextRange(random, 0.0f, static_cast<float>(sky.height));
        const Colour tint = StarTint(random);
        const float brightness = NextRange(random, 0.12f, 0.5f);
        SplatStar(sky, x, y, 0.45f, tint, brightness);
    }
    for (int i = 0; i < 70; ++i) {
        const float x = NextRange(random, 0.0f, static_cast<float>(sky.width));
        const float y = NextRange(random, 0.0f, static_cast<float>(sky.height));
        const Colour tint = StarTint(random);
        const float brightness = NextRange(random, 0.5f, 0.9f);
        // Tested only after all the draws, so a skipped star uses up as many numbers as a drawn
        // one and the later stars stay put.
        if (!BehindCounters(x, y)) {
            SplatStar(sky, x, y, 0.75f, tint, brightness);
        }
    }
    for (int i = 0; i < 14; ++i) {
        // Rays are shorter than 8 pixels, so this margin keeps them inside the picture.
        const float x = NextRange(random, 8.0f, static_cast<float>(sky.width) - 8.0f);
        const float y = NextRange(random, 8.0f, static_cast<float>(sky.height) - 8.0f);
        const Colour tint = StarTint(random);
        const float length = NextRange(random, 4.0f, 8.0f);
        if (!BehindCounters(x, y)) {
            // A wide dim halo first, then a tight bright core and the rays, all around the same
            // point.
            SplatStar(sky, x, y, 2.2f, tint, 0.12f);
            SplatStar(sky, x, y, 0.9f, tint, 1.0f);
            SplatSpikes(sky, x, y, length, tint, 0.5f);
        }
    }
}

} // namespace

Canvas PaintSky()
{
    Canvas sky = MakeCanvas(ScreenWidth, ScreenHeight, Rgb(0, 0, 0));
    // The gradient overwrites each pixel, so it has to come before the passes that add light on
    // top.
    PaintGradient(sky);
    PaintNebula(sky);
    PaintStars(sky);
    return sky;
}
