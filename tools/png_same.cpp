// Whether two PNG files are the same picture to the game: read by the
// game's own decoder, the same size, the same pixels and the same word on
// transparency (an image without it keys out its black). The page's build
// keeps a picture made smaller only when it is.
//
//   moonline_png_same A.png B.png     exit 0: the same; 1: not; 2: unreadable
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "png_decode.h"

namespace {

bool Decode(const char* path, DecodedImage& image)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string reason;
    if (!in.is_open() || in.bad() || !DecodePngMemory(bytes.data(), bytes.size(), image, reason)) {
        std::fprintf(stderr, "moonline_png_same: %s: %s\n", path, reason.empty() ? "cannot be read" : reason.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: moonline_png_same A.png B.png\n");
        return 2;
    }
    DecodedImage a;
    DecodedImage b;
    if (!Decode(argv[1], a) || !Decode(argv[2], b)) {
        return 2;
    }
    const bool same = a.width == b.width && a.height == b.height && a.hasTransparency == b.hasTransparency &&
                      a.rgba == b.rgba;
    return same ? 0 : 1;
}
