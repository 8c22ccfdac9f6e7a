/*
 * Builds the whole icon file in memory, a header, one entry per picture and then the PNG data, and
 * writes it in one go. Each entry holds the position of its data, so entries and data must follow
 * the same order.
 */
#include "ico_writer.h"

#include <fstream>

namespace {

// Appends the lowest bytes first and drops any above the count: 0x0120 in two bytes becomes 0x20,
// 0x01.
void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

bool WriteIco(const std::string& path, const std::vector<IcoPicture>& pictures)
{
    constexpr std::uint32_t HeaderSize = 6;
    constexpr std::uint32_t EntrySize = 16;
    std::vector<std::uint8_t> out;
    AppendLittleEndian(out, 0, 2);  // reserved
    AppendLittleEndian(out, 1, 2);  // type: icon
    AppendLittleEndian(out, static_cast<std::uint32_t>(pictures.size()), 2);
    // The first picture's data starts behind all the entries: with two pictures, at 6 + 2 * 16 =
    // 38.
    auto offset = static_cast<std::uint32_t>(HeaderSize + EntrySize * pictures.size());
    for (const IcoPicture& picture : pictures) {
        // Checked before the file is opened, so a bad picture leaves an existing file untouched.
        if (picture.size < 1 || picture.size > 256 || picture.png.empty()) {
            return false;
        }
        // 256 is written as 0 in the one-byte width and height.
        const auto side = static_cast<std::uint32_t>(picture.size == 256 ? 0 : picture.size);
        AppendLittleEndian(out, side, 1);
        AppendLittleEndian(out, side, 1);
        AppendLittleEndian(out, 0, 1);   // no palette
        AppendLittleEndian(out, 0, 1);   // reserved
        AppendLittleEndian(out, 1, 2);   // colour planes
        AppendLittleEndian(out, 32, 2);  // bits a pixel
        AppendLittleEndian(out, static_cast<std::uint32_t>(picture.png.size()), 4);
        AppendLittleEndian(out, offset, 4);
        offset += static_cast<std::uint32_t>(picture.png.size());
    }
    // Goes through the pictures in the order used for the offsets above, with no padding between
    // them.
    for (const IcoPicture& picture : pictures) {
        out.insert(out.end(), picture.png.begin(), picture.png.end());
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}
