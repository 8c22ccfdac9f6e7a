// The generated images and tune, read back the way the game reads them.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "asset_list.h"
#include "src/game/arena.h"

namespace {

namespace fs = std::filesystem;

// The tests only read these places; every run of the asset maker below writes into a scratch
// folder.
const fs::path DataDir = MOONLINE_DATA_DIR;
const fs::path IconDir = MOONLINE_ICON_DIR;
const fs::path AssetList = MOONLINE_ASSET_LIST;

// Rows lie from the top down without gaps. A picture of 0 by 0 means that reading failed.
struct Picture {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<uint8_t> rgba; // always four bytes a pixel, as decoded

    // Not range checked: the caller keeps x and y inside the picture. Pixel (2, 1) of an image 60
    // wide starts at byte (60 + 2) * 4 = 248.
    const uint8_t* at(int x, int y) const { return &rgba[static_cast<size_t>((y * width + x) * 4)]; }
    int alpha(int x, int y) const { return at(x, y)[3]; }
};

// A failure is recorded here and an empty picture returned, so loops over its pixels do nothing.
// Tests that look at fixed positions assert a size first.
Picture ReadPicture(const fs::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path;
        return picture;
    }
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    // The file's own format has to be noted before the next line asks for RGBA; after that, every
    // picture would seem to have alpha.
    picture.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    // The size macro counts channels from the format, so it must follow the switch to RGBA: 60 by
    // 11 pixels take 2640 bytes.
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 packs the rows tightly, which Picture::at relies on.
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path;
        picture = Picture{};
    }
    return picture;
}

