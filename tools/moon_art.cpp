// The moon: a softly lit sphere with maria and rimmed craters, opaque exactly
// on the arena's cells and clear everywhere else.
#include <algorithm>
#include <cmath>
#include <vector>

#include "noise.h"
#include "painters.h"
#include "src/game/arena.h"

namespace {

constexpr int MoonWidth = ArenaLastColumn + 1;
constexpr int MoonHeight = ArenaRows;
constexpr float CentreX = 220.5f;
constexpr float CentreY = 220.0f;
constexpr float Radius = 220.5f;
constexpr uint64_t CraterSeed = 0xC4A7E45;
constexpr uint32_t SurfaceSeed = 31;

struct Crater {
    float x;
    float y;
    float radius;
    float rays; // brightness of the ray system of a young crater, 0 for none
};

// A height or brightness value for every pixel of the moon picture.
struct Field {
    std::vector<float> values;
    float& at(int x, int y) { return values[static_cast<size_t>(y * MoonWidth + x)]; }
    // Coordinates off the picture read the nearest border value, so PaintMoon can ask for
    // neighbours of the outermost pixels. at() has no such clamp; AddCraters cuts its box to the
    // picture before using it.
    float get(int x, int y) const
    {
        x = std::clamp(x, 0, MoonWidth - 1);
        y = std::clamp(y, 0, MoonHeight - 1);
        return values[static_cast<size_t>(y * MoonWidth + x)];
    }
};

Field MakeField()
{
    return {std::vector<float>(static_cast<size_t>(MoonWidth * MoonHeight), 0.0f)};
}

// How squarely the sphere faces the viewer at a point, 0 at the rim.
float Facing(float x, float y)
{
    const float dx = (x - CentreX) / Radius;
    const float dy = (y - CentreY) / Radius;
    // Past the rim the sum goes below zero, and the floor of 0 keeps the root real. Halfway out,
    // the result is 0.87.
    return std::sqrt(std::max(0.0f, 1.0f - dx * dx - dy * dy));
}

std::vector<Crater> LayOutCraters()
{
    // The large ones are placed by hand, so the face reads well.
    std::vector<Crater> craters = {
        {252.0f, 352.0f, 15.0f, 0.22f}, {178.0f, 196.0f, 19.0f, 0.12f}, {322.0f, 128.0f, 27.0f, 0.0f},
        {104.0f, 292.0f, 22.0f, 0.0f},  {345.0f, 302.0f, 17.0f, 0.0f},  {148.0f, 104.0f, 13.0f, 0.0f},
        {262.0f, 56.0f, 10.0f, 0.08f},  {60.0f, 190.0f, 14.0f, 0.0f},   {392.0f, 220.0f, 12.0f, 0.0f},
        {210.0f, 410.0f, 11.0f, 0.0f},
    };
    // A fixed seed repeats the layout. Each try draws x, y and size even when the place is turned
    // down, so a change to the draws shifts the craters that follow.
    Random random{CraterSeed};
    while (craters.size() < 110) {
        const float x = NextRange(random, 0.0f, static_cast<float>(MoonWidth));
        const float y = NextRange(random, 0.0f, static_cast<float>(MoonHeight));
        const float size = NextUnit(random);
        // Cubing favours small craters: a size of 0.5 gives a radius of 2.85, while 1 gives 11.6.
        const float radius = 1.6f + 10.0f * size * size * size;
        if (Facing(x, y) > 0.25f) {
            craters.push_back({x, y, radius, 0.0f});
        }
    }
    return craters;
}

// Bowl, raised rim and a gentle apron, as a height in units of the radius.
float CraterProfile(float r)
{
    // The bowl is 0.38 deep at the centre and meets the ground at r = 1, where the rim stands 0.13
    // high. The rim is twice as wide outside as inside, and that makes the apron.
    const float bowl = r < 1.0f ? -0.38f * (1.0f - r * r) : 0.0f;
    const float rimDistance = (r - 1.0f) / (r < 1.0f ? 0.16f : 0.32f);
    return bowl + 0.13f * std::exp(-rimDistance * rimDistance);
}

// Craters near the limb are seen at a slant: squash them along the radius.
float SlantedDistance(const Crater& crater, float x, float y)
{
    const float ox = crater.x - CentreX;
    const float oy = crater.y - CentreY;
    const float length = std::max(1e-3f, std::sqrt(ox * ox + oy * oy));
    const float ux = ox / length;
    const float uy = oy / length;
    const float dx = x - crater.x;
    const float dy = y - crater.y;
    // Dividing by how squarely the crater faces the viewer lengthens distances along the radius:
    // at 0.5, a point 5 pixels off counts as 10, so the crater comes out half as long that way.
    // The floor of 0.3 limits the squash.
    const float along = (dx * ux + dy * uy) / std::max(0.3f, Facing(crater.x, crater.y));
    const float across = -dx * uy + dy * ux;
    return std::sqrt(along * along + across * across) / crater.radius;
}

void AddCraters(const std::vector<Crater>& craters, Field& height, Field& albedo)
{
    for (const Crater& crater : craters) {
        // The reach is about 7.3 radii, or 23 with rays, well past the 2.5 and 7 that the tests
        // below let through, so the box cuts nothing off a crater.
        const int reach = static_cast<int>(crater.radius * (crater.rays > 0.0f ? 7.0f : 2.2f) / 0.3f);
        const int left = std::max(0, static_cast<int>(crater.x) - reach);
        const int right = std::min(MoonWidth - 1, static_cast<int>(crater.x) + reach);
        const int top = std::max(0, static_cast<int>(crater.y) - reach);
        const int bottom = std::min(MoonHeight - 1, static_cast<int>(crater.y) + reach);
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                const float py = static_cast<float>(y) + 0.5f;
                const float r = SlantedDistance(crater, px, py);
                if (r < 2.5f) {
                    height.at(x, y) += CraterProfile(r) * crater.radius;
                    // Old floors are a touch darker.
                    albedo.at(x, y) -= r < 0.85f ? 0.035f : 0.0f;
                }
                if (crater.rays > 0.0f && r > 1.0f && r < 7.0f) {
                    const float angle = std::atan2(py - crater.y, px - crater.x);
                    // The noise depends on the angle and not on the distance, so streaks run
                    // straight outward; crater.x picks a different pattern for craters in
                    // different places.
                    const float streaks = FractalNoise(angle * 5.0f + 10.0f, crater.x, 3, SurfaceSeed + 7);
                    // Rays start at the rim, are fully in at r = 1.4 and thin out on the way, to
                    // 0.37 by r = 3.
                    const float fade = std::exp(-(r - 1.0f) / 2.0f) * SmoothStep(1.0f, 1.4f, r);
                    albedo.at(x, y) += crater.rays * fade * SmoothStep(0.5f, 0.7f, streaks);
                }
            }
        }
    }
}

