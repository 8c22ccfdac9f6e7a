// Seeded randomness for the painters: the same seed always paints the same picture.
#pragma once

#include <cstdint>

struct Random {
    uint64_t state;
};

uint64_t NextBits(Random& random);
// Uniform in [0, 1).
float NextUnit(Random& random);
float NextRange(Random& random, float low, float high);

// Smooth value noise in [0, 1] on a unit lattice, and a sum of its octaves.
float ValueNoise(float x, float y, uint32_t seed);
float FractalNoise(float x, float y, int octaves, uint32_t seed);