// A file that cannot be opened gives an empty vector and records no failure of its own.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether every pixel of the rectangle (inclusive corners) is fully transparent.
bool ClearIn(const Picture& picture, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (picture.alpha(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

struct ImageCase {
    const char* name;
    int width;
    int height;
    // Whether the file itself carries alpha; the decoded pixels have four channels either way.
    bool hasAlpha;
};

TEST(GeneratedImages, HaveTheSizesAndChannelsTheGameDrawsWith)
{
    const ImageCase cases[] = {
        {"num.png", 60, 11, true},     {"BG.png", 640, 480, false},    {"Moon.png", 441, 440, true},
        {"Dot.png", 1, 1, false},      {"Title.png", 640, 480, true},  {"Gameover.png", 640, 480, true},
        {"Item.png", 20, 20, true},
    };
    for (const ImageCase& c : cases) {
        const Picture picture = ReadPicture(DataDir / c.name);
        EXPECT_EQ(picture.width, c.width) << c.name;
        EXPECT_EQ(picture.height, c.height) << c.name;
        EXPECT_EQ(picture.hasAlpha, c.hasAlpha) << c.name;
    }
}

// Drawing with transparency may also drop pure-black pixels, so nothing that
// should show may be pure black.
TEST(GeneratedImages, NoVisiblePixelOfAnOverlayIsPureBlack)
{
    for (const char* name : {"num.png", "Moon.png", "HP.png", "Score.png", "Gameover.png", "Title.png", "Item.png"}) {
        const Picture picture = ReadPicture(DataDir / name);
        int black = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const uint8_t* p = picture.at(x, y);
                // A black pixel counts from alpha 1 upwards; a fully transparent one may be black.
                black += p[3] > 0 && p[0] == 0 && p[1] == 0 && p[2] == 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(black, 0) << name;
    }
}

TEST(GeneratedImages, MoonIsOpaqueExactlyOnTheArena)
{
    const Picture moon = ReadPicture(DataDir / "Moon.png");
    // Picture and arena share one grid, pixel (x, y) being cell (x, y), so their sizes must agree
    // before the cells are compared.
    ASSERT_EQ(moon.width, ArenaLastColumn + 1);
    ASSERT_EQ(moon.height, ArenaRows);
    int mismatches = 0;
    for (int y = 0; y < moon.height; ++y) {
        for (int x = 0; x < moon.width; ++x) {
            // Only 0 and 255 will do: a smoothed, half-transparent rim fails.
            const int expected = TestArenaCell(x, y) == OnMoon ? 255 : 0;
            // The first five mismatches are printed and the rest only counted, so a moon shifted
            // by one pixel does not flood the output.
            if (moon.alpha(x, y) != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "alpha " << moon.alpha(x, y) << " at (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Takes the single pixel of Dot.png as the line's colour and looks for the opaque moon pixel
// nearest to it, by straight distance in red, green and blue.
TEST(GeneratedImages, LineStandsOutOnEveryPartOfTheMoon)
{
    const Picture dot = ReadPicture(DataDir / "Dot.png");
    const Picture moon = ReadPicture(DataDir / "Moon.png");
    ASSERT_EQ(dot.width, 1);
    // Larger than any possible distance (black to white is about 442), so the first opaque pixel
    // replaces it.
    double nearest = 1e9;
    for (int y = 0; y < moon.height; ++y) {
        for (int x = 0; x < moon.width; ++x) {
            if (moon.alpha(x, y) == 255) {
                double sum = 0.0;
                for (int k = 0; k < 3; ++k) {
                    const double d = moon.at(x, y)[k] - dot.at(0, 0)[k];
                    sum += d * d;
                }
                nearest = std::min(nearest, std::sqrt(sum));
            }
        }
    }
    // A difference of 70 in each channel gives about 121 and passes; 69 in each gives about 119.5
    // and fails.
    EXPECT_GE(nearest, 120.0);
}

TEST(GeneratedImages, DigitTilesEachHoldTheirOwnGlyph)
{
    const Picture digits = ReadPicture(DataDir / "num.png");
    ASSERT_EQ(digits.width, 60);
    // Equal tiles fall together in a set, so ten entries at the end mean that no two digits look
    // alike.
    std::set<std::vector<uint8_t>> distinct;
    for (int tile = 0; tile < 10; ++tile) {
        std::vector<uint8_t> cell;
        for (int y = 0; y < digits.height; ++y) {
            // Each tile is 6 columns wide: tile 3 covers columns 18 to 23.
            for (int x = tile * 6; x < tile * 6 + 6; ++x) {
                cell.insert(cell.end(), digits.at(x, y), digits.at(x, y) + 4);
            }
        }
        // One blank tile would still differ from the other nine, so blankness is tested
        // separately.
        EXPECT_FALSE(ClearIn(digits, tile * 6, 0, tile * 6 + 5, digits.height - 1)) << "tile " << tile;
        distinct.insert(cell);
    }
    EXPECT_EQ(distinct.size(), 10u);
}

// Both positions are screen columns: where the label's left edge is drawn, and where its counter's
// first digit starts.
struct LabelCase {
    const char* name;
    int screenX;
    int firstDigitX;
};

TEST(GeneratedImages, CounterLabelsEndBeforeTheirDigits)
{
    const LabelCase cases[] = {{"Score.png", 5, 44}, {"HP.png", 580, 600}};
    for (const LabelCase& c : cases) {
        const Picture label = ReadPicture(DataDir / c.name);
        ASSERT_GT(label.width, 0) << c.name;
        EXPECT_TRUE(label.hasAlpha) << c.name;
        EXPECT_LE(label.height, 12) << c.name;
        EXPECT_FALSE(ClearIn(label, 0, 0, label.width - 1, label.height - 1)) << c.name << " is blank";
        // For Score.png this is 44 - 5 = 39, so the label may use columns 0 to 38; for HP.png it
        // is 20.
        const int limit = c.firstDigitX - c.screenX; // first column that would touch the digits
        // A picture may be wider than the gap as long as its surplus columns are fully
        // transparent.
        if (label.width > limit) {
            EXPECT_TRUE(ClearIn(label, limit, 0, label.width - 1, label.height - 1)) << c.name;
        }
    }
}

TEST(GeneratedImages, OverlaysLeaveTheCountersAndTheMoonsMiddleClear)
{
    const Picture title = ReadPicture(DataDir / "Title.png");
    const Picture gameOver = ReadPicture(DataDir / "Gameover.png");
    ASSERT_EQ(title.width, 640);
    ASSERT_EQ(gameOver.width, 640);
    // Rows 5 to 16 are 12 rows, the greatest label height that the counter label test allows.
    EXPECT_TRUE(ClearIn(title, 5, 5, 77, 16)) << "score counter";
    EXPECT_TRUE(ClearIn(title, 160, 140, 480, 330)) << "the moon's middle";
    EXPECT_TRUE(ClearIn(gameOver, 5, 5, 77, 16)) << "score counter";
    EXPECT_TRUE(ClearIn(gameOver, 580, 5, 627, 16)) << "HP counter";
    // A wholly transparent picture would pass the four tests above, so each overlay must also show
    // something.
    EXPECT_FALSE(ClearIn(title, 0, 0, 639, 479));
    EXPECT_FALSE(ClearIn(gameOver, 0, 0, 639, 479));
    // The overlay is blended every frame: most of it must cost nothing.
    int clear = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            clear += gameOver.alpha(x, y) == 0 ? 1 : 0;
        }
    }
    // More than 184320 of the 307200 pixels, or 60%, must be fully transparent.
    EXPECT_GT(clear, 640 * 480 * 6 / 10);
}

TEST(GeneratedImages, IconsAreSquareWithClearCorners)
{
    for (int size : {32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const Picture icon = ReadPicture(IconDir / "hicolor" / folder / "apps" / "moonline.png");
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        // No alpha is negative, so the sum is 0 only when all four corners are clear.
        EXPECT_EQ(icon.alpha(0, 0) + icon.alpha(size - 1, 0) + icon.alpha(0, size - 1) + icon.alpha(size - 1, size - 1),
                  0)
            << size;
        EXPECT_EQ(icon.alpha(size / 2, size / 2), 255) << size;
    }
}

// The web page's app icons: 192 and 512 as the others are drawn, and the
// maskable one opaque to its corners, the page's background everywhere a
// launcher may cut away (outside the middle circle of 40% of the side), the
// moon filling much of that circle.
TEST(GeneratedImages, TheWebIconsHaveTheirSizesAndTheMaskableOneKeepsTheMoonInItsSafeCircle)
{
    for (int size : {192, 512}) {
        const Picture icon = ReadPicture(IconDir / "web" / ("moonline-" + std::to_string(size) + ".png"));
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        EXPECT_EQ(icon.alpha(0, 0) + icon.alpha(size - 1, size - 1), 0) << size;
        EXPECT_EQ(icon.alpha(size / 2, size / 2), 255) << size;
    }
    const Picture maskable = ReadPicture(IconDir / "web" / "moonline-maskable-512.png");
    ASSERT_EQ(maskable.width, 512);
    ASSERT_EQ(maskable.height, 512);
    int moonOutside = 0;
    int moonInside = 0;
    int insideCircle = 0;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const uint8_t* p = maskable.at(x, y);
            // Asserted rather than expected: a picture with a clear area stops at its first such
            // pixel instead of reporting up to 262144 of them.
            ASSERT_EQ(p[3], 255) << x << "," << y;
            // Only this exact grey is background. Any other colour counts as moon, a blended edge
            // pixel included.
            const bool background = p[0] == 17 && p[1] == 17 && p[2] == 17;
            // Measured from the pixel's middle: the centre of the picture lies between columns 255
            // and 256, and the added half makes both sides count alike.
            const double dx = x + 0.5 - 256.0;
            const double dy = y + 0.5 - 256.0;
            // Squares are compared, which saves the root. The radius is 204.8: in row 256, column
            // 460 (dx 204.5) is still inside and column 461 (dx 205.5) is outside.
            if (dx * dx + dy * dy > 0.4 * 512 * 0.4 * 512) {
                moonOutside += background ? 0 : 1;
            } else {
                ++insideCircle;
                moonInside += background ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(moonOutside, 0) << "pixels of the moon where a launcher may cut";
    // The circle holds about 131800 pixels, so the moon needs roughly 43900 of them.
    EXPECT_GT(moonInside, insideCircle / 3) << "the moon is lost in its background";
}

// moonline.ico, the Windows program's icon: an icon directory whose five
// entries hold the very PNG files of the five sizes, with their sizes.
TEST(GeneratedImages, TheWindowsIconHoldsEverySizeAsItsPng)
{
    const std::vector<uint8_t> ico = ReadBytes(IconDir / "moonline.ico");
    ASSERT_GE(ico.size(), 6u);
    // Reads a number stored lowest byte first, starting from its last byte: 20 00 in hex gives 32.
    // A position past the end makes at() throw, which fails the test instead of reading outside
    // the file.
    auto little = [&](std::size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = (value << 8) | ico.at(at + static_cast<std::size_t>(i));
        }
        return value;
    };
    EXPECT_EQ(little(0, 2), 0u);
    EXPECT_EQ(little(2, 2), 1u) << "type: icon";
    const std::vector<int> sizes = {32, 48, 64, 128, 256};
    // Asserted, because the loop below reads one directory entry for each size.
    ASSERT_EQ(little(4, 2), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // A header of 6 bytes is followed by entries of 16, so entry 2 starts at byte 38.
        const std::size_t entry = 6 + 16 * i;
        const std::string folder = std::to_string(sizes[i]) + "x" + std::to_string(sizes[i]);
        const std::vector<uint8_t> png = ReadBytes(IconDir / "hicolor" / folder / "apps" / "moonline.png");
        // Width and height have one byte each, in which 256 does not fit; it is stored as 0.
        EXPECT_EQ(ico.at(entry) == 0 ? 256 : ico.at(entry), sizes[i]);
        EXPECT_EQ(ico.at(entry + 1) == 0 ? 256 : ico.at(entry + 1), sizes[i]);
        EXPECT_EQ(little(entry + 6, 2), 32u) << "bits a pixel";
        const uint32_t length = little(entry + 8, 4);
        const uint32_t offset = little(entry + 12, 4);
        // Added as size_t, so that where it has 64 bits a huge offset and length cannot wrap round
        // and pass. The iterators below rely on this range.
        ASSERT_LE(std::size_t{offset} + length, ico.size()) << folder;
        EXPECT_TRUE(std::equal(png.begin(), png.end(), ico.begin() + offset, ico.begin() + offset + length) &&
                    png.size() == length)
            << folder;
    }
}

// What the tune's file says about itself, read event by event.
struct TuneFacts {
    // No real format is -1, so a header that was not read cannot pass for format 0.
    int format = -1;
    // The header's claim; the next field counts the track chunks actually walked, and the test
    // compares the two.
    int declaredTracks = 0;
    int tracks = 0;
    int ticksPerQuarter = 0;
    std::vector<uint32_t> trackEnds; // tick of each track's End of Track
    // Seconds relies on the map's rising order of ticks. Of two tempo events at one tick, the one
    // read later stays.
    std::map<uint32_t, uint32_t> tempos; // tick -> microseconds per quarter
    std::set<int> playingChannels;
    std::set<int> programmedChannels;
    bool wellFormed = true;
};

// Highest byte first, as MIDI files store their numbers: 01 E0 in hex gives 480. The bytes asked
// for must lie inside the vector.
uint32_t ReadNumber(const std::vector<uint8_t>& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int k = 0; k < count; ++k) {
        value = (value << 8) | bytes[at + static_cast<size_t>(k)];
    }
    return value;
}

// Each byte gives seven bits, and its high bit says that another follows: 81 40 in hex is 1 * 128
// + 64 = 192. `at` is left just past the number, or at `end` when the last byte is missing.
uint32_t ReadVariable(const std::vector<uint8_t>& bytes, size_t& at, size_t end)
{
    uint32_t value = 0;
    while (at < end) {
        const uint8_t b = bytes[at++];
        value = (value << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0) {
            break;
        }
    }
    return value;
}

// Walks one track; returns false on anything a player would choke on.
bool ReadTrack(const std::vector<uint8_t>& bytes, size_t at, size_t end, TuneFacts& facts)
{
    uint32_t tick = 0;
    uint8_t status = 0;
    while (at < end) {
        tick += ReadVariable(bytes, at, end);
        // A byte below 0x80 here is already data: the previous status still holds (running
        // status), and `at` stays where it is.
        if (bytes[at] & 0x80u) {
            status = bytes[at++];
        }
        if (status == 0xFF) {
            const uint8_t type = bytes[at++];
            const uint32_t length = ReadVariable(bytes, at, end);
            // The tempo event: its three bytes 07 A1 20 in hex are 500000 microseconds a quarter,
            // which is 120 beats a minute.
            if (type == 0x51 && length == 3) {
                facts.tempos[tick] = ReadNumber(bytes, at, 3);
            }
            at += length;
            if (type == 0x2F) {
                facts.trackEnds.push_back(tick);
                // End of Track must be the chunk's last event; bytes left after it make the track
                // malformed.
                return at == end;
            }
        } else if (status == 0xF0 || status == 0xF7) {
            // The right side of += is evaluated first in C++17, so ReadVariable has moved `at`
            // past the length before the length is added.
            at += ReadVariable(bytes, at, end);
        } else if (status >= 0x80) {
            const int kind = status & 0xF0;
            const int channel = status & 0x0F;
            // A note-on with velocity 0 is a note-off, so it does not make its channel a playing
            // one.
            if (kind == 0x90 && bytes[at + 1] > 0) {
                facts.playingChannels.insert(channel);
            }
            if (kind == 0xC0) {
                facts.programmedChannels.insert(channel);
            }
            // Program change and channel pressure carry one data byte, the other channel messages
            // two.
            at += kind == 0xC0 || kind == 0xD0 ? 1 : 2;
        } else {
            // Data came before the first status, so there is nothing it could belong to.
            return false;
        }
    }
    return false; // no End of Track
}

TuneFacts ReadTune(const std::vector<uint8_t>& bytes)
{
    TuneFacts facts;
    if (bytes.size() < 14 || std::string(bytes.begin(), bytes.begin() + 4) != "MThd") {
        facts.wellFormed = false;
        return facts;
    }
    facts.format = static_cast<int>(ReadNumber(bytes, 8, 2));
    facts.declaredTracks = static_cast<int>(ReadNumber(bytes, 10, 2));
    facts.ticksPerQuarter = static_cast<int>(ReadNumber(bytes, 12, 2));
    // The header's length does not count its own first 8 bytes: the usual 6 puts the first track
    // at byte 14, and a longer header is skipped whole.
    size_t at = 8 + ReadNumber(bytes, 4, 4);
    while (at + 8 <= bytes.size()) {
        const size_t length = ReadNumber(bytes, at + 4, 4);
        if (std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4) != "MTrk" ||
            at + 8 + length > bytes.size()) {
            facts.wellFormed = false;
            return facts;
        }
        // ReadTrack stands before the && so that it still runs, and gathers its facts, after an
        // earlier track was found bad.
        facts.wellFormed = ReadTrack(bytes, at + 8, at + 8 + length, facts) && facts.wellFormed;
        ++facts.tracks;
        at += 8 + length;
    }
    // One to seven bytes after the last track are too few for a chunk's header and end the loop;
    // they are caught here.
    facts.wellFormed = facts.wellFormed && at == bytes.size();
    return facts;
}

double Seconds(const TuneFacts& facts, uint32_t endTick)
{
    double seconds = 0.0;
    uint32_t tick = 0;
    uint32_t tempo = 500000; // the standard's default until a tempo event
    for (const auto& [at, microseconds] : facts.tempos) {
        // Ticks times microseconds a quarter, divided by ticks a quarter: at 480 ticks a quarter
        // and tempo 500000, 960 ticks last one second.
        seconds += static_cast<double>(std::min(at, endTick) - tick) * tempo / facts.ticksPerQuarter / 1e6;
        // Held to endTick, so a tempo event beyond the end adds no time and the unsigned
        // differences cannot fall below zero.
        tick = std::min(at, endTick);
        tempo = microseconds;
    }
    return seconds + static_cast<double>(endTick - tick) * tempo / facts.ticksPerQuarter / 1e6;
}

TEST(GeneratedTune, IsAFormatOneLoopOfSeveralTracks)
{
    const TuneFacts facts = ReadTune(ReadBytes(DataDir / "kusomusic.mid"));
    ASSERT_TRUE(facts.wellFormed);
    EXPECT_EQ(facts.format, 1);
    EXPECT_EQ(facts.tracks, facts.declaredTracks);
    EXPECT_GE(facts.tracks, 4);
    EXPECT_TRUE(facts.playingChannels.count(9)) << "drums";
    for (int channel : facts.playingChannels) {
        // Channel 9 needs no program: General MIDI keeps it for drums, where the note number picks
        // the instrument.
        if (channel != 9) {
            EXPECT_TRUE(facts.programmedChannels.count(channel)) << "channel " << channel << " has no program";
        }
    }
    ASSERT_FALSE(facts.trackEnds.empty());
    const uint32_t end = facts.trackEnds.front();
    for (uint32_t trackEnd : facts.trackEnds) {
        EXPECT_EQ(trackEnd, end) << "tracks end apart: the loop would stumble";
    }
    // A bar here is four quarters: at 480 ticks a quarter, the end must be a multiple of 1920.
    EXPECT_EQ(end % static_cast<uint32_t>(4 * facts.ticksPerQuarter), 0u) << "the loop ends mid-bar";
    const double seconds = Seconds(facts, end);
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 60.0);
}

// A folder of this test's own: runs side by side must not share one.
fs::path MakeScratchFolder(const char* name)
{
    // mkdtemp writes the real name over the six X in place, so it needs a string it may change. A
    // failure gives an empty path, which the callers assert against.
    std::string pattern = (fs::path(testing::TempDir()) / (std::string(name) + ".XXXXXX")).string();
    return mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
}

// Runs the asset maker on a list; its exit status.
int RunAssetMaker(const fs::path& list, const fs::path& data, const fs::path& icons = {})
{
    // Each path is quoted, so a space in it does not split it in two for the shell.
    std::string command = std::string("\"") + MOONLINE_ASSETS_TOOL + "\" \"" + list.string() + "\" \"" + data.string() + "\"";
    if (!icons.empty()) {
        command += " \"" + icons.string() + "\"";
    }
    // Refusals are expected in some tests, and their messages would only clutter the output.
    command += " 2>/dev/null";
    // The callers test only for 0 or not 0, since std::system returns a wait status that need not
    // equal the exit code.
    return std::system(command.c_str());
}

// Lists one level only, subfolders by name included. A folder that does not exist throws, which
// fails the test.
std::set<std::string> FilesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(AssetMaker, WritesEveryListedFileAndNothingElse)
{
    const std::vector<std::string> listed = ListedAssetFiles(AssetList.string());
    EXPECT_EQ(listed.size(), 10u) << "nine images and the tune";
    // Compared as sets because a folder is listed in no fixed order. A leftover file fails this as
    // surely as a missing one.
    EXPECT_EQ(FilesIn(DataDir), std::set<std::string>(listed.begin(), listed.end()));
}

TEST(AssetMaker, RefusesAListItCannotFollow)
{
    struct ListCase {
        const char* name;
        const char* text;
    };
    const ListCase cases[] = {
        {"an unknown maker", "BG.png sky\nStars.png stars\n"},
        {"a file without a maker", "BG.png\n"},
        {"a third word", "BG.png sky rgb\n"},
        {"no file at all", "# nothing here\n\n"},
    };
    const fs::path scratch = MakeScratchFolder("moonline_assets_lists");
    ASSERT_FALSE(scratch.empty());
    for (const ListCase& c : cases) {
        const fs::path list = scratch / "assets.txt";
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the maker runs; each case overwrites the one before.
        std::ofstream(list) << c.text;
        EXPECT_NE(RunAssetMaker(list, scratch / "data"), 0) << c.name;
    }
    EXPECT_NE(RunAssetMaker(scratch / "no-such-list.txt", scratch / "data"), 0) << "a missing list";
    // A list of its own makes just what it names, in whatever order.
    const fs::path list = scratch / "assets.txt";
    // A comment, leading blanks, a doubled space and a tab are all to be accepted.
    std::ofstream(list) << "# two files\n  Tune.mid  tune\nSky.png\tsky\n";
    EXPECT_EQ(RunAssetMaker(list, scratch / "own"), 0);
    EXPECT_EQ(FilesIn(scratch / "own"), (std::set<std::string>{"Sky.png", "Tune.mid"}));
    // The maker `sky` has to give the same bytes whatever name its file is given.
    EXPECT_EQ(ReadBytes(scratch / "own" / "Sky.png"), ReadBytes(DataDir / "BG.png"));
    fs::remove_all(scratch);
}

TEST(AssetMaker, WritesTheSameBytesEveryRun)
{
    const fs::path scratch = MakeScratchFolder("moonline_assets_runs");
    ASSERT_FALSE(scratch.empty());
    for (const char* run : {"a", "b"}) {
        ASSERT_EQ(RunAssetMaker(AssetList, scratch / run / "data", scratch / run / "icons"), 0) << run;
    }
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scratch / "a")) {
        if (entry.is_regular_file()) {
            const fs::path twin = scratch / "b" / fs::relative(entry.path(), scratch / "a");
            // A file missing from the second run reads as empty, and so differs from any twin that
            // has contents.
            EXPECT_EQ(ReadBytes(entry.path()), ReadBytes(twin)) << twin;
            ++compared;
        }
    }
    // Without the count, a run that wrote nothing would have nothing to compare and would pass.
    EXPECT_EQ(compared, 19); // ten data files, five icons, the Windows icon and the page's three
    fs::remove_all(scratch);
}

} // namespace