// The dark seas: a few warped blobs, placed roughly where a face would see them.
float MariaWeight(float x, float y)
{
    struct Blob {
        float x;
        float y;
        float rx;
        float ry;
    };
    static constexpr Blob blobs[] = {
        {140.0f, 140.0f, 66.0f, 54.0f}, {262.0f, 122.0f, 36.0f, 34.0f}, {302.0f, 198.0f, 46.0f, 40.0f},
        {92.0f, 246.0f, 38.0f, 68.0f},  {176.0f, 304.0f, 44.0f, 32.0f}, {362.0f, 262.0f, 26.0f, 36.0f},
        {318.0f, 330.0f, 22.0f, 19.0f},
    };
    // The noise shifts the field up and down, so the shores wander instead of following the
    // ellipses.
    float field = (FractalNoise(x / 40.0f, y / 40.0f, 5, SurfaceSeed + 1) - 0.5f) * 0.55f;
    for (const Blob& blob : blobs) {
        const float dx = (x - blob.x) / blob.rx;
        const float dy = (y - blob.y) / blob.ry;
        // One blob adds 1 at its centre and 0.25 on its ellipse, under the 0.3 where the sea
        // begins; overlapping neighbours can add up past it and join.
        field += std::exp(-(dx * dx + dy * dy) * 1.4f);
    }
    const float patchiness = FractalNoise(x / 14.0f, y / 14.0f, 3, SurfaceSeed + 5);
    return SmoothStep(0.3f, 0.66f, field) * (0.78f + 0.3f * patchiness);
}

