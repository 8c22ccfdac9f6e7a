/*
 * Turns integer seeds into repeatable randomness of two kinds. A Random is a stream: each draw
 * advances its state, so the order of calls decides the values. The noise functions keep no state
 * and hash lattice coordinates with the seed, so a point gives the same value whenever it is asked
 * for.
 */
#include "noise.h"

#include <cmath>

uint64_t NextBits(Random& random)
{
    // splitmix64: tiny, fast and well mixed.
    random.state += 0x9E3779B97F4A7C15ull;
    uint64_t z = random.state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float NextUnit(Random& random)
{
    // A float holds 24 bits exactly, so the largest result is (2^24 - 1) / 2^24 and cannot round
    // up to 1.
    return static_cast<float>(NextBits(random) >> 40) / static_cast<float>(1ull << 24);
}

float NextRange(Random& random, float low, float high)
{
    return low + (high - low) * NextUnit(random);
}

namespace {

float LatticeValue(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0xFFFFFF);
}

float Fade(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

} // namespace

float ValueNoise(float x, float y, uint32_t seed)
{
    // floor rather than a bare cast, for points below zero: -0.3 lies in cell -1 at offset 0.7.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto ix = static_cast<int32_t>(fx);
    const auto iy = static_cast<int32_t>(fy);
    const float tx = Fade(x - fx);
    const float ty = Fade(y - fy);
    const float top = LatticeValue(ix, iy, seed) + (LatticeValue(ix + 1, iy, seed) - LatticeValue(ix, iy, seed)) * tx;
    const float bottom =
        LatticeValue(ix, iy + 1, seed) + (LatticeValue(ix + 1, iy + 1, seed) - LatticeValue(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

float FractalNoise(float x, float y, int octaves, uint32_t seed)
{
    float sum = 0.0f;
    float weight = 0.5f;
    float total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += ValueNoise(x, y, seed + static_cast<uint32_t>(octave) * 101u) * weight;
        total += weight;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.3f;
        weight *= 0.5f;
    }
    // Dividing by the summed weights keeps the result in [0, 1]. It needs at least one octave, or
    // this is 0 / 0.
    return sum / total;
}
