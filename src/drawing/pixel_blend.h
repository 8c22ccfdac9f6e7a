// The blend by alpha: colour * a + screen * (255 - a), rounded, / 255, for
// red, green and blue; the result is opaque. Worked out four pixels at a
// time on every processor, eight on x86-64 processors that have AVX2,
// sixteen on those with AVX-512's 16-bit lanes.
#pragma once

#include <cstdint>

// One pixel of colour `source` (alpha in its top byte) over `screen`.
std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t screen);

// Blends `count` pixels of `source` over `under` into `out`, which is
// either `under` itself or apart from it.
using BlendRunFunction = void (*)(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* source,
                                  int count);

enum class BlendWidth { Four, Eight, Sixteen };

// The blend of that width, or null when this processor or build has none.
BlendRunFunction BlendRunFor(BlendWidth width);
// The widest this processor has.
BlendRunFunction WidestBlendRun();