Colour SurfaceColour(float x, float y, float albedoShift)
{
    const Colour highland = Rgb(240, 234, 216);
    const Colour sea = Rgb(158, 157, 160);
    const float grain = FractalNoise(x / 6.0f, y / 6.0f, 3, SurfaceSeed + 3) - 0.5f;
    const float mottle = FractalNoise(x / 30.0f, y / 30.0f, 4, SurfaceSeed + 4) - 0.5f;
    Colour c = Mix(highland, sea, MariaWeight(x, y));
    return Scale(c, 1.0f + grain * 0.08f + mottle * 0.1f + albedoShift);
}

// Soft light from the upper left, wrapped so the far side stays pale.
float Shading(float x, float y, float slopeX, float slopeY)
{
    // y grows downward, so negative x and y point to the upper left, and positive z points at the
    // viewer. The length is close to 1, so the dot product below needs no scaling.
    const float lx = -0.52f;
    const float ly = -0.58f;
    const float lz = 0.63f;
    // Kept above zero so that the normal has a length to divide by, even at the rim.
    const float facing = std::max(0.06f, Facing(x, y));
    // Ground that rises to the right leans its normal left, toward the light; 1.6 exaggerates the
    // relief.
    float nx = (x - CentreX) / Radius - 1.6f * slopeX;
    float ny = (y - CentreY) / Radius - 1.6f * slopeY;
    float nz = facing;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= length;
    ny /= length;
    nz /= length;
    const float wrap = 0.45f;
    // The wrap carries light past the edge of shadow: a surface edge-on to the light still gets
    // 0.45 / 1.45, about 0.31.
    const float diffuse = std::max(0.0f, (nx * lx + ny * ly + nz * lz + wrap) / (1.0f + wrap));
    const float limb = 0.9f + 0.1f * std::sqrt(facing);
    return (0.44f + 0.64f * diffuse) * limb;
}

} // namespace

Colour DotColour()
{
    return Rgb(255, 28, 92);
}

Canvas PaintMoon()
{
    Canvas moon = MakeCanvas(MoonWidth, MoonHeight, Colour{0.0f, 0.0f, 0.0f, 0.0f});
    Field height = MakeField();
    Field albedo = MakeField();
    // The craters must be in before the loop, because a pixel's slope reads the heights of its
    // neighbours.
    AddCraters(LayOutCraters(), height, albedo);
    for (int y = 0; y < MoonHeight; ++y) {
        for (int x = 0; x < MoonWidth; ++x) {
            if (TestArenaCell(x, y) != OnMoon) {
                continue;
            }
            const float px = static_cast<float>(x) + 0.5f;
            const float py = static_cast<float>(y) + 0.5f;
            const float slopeX = (height.get(x + 1, y) - height.get(x - 1, y)) * 0.5f;
            const float slopeY = (height.get(x, y + 1) - height.get(x, y - 1)) * 0.5f;
            Colour c = Scale(SurfaceColour(px, py, albedo.get(x, y)), Shading(px, py, slopeX, slopeY));
            // Shading can reach about 1.08, so bright spots may pass 1 before this.
            c.r = Clamp01(c.r);
            c.g = Clamp01(c.g);
            c.b = Clamp01(c.b);
            c.a = 1.0f;
            PixelAt(moon, x, y) = c;
        }
    }
    return moon;
}
