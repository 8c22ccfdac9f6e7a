// Decoding: every kind of PNG to 8-bit RGBA as stored, and every broken or
// oversized file refused without a crash and without a big allocation.
#include "allocation_watch.h"
#include "png_file.h"
#include "test_png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector rather than an error, so a bad path shows up
// only when the caller decodes or compares the result.
std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The reference decodes are JSON arrays of sample values, RGBA per pixel.
std::vector<unsigned> ReadJsonNumbers(const fs::path& path)
{
    std::ifstream file(path);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A number is stored when the first non-digit after it arrives, so the array's closing bracket
    // is what ends the last one: "[12,0]" gives 12 and 0. Signs and decimal points merely separate
    // digits, which suits these whole sample values. A missing file gives an empty list, which
    // ExpectSamples then rejects by its size.
    std::vector<unsigned> numbers;
    unsigned value = 0;
    bool inNumber = false;
    for (char c : text) {
        // The cast matters because isdigit is undefined for a negative char.
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            value = value * 10 + unsigned(c - '0');
            // The flag, not the value, marks a number in progress; otherwise a sample of 0 would
            // look like no number and be dropped.
            inNumber = true;
        } else if (inNumber) {
            numbers.push_back(value);
            value = 0;
            inNumber = false;
        }
    }
    return numbers;
}

fs::path PngSuiteFolder()
{
    return fs::path(MOONLINE_SHARED_DIR) / "pngsuite";
}

// PngSuite names say what a file holds: "basn6a16" is colour type 6 at
// 16 bits; the s01..s40 files are as wide as their number; cdf, cdh and
// cds have odd shapes. All others are 32x32.
struct SuiteFacts {
    int width = 32;
    int height = 32;
    bool hasTransparency = false;
    // Chooses the 16-bit comparison, with the reference scaled down first.
    bool sixteenBit = false;
};

// Works by position, on the file name without its extension: in "basn6a16" index 4 is the colour
// type '6' and indices 6 and 7 are the depth "16". A name shorter than six characters would make
// substr throw.
SuiteFacts FactsFromName(const std::string& name)
{
    // Files with a tRNS chunk.
    static const std::set<std::string> withTrns = {
        "tbbn0g04", "tbbn2c16", "tbbn3p08", "tbgn2c16", "tbgn3p08", "tbrn2c08",
        "tbwn0g16", "tbwn3p08", "tbyn3p08", "tm3n3p02", "tp1n3p08"};
    SuiteFacts facts;
    const char colourType = name[4];
    // Colour types 4 and 6 carry an alpha channel of their own; the others have transparency only
    // through a tRNS chunk, which the name does not tell, hence the list.
    facts.hasTransparency = colourType == '4' || colourType == '6' || withTrns.count(name) != 0;
    facts.sixteenBit = name.substr(6, 2) == "16";
    // The digit test keeps other names beginning with s away from stoi. "s07" gives 7, since stoi
    // reads base 10 despite the leading zero.
    if (name[0] == 's' && std::isdigit(static_cast<unsigned char>(name[1])) != 0) {
        facts.width = facts.height = std::stoi(name.substr(1, 2));
    } else if (name.rfind("cdf", 0) == 0) {
        facts.width = 8;
    } else if (name.rfind("cdh", 0) == 0) {
        facts.height = 8;
    } else if (name.rfind("cds", 0) == 0) {
        facts.width = facts.height = 8;
    }
    return facts;
}

void ExpectSamples(const DecodedImage& image, const std::vector<unsigned>& expected, unsigned tolerance)
{
    // Stops before the loop indexes both vectors by one counter. A fatal assertion in a helper
    // returns from the helper only, so the calling test carries on with its next check.
    ASSERT_EQ(expected.size(), image.rgba.size());
    std::size_t mismatches = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned got = image.rgba[i];
        // The smaller value is subtracted from the larger because an unsigned difference would
        // wrap round. The count goes up only for samples beyond the tolerance, and the first of
        // them fixes the index to report: 121 against 122 passes with tolerance 1 and counts with
        // 0.
        if ((got > expected[i] ? got - expected[i] : expected[i] - got) > tolerance && mismatches++ == 0) {
            first = i;
        }
    }
    // The message is evaluated only on failure, so two empty images never read element 0.
    EXPECT_EQ(mismatches, 0u) << "first at sample " << first << ": got " << int(image.rgba[first])
                              << ", reference " << expected[first];
}

