#include "drawable_image.h"

#include "png_decode.h"

#include <new>

namespace {

constexpr std::uint32_t OpaqueBlack = 0xFF000000u;

// Shorter copied or left-out stretches than this, next to a blended run,
// are blended along with it: blending handles alpha 0 and 255 exactly, and
// one longer run costs less than several short ones.
constexpr int ShortRun = 8;

enum class PixelKind { LeftOut, Copied, Blended };

// How a draw with transparency treats a pixel of an image with or without
// transparency of its own.
PixelKind KindOf(std::uint32_t pixel, bool hasTransparency)
{
    if (!hasTransparency) {
        return pixel == OpaqueBlack ? PixelKind::LeftOut : PixelKind::Copied;
    }
    const std::uint32_t a = pixel >> 24;
    return a == 0 ? PixelKind::LeftOut : a == 255 ? PixelKind::Copied : PixelKind::Blended;
}

struct Stretch {
    int begin;
    int end;
    PixelKind kind;
};

// Cuts one row of an image's colours into runs, appending them to image.runs.
// `stretches` is scratch space of at least `width` entries.
void AddRowRuns(const std::uint32_t* row, int width, std::vector<Stretch>& stretches,
                DrawableImage& image)
{
    stretches.clear();
    for (int x = 0; x < width;) {
        const PixelKind kind = KindOf(row[x], image.hasTransparency);
        int end = x + 1;
        while (end < width && KindOf(row[end], image.hasTransparency) == kind) {
            ++end;
        }
        stretches.push_back({x, end, kind});
        x = end;
    }
    // Short stretches beside a blended one join it.
    const std::size_t count = stretches.size();
    for (std::size_t i = 0; i < count; ++i) {
        Stretch& s = stretches[i];
        const bool nextToBlend = (i > 0 && stretches[i - 1].kind == PixelKind::Blended) ||
                                 (i + 1 < count && stretches[i + 1].kind == PixelKind::Blended);
        if (s.kind != PixelKind::Blended && s.end - s.begin < ShortRun && nextToBlend) {
            s.kind = PixelKind::Blended;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Stretch& s = stretches[i];
        if (s.kind == PixelKind::LeftOut) {
            continue;
        }
        const bool blend = s.kind == PixelKind::Blended;
        if (!image.runs.empty() && image.runs.size() > image.rowRuns.back() &&
            image.runs.back().end == s.begin && image.runs.back().blend == blend) {
            image.runs.back().end = static_cast<std::uint16_t>(s.end);
        } else {
            image.runs.push_back({static_cast<std::uint16_t>(s.begin),
                                  static_cast<std::uint16_t>(s.end), blend});
        }
    }
}

}  // namespace

bool PrepareImage(const DecodedImage& decoded, int left, int top, int width, int height,
                  DrawableImage& image)
{
    image = DrawableImage{};
    try {
        const std::size_t count = std::size_t(width) * std::size_t(height);
        image.width = width;
        image.height = height;
        image.hasTransparency = decoded.hasTransparency;
        image.pixels.resize(count);
        bool anyDrawn = false;
        bool allOpaque = true;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in =
                decoded.rgba.data() + (std::size_t(top + y) * std::size_t(decoded.width) + left) * 4;
            std::uint32_t* out = image.pixels.data() + std::size_t(y) * width;
            for (int x = 0; x < width; ++x, in += 4) {
                const std::uint32_t colour = (std::uint32_t{in[0]} << 16) |
                                             (std::uint32_t{in[1]} << 8) | in[2];
                // Without transparency of its own, an image keys out its
                // pure black when drawn with transparency.
                const std::uint32_t alpha = decoded.hasTransparency ? in[3] : colour == 0 ? 0 : 255;
                out[x] = ((decoded.hasTransparency ? alpha : 255) << 24) | colour;
                anyDrawn = anyDrawn || alpha != 0;
                allOpaque = allOpaque && alpha == 255;
            }
        }
        image.keyedEmpty = !anyDrawn;
        image.keyedOpaque = allOpaque;
        if (count == 1) {
            image.onePixel = image.pixels[0] | OpaqueBlack;
        }
        if (!image.keyedEmpty && !image.keyedOpaque) {
            std::vector<Stretch> stretches;
            stretches.reserve(std::size_t(width));
            image.rowRuns.reserve(std::size_t(height) + 1);
            for (int y = 0; y < height; ++y) {
                image.rowRuns.push_back(static_cast<std::uint32_t>(image.runs.size()));
                AddRowRuns(image.pixels.data() + std::size_t(y) * width, width, stretches, image);
            }
            image.rowRuns.push_back(static_cast<std::uint32_t>(image.runs.size()));
            image.runs.shrink_to_fit();
        }
    } catch (const std::bad_alloc&) {
        image = DrawableImage{};
        return false;
    }
    return true;
}
