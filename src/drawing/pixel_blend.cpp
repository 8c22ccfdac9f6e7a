#include "pixel_blend.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;

// Blocks of pixels side by side; the compiler turns the arithmetic on them
// into the processor's vector instructions (SSE2, NEON, AVX2, ...), or plain
// code where there are none. Viewed as 16-bit lanes, each pixel 0xAARRGGBB
// holds two channels.
using Pixels4 = std::uint32_t __attribute__((vector_size(16)));
using Lanes8 = std::uint16_t __attribute__((vector_size(16)));
using Pixels8 = std::uint32_t __attribute__((vector_size(32)));
using Lanes16 = std::uint16_t __attribute__((vector_size(32)));
using Pixels16 = std::uint32_t __attribute__((vector_size(64)));
using Lanes32 = std::uint16_t __attribute__((vector_size(64)));

// colour * a + screen * (255 - a), rounded and divided by 255, for each of
// red, green and blue of a block of pixels, in place in `screen`. Red and
// blue are worked on in one pair of 16-bit lanes, green (beside alpha,
// whose result is dropped) in another; no lane exceeds 255 * 255 + 128.
// With t = x + 128, (t + (t >> 8)) >> 8 is x / 255 rounded for every x up
// to 255 * 255. Blocks go by reference, so that a wide one never crosses a
// call in registers the caller may not have.
template <class Pixels, class Lanes>
[[gnu::always_inline]] inline void BlendBlock(Pixels& screen, const Pixels& source)
{
    const Pixels alpha = source >> 24;
    const Lanes a = Lanes(alpha | (alpha << 16));
    const Lanes na = 255 - a;
    Lanes redBlue = Lanes(source & 0xFF00FFu) * a + Lanes(screen & 0xFF00FFu) * na + 128;
    Lanes green = Lanes((source >> 8) & 0xFF00FFu) * a + Lanes((screen >> 8) & 0xFF00FFu) * na + 128;
    redBlue = (redBlue + (redBlue >> 8)) >> 8;
    green = (green + (green >> 8)) >> 8;
    screen = (Pixels(redBlue) | (Pixels(green) << 8)) | OpaqueBlack;
}

[[gnu::always_inline]] inline std::uint32_t BlendOne(std::uint32_t source, std::uint32_t screen)
{
    Pixels4 d{screen};
    BlendBlock<Pixels4, Lanes8>(d, Pixels4{source});
    return d[0];
}

// A run of at least one block's width, blended a block at a time over
// `under` into `out`, which is either `under` itself or apart from it. The
// last block ends at the run's end and may overlap the one before it: it is
// worked out from `under` as it was before the run, so that the pixels both
// cover get the same value from each.
template <class Pixels, class Lanes>
[[gnu::always_inline]] inline void BlendBlocks(std::uint32_t* out, const std::uint32_t* under,
                                               const std::uint32_t* source, int count)
{
    constexpr int width = int(sizeof(Pixels) / sizeof(std::uint32_t));
    Pixels s;
    Pixels d;
    Pixels last;
    std::memcpy(&s, source + (count - width), sizeof s);
    std::memcpy(&last, under + (count - width), sizeof last);
    BlendBlock<Pixels, Lanes>(last, s);
    for (int i = 0; i + width < count; i += width) {
        std::memcpy(&s, source + i, sizeof s);
        std::memcpy(&d, under + i, sizeof d);
        BlendBlock<Pixels, Lanes>(d, s);
        std::memcpy(out + i, &d, sizeof d);
    }
    std::memcpy(out + (count - width), &last, sizeof last);
}

// A blended run four pixels at a time; shorter ones a pixel at a time.
[[gnu::always_inline]] inline void BlendRunBy4(std::uint32_t* out, const std::uint32_t* under,
                                               const std::uint32_t* source, int count)
{
    if (count >= 4) {
        BlendBlocks<Pixels4, Lanes8>(out, under, source, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = BlendOne(source[i], under[i]);
    }
}

void BlendRunPortable(std::uint32_t* out, const std::uint32_t* under, const std::uint32_t* source,
                      int count)
{
    BlendRunBy4(out, under, source, count);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MOONLINE_BLEND_AVX2 1

// Eight pixels at a time, on processors that have AVX2; the same rule
// compiled for wider registers.
__attribute__((target("avx2"))) void BlendRunAvx2(std::uint32_t* out, const std::uint32_t* under,
                                                  const std::uint32_t* source, int count)
{
    if (count >= 8) {
        BlendBlocks<Pixels8, Lanes16>(out, under, source, count);
        return;
    }
    BlendRunBy4(out, under, source, count);
}

// Sixteen at a time where AVX-512 has 16-bit lanes (AVX512BW), eight for
// the shorter runs.
__attribute__((target("avx512bw"))) void BlendRunAvx512(std::uint32_t* out, const std::uint32_t* under,
                                                        const std::uint32_t* source, int count)
{
    if (count >= 16) {
        BlendBlocks<Pixels16, Lanes32>(out, under, source, count);
        return;
    }
    if (count >= 8) {
        BlendBlocks<Pixels8, Lanes16>(out, under, source, count);
        return;
    }
    BlendRunBy4(out, under, source, count);
}

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool HasAvx512Bw()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw");
}
#endif

}  // namespace

std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t screen)
{
    return BlendOne(source, screen);
}

BlendRunFunction BlendRunFor(BlendWidth width)
{
#ifdef MOONLINE_BLEND_AVX2
    if (width == BlendWidth::Sixteen && HasAvx512Bw()) {
        return BlendRunAvx512;
    }
    if (width == BlendWidth::Eight && HasAvx2()) {
        return BlendRunAvx2;
    }
#endif
    return width == BlendWidth::Four ? BlendRunPortable : nullptr;
}

BlendRunFunction WidestBlendRun()
{
    for (BlendWidth width : {BlendWidth::Sixteen, BlendWidth::Eight}) {
        if (const BlendRunFunction run = BlendRunFor(width)) {
            return run;
        }
    }
    return BlendRunPortable;
}