TEST(PngSuite, EveryValidFileDecodesLikeItsReference)
{
    const fs::path folder = PngSuiteFolder();
    // Looks for the json folder, not just the pictures, since without the references there is
    // nothing to compare with.
    if (!fs::is_directory(folder / "json")) {
        GTEST_SKIP() << "no PngSuite at " << folder;
    }
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().stem().string();
        // Names beginning with x are the corrupt files, which EveryCorruptFileFails covers.
        if (entry.path().extension() != ".png" || name[0] == 'x') {
            continue;
        }
        SCOPED_TRACE(name);
        const SuiteFacts facts = FactsFromName(name);
        DecodedImage image;
        std::string reason;
        // Fatal, so the first file that does not decode ends the whole test; the checks after it
        // need an image.
        ASSERT_TRUE(DecodePngFile(entry.path().string().c_str(), image, reason)) << reason;
        EXPECT_EQ(image.width, facts.width);
        EXPECT_EQ(image.height, facts.height);
        EXPECT_EQ(image.hasTransparency, facts.hasTransparency);

        // A 16-bit file is checked against its 16-bit reference scaled to
        // 8 bits (v * 255 / 65535, rounded). Its "_to8" reference, where there
        // is one, was made by another converter and is off by one in places
        // (0x7A00 gives 121 there, though 31232 / 257 is 121.53), so against
        // that it only has to come within one.
        std::vector<unsigned> expected = ReadJsonNumbers(folder / "json" / (name + ".json"));
        if (facts.sixteenBit) {
            for (unsigned& v : expected) {
                // Adding 32767, half the divisor, rounds to nearest: 31232 becomes 7996927 / 65535
                // = 122, one away from the other converter's 121. The largest sample, 65535, gives
                // 16744192 before the division, well within 32 bits.
                v = (v * 255 + 32767) / 65535;
            }
        }
        ExpectSamples(image, expected, 0);
        const fs::path to8 = folder / "json" / (name + "_to8.json");
        if (facts.sixteenBit && fs::exists(to8)) {
            ExpectSamples(image, ReadJsonNumbers(to8), 1);
        }

        // The memory form decodes the same bytes to the same image.
        const std::vector<std::uint8_t> bytes = ReadBytes(entry.path());
        // A fresh image, so pixels left from the file decode cannot pass for a result.
        DecodedImage fromMemory;
        ASSERT_TRUE(DecodePngMemory(bytes.data(), bytes.size(), fromMemory, reason)) << reason;
        EXPECT_EQ(fromMemory.rgba, image.rgba);
        ++checked;
    }
    // Without this, a folder with no matching files would pass having tested nothing.
    EXPECT_GT(checked, 0);
}

// Needs only the pictures, not the json references. Besides failing, each decode must give a
// reason and leave no pixels behind.
TEST(PngSuite, EveryCorruptFileFails)
{
    const fs::path folder = PngSuiteFolder();
    if (!fs::is_directory(folder)) {
        GTEST_SKIP() << "no PngSuite at " << folder;
    }
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".png" || entry.path().filename().string()[0] != 'x') {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        DecodedImage image;
        std::string reason;
        EXPECT_FALSE(DecodePngFile(entry.path().string().c_str(), image, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_TRUE(image.rgba.empty());
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Without PngSuite at hand: the conversions that matter most, on fixtures.
TEST(PngDecode, ConvertsToRgbaAsStored)
{
    struct Case {
        const char* what;
        int colourType;
        int bitDepth;
        std::vector<std::uint8_t> row;  // two pixels
        std::vector<std::uint8_t> palette;
        std::vector<std::uint8_t> trns;
        bool hasTransparency;
        std::vector<std::uint8_t> rgba;
    };
    // Palette rows hold indices, so {1, 0} shows the second colour first; the single tRNS byte 77
    // belongs to entry 0, and entry 1, past the end of that list, stays opaque. In the 2-bit case
    // 0x1C is 00 01 11 10 from the high bits: the pixels are 0 and 1, the rest is padding. Grey 1
    // of 3 scales to 85, and tRNS {0, 1} is the 16-bit sample 1, which makes that pixel
    // transparent.
    const Case cases[] = {
        {"RGB gets opaque alpha", PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 0, 0, 0}, {}, {}, false,
         {1, 2, 3, 255, 0, 0, 0, 255}},
        {"RGBA keeps its alpha", PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 0, 9, 8, 7, 128}, {}, {}, true,
         {1, 2, 3, 0, 9, 8, 7, 128}},
        // 0x12A0 / 257 is 18.55: scaled with rounding, not cut to its high byte.
        {"16-bit grey", PNG_COLOR_TYPE_GRAY, 16, {0x12, 0xA0, 0xFF, 0xFF}, {}, {}, false,
         {19, 19, 19, 255, 255, 255, 255, 255}},
        {"16-bit grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 16,
         {0x00, 0x00, 0x12, 0xA0, 0xFF, 0xFF, 0x00, 0x00}, {}, {}, true,
         {0, 0, 0, 19, 255, 255, 255, 0}},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {10, 20, 30, 40, 50, 60}, {}, false,
         {40, 50, 60, 255, 10, 20, 30, 255}},
        {"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {10, 20, 30, 40, 50, 60}, {77},
         true, {40, 50, 60, 255, 10, 20, 30, 77}},
        {"2-bit grey with tRNS", PNG_COLOR_TYPE_GRAY, 2, {0x1C}, {}, {0, 1}, true,
         {0, 0, 0, 255, 85, 85, 85, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> png =
            EncodePng(2, 1, c.colourType, c.bitDepth, c.row, c.palette, c.trns);
        DecodedImage image;
        std::string reason;
        ASSERT_TRUE(DecodePngMemory(png.data(), png.size(), image, reason)) << reason;
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.hasTransparency, c.hasTransparency);
        EXPECT_EQ(image.rgba, c.rgba);
    }
}

// The tests below cut this file at bytes 50 and 51 and flip byte 46, expecting to land inside the
// image data. The varied pixels keep that data from compressing to almost nothing; a plainer or
// smaller picture might end too soon.
std::vector<std::uint8_t> SmallPng()
{
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t i = 0; i < 64; ++i) {
        pixels.push_back(i * 0x03050709u);
    }
    return EncodeArgbPng(8, 8, pixels, true);
}

TEST(PngDecode, BrokenDataFailsWithAReason)
{
    const std::vector<std::uint8_t> good = SmallPng();
    DecodedImage image;
    std::string reason;
    // Proves the fixture valid before it is damaged, and leaves 8x8 pixels in the image, so the
    // first broken case also shows that a failure clears what was there.
    ASSERT_TRUE(DecodePngMemory(good.data(), good.size(), image, reason)) << reason;

    auto cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(size));
    };
    // Flips one bit in a copy, so each case starts from the intact file.
    auto flipped = [&](std::size_t at) {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] ^= 0x40;
        return bytes;
    };
    // 41 in all: 8 for the signature, 25 for IHDR (length 4, type 4, data 13, CRC 4) and 8 for the
    // next chunk's length and type. It holds only while the encoder writes IDAT straight after
    // IHDR.
    const std::size_t idatData = 8 + 25 + 8;  // past the signature, IHDR and IDAT's header
    // The offsets follow the chunk layout. 33 ends exactly after IHDR, and the last 12 bytes are
    // the whole of IEND, which has no data. Byte 18 is the third byte of the width, so flipping it
    // turns 8 into 16392 and also breaks the header's CRC.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"part of the signature", cut(5)},
        {"signature only", cut(8)},
        {"cut inside IHDR", cut(20)},
        {"header without image data", cut(33)},
        {"cut inside the image data", cut(idatData + 10)},
        {"no IEND", cut(good.size() - 12)},
        {"last byte missing", cut(good.size() - 1)},
        {"damaged signature", flipped(1)},
        {"damaged header", flipped(8 + 8 + 2)},
        {"damaged image data", flipped(idatData + 5)},
        {"not a PNG at all", std::vector<std::uint8_t>(100, 'A')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DecodePngMemory(c.bytes.data(), c.bytes.size(), image, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(image.width, 0);
        EXPECT_TRUE(image.rgba.empty());
    }
}

TEST(PngDecode, FilesThatCannotBeDecodedFail)
{
    ScratchFolder scratch;
    const std::vector<std::uint8_t> good = SmallPng();
    WriteBytes("good.png", good);
    WriteBytes("empty.png", {});
    // 50 bytes reach nine bytes into the image data, so the header reads well and the failure
    // comes later.
    WriteBytes("cut.png", std::vector<std::uint8_t>(good.begin(), good.begin() + 50));
    fs::create_directory("folder.png");

    DecodedImage image;
    std::string reason;
    ASSERT_TRUE(DecodePngFile("good.png", image, reason)) << reason;
    EXPECT_EQ(image.width, 8);

    EXPECT_FALSE(DecodePngFile("missing.png", image, reason));
    EXPECT_EQ(reason, "no such file");
    EXPECT_FALSE(DecodePngFile("empty.png", image, reason));
    EXPECT_EQ(reason, "empty file");
    EXPECT_FALSE(DecodePngFile("folder.png", image, reason));
    // Only the presence of a reason is checked here, as its wording is not fixed for a folder.
    EXPECT_FALSE(reason.empty());
#ifndef _WIN32
    // A named pipe in a picture's place is refused at once, not opened and
    // waited on.
    ASSERT_EQ(mkfifo("pipe.png", 0600), 0);
    EXPECT_FALSE(DecodePngFile("pipe.png", image, reason));
    EXPECT_EQ(reason, "not a file");
#endif
    EXPECT_FALSE(DecodePngFile("cut.png", image, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(image.rgba.empty());
}

TEST(PngDecode, OversizedHeadersFailBeforeAnyPixelMemory)
{
    // The two thin images would need just 65540 bytes, so only the side limit can refuse them.
    // 4097x4097 has allowed sides but needs 67141636 bytes, 32772 over 64 MiB.
    const struct {
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {
        {100000, 100000},
        {16385, 1},
        {1, 16385},
        {4097, 4097},   // within 16384 a side, but more than 64 MiB decoded
        {16384, 1025},  // 64 MiB and 64 KiB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // With no image data these files would fail in any case; the allocation figure is what
        // shows that the size was refused early.
        const std::vector<std::uint8_t> bytes = PngHeaderOnly(c.width, c.height);
        DecodedImage image;
        std::string reason;
        // Started after the test bytes are built and stopped before the checks, so that only the
        // decoder's allocations count.
        StartWatchingAllocations();
        const bool ok = DecodePngMemory(bytes.data(), bytes.size(), image, reason);
        const std::size_t largest = StopWatchingAllocations();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(reason.empty());
        // Even the smallest case would need a pixel buffer of 65540 bytes, just over this bound of
        // 65536, so allocating it whole would be noticed.
        EXPECT_LT(largest, std::size_t{64 * 1024});
    }
}

// A whole, valid all-white image (1-bit grey: tiny on disk).
std::vector<std::uint8_t> WhitePng(int width, int height)
{
    // Rows are padded to whole bytes: 16385 pixels take 2049 bytes, and a width of 1 takes one.
    const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
    const std::vector<std::uint8_t> rows(rowBytes * std::size_t(height), 0xFF);
    return EncodePng(width, height, PNG_COLOR_TYPE_GRAY, 1, rows);
}

TEST(PngDecode, ImagesAtTheLimitsDecode)
{
    // The limits are inclusive: 4096x4096 at four bytes a pixel is exactly 64 MiB.
    const struct {
        int width;
        int height;
    } cases[] = {{16384, 1}, {1, 16384}, {4096, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::vector<std::uint8_t> png = WhitePng(c.width, c.height);
        DecodedImage image;
        std::string reason;
        ASSERT_TRUE(DecodePngMemory(png.data(), png.size(), image, reason)) << reason;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // Must come before the all_of below, which is true for an empty range.
        ASSERT_EQ(image.rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4);
        EXPECT_TRUE(std::all_of(image.rgba.begin(), image.rgba.end(), [](std::uint8_t v) { return v == 255; }));
    }
}

// Whole images one pixel past the side limit are refused for their size,
// not for anything else in the file.
TEST(PngDecode, ImagesOnePastTheSideLimitAreRefusedForTheirSide)
{
    // The texts are libpng's own messages, so this test depends on their wording.
    const struct {
        int width;
        int height;
        const char* reason;
    } cases[] = {{16385, 1, "Image width exceeds user limit"}, {1, 16385, "Image height exceeds user limit"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::vector<std::uint8_t> png = WhitePng(c.width, c.height);
        DecodedImage image;
        std::string reason;
        EXPECT_FALSE(DecodePngMemory(png.data(), png.size(), image, reason));
        // Searches within the reason, so that text around libpng's message does not matter.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_TRUE(image.rgba.empty());
    }
}

}  // namespace
