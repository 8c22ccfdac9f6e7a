// The image store as the game sees it: loading by Windows-style path,
// handles, tiles, releasing, and the log lines each load leaves.
#include "allocation_watch.h"
#include "drawing.h"
#include "image_prefetch.h"
#include "log.h"
#include "paths.h"
#include "system_operations.h"
#include "test_png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Screen = std::vector<std::uint32_t>;

Screen BufferNow()
{
    return Screen(BackBufferPixels(), BackBufferPixels() + ScreenWidth * ScreenHeight);
}

std::uint32_t At(int x, int y)
{
    return BackBufferPixels()[y * ScreenWidth + x];
}

std::vector<std::string> ReadLines(const char* path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Column x, row y of a strip: never black, and no two pixels alike.
std::uint32_t StripPixel(int x, int y)
{
    return 0xFF000000u | std::uint32_t(x + 1) << 8 | std::uint32_t(y + 1);
}

void WriteStrip(const char* path, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(StripPixel(x, y));
        }
    }
    WriteBytes(path, EncodeArgbPng(width, height, pixels, false));
}

class ImageStore : public testing::Test {
protected:
    void SetUp() override { ResetImageStore(); }
    void TearDown() override
    {
        ResetImageStore();
        LogClose();
    }
    ScratchFolder scratch;
};

TEST_F(ImageStore, LoadsByGamePathNumbersHandlesAndLogsEachLoad)
{
    WriteBytes("data/BG.png", EncodeArgbPng(4, 3, std::vector<std::uint32_t>(12, 0xFF204060u), false));
    WriteBytes("data/Moon.png", EncodeArgbPng(2, 2, {0x80FFFFFFu, 0, 0xFF000000u, 0x01020304u}, true));
    WriteBytes("data/Broken.png", {0x89, 'P', 'N', 'G'});
    LogOpen("Log.txt", LogMode::Recreate);

    EXPECT_EQ(LoadImageFile("data\\BG.png"), 1);
    EXPECT_EQ(LoadImageFile("data\\Moon.png"), 2);
    EXPECT_EQ(LoadImageFile("data\\Missing.png"), -1);
    EXPECT_EQ(LoadImageFile("data\\Broken.png"), -1);
    EXPECT_EQ(LoadImageFile(nullptr), -1);
    EXPECT_EQ(LoadImageFile("data\\BG.png"), 3);
    LogClose();

    const std::vector<std::string> log = ReadLines("Log.txt");
    ASSERT_EQ(log.size(), 6u);
    // The log names each file as this system's path.
    EXPECT_EQ(log[0], "image " + MapGamePath("data\\BG.png") + ": 4x3, opaque");
    EXPECT_EQ(log[1], "image " + MapGamePath("data\\Moon.png") + ": 2x2, with transparency");
    EXPECT_EQ(log[2], "image " + MapGamePath("data\\Missing.png") + ": not loaded (no such file)");
    EXPECT_EQ(log[3].rfind("image " + MapGamePath("data\\Broken.png") + ": not loaded (", 0), 0u) << log[3];

    ClearBackBuffer();
    DrawImageAt(10, 20, 3, 0);
    EXPECT_EQ(At(10, 20), 0xFF204060u);
    EXPECT_EQ(At(13, 22), 0xFF204060u);
    EXPECT_EQ(At(14, 22), 0xFF000000u);
}

// The images decoded while the window is made load as they would have
// loaded without: the same handles, pixels and log lines, tiles included,
// for names that are broken, missing or no picture at all.
TEST_F(ImageStore, ImagesDecodedAheadLoadAsTheyWouldWithout)
{
    WriteBytes("data/BG.png", EncodeArgbPng(4, 3, std::vector<std::uint32_t>(12, 0xFF204060u), false));
    WriteBytes("data/Broken.png", {0x89, 'P', 'N', 'G'});
    WriteBytes("data/Moon.png", EncodeArgbPng(2, 2, {0x80FFFFFFu, 0, 0xFF000000u, 0x01020304u}, true));
    WriteBytes("data/notes.txt", {'h', 'i'});
    WriteStrip("data/num.png", 60, 11);
    const auto loadAll = [] {
        ResetImageStore();
        LogOpen("Log.txt", LogMode::Recreate);
        ImageHandle tiles[10];
        // The last name first: every other one is ready by then.
        EXPECT_EQ(LoadImageTiles("data\\num.png", 10, 10, 1, 6, 11, tiles), 0);
        std::vector<ImageHandle> handles;
        for (const char* path : {"data\\BG.png", "data\\Moon.png", "data\\Broken.png", "data\\Missing.png",
                                 "data\\notes.txt", "data\\BG.png"}) {
            handles.push_back(LoadImageFile(path));
        }
        LogClose();
        std::vector<Screen> drawn;
        for (ImageHandle h = 1; h <= handles.back(); ++h) {
            ClearBackBuffer();
            DrawImageAt(1, 1, h, 1);
            drawn.push_back(BufferNow());
        }
        return std::make_tuple(handles, drawn, ReadLines("Log.txt"));
    };
    const auto without = loadAll();
    StartImagePrefetch(MapGamePath("data\\"), {"BG.png", "Moon.png", "Broken.png", "Missing.png", "notes.txt", "num.png"});
    EXPECT_GT(WaitForImagePrefetch(), 0u);
    const auto ahead = loadAll();
    EndImagePrefetch();
    EXPECT_EQ(std::get<0>(ahead), std::get<0>(without));
    EXPECT_TRUE(std::get<1>(ahead) == std::get<1>(without));
    EXPECT_EQ(std::get<2>(ahead), std::get<2>(without));
    EXPECT_EQ(std::get<2>(ahead).size(), 7u);
}

// The game's loads come at any point of the work ahead: before the thread
// reaches a file (the load reads it itself), while it decodes it (the load
// waits for it) or after; each gives the same picture. Run under the
// thread sanitizer, this is where the thread and the loads meet.
TEST_F(ImageStore, ALoadAtAnyPointOfTheWorkAheadGivesTheSamePicture)
{
    std::vector<std::uint32_t> pixels(1024 * 1024);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
    }
    WriteBytes("data/Big.png", EncodeArgbPng(1024, 1024, pixels, false));
    WriteStrip("data/num.png", 60, 11);
    const auto loadBoth = [] {
        ResetImageStore();
        std::vector<Screen> drawn;
        for (const char* path : {"data\\Big.png", "data\\num.png"}) {
            const ImageHandle handle = LoadImageFile(path);
            ClearBackBuffer();
            DrawImageAt(-100, -100, handle, 0);
            drawn.push_back(BufferNow());
        }
        return drawn;
    };
    const std::vector<Screen> without = loadBoth();
    for (int delayMs : {0, 1, 2, 4, 8, 16, 32}) {
        SCOPED_TRACE(testing::Message() << "loaded " << delayMs << " ms after the start");
        StartImagePrefetch(MapGamePath("data\\"), {"Big.png", "num.png"});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        EXPECT_TRUE(loadBoth() == without);
        EndImagePrefetch();
    }
}

// A file changed after it was decoded ahead is read as it is now, however
// little of what the system says of it changed: cp -p, rsync -t and tar
// keep a file's size and time.
TEST_F(ImageStore, AFileChangedAfterItWasDecodedAheadIsReadAsItIsNow)
{
    namespace fs = std::filesystem;
    const auto picture = [](std::uint32_t colour) {
        return EncodeArgbPng(2, 2, std::vector<std::uint32_t>(4, colour), false);
    };
    const std::vector<std::uint8_t> before = picture(0xFF111111u);
    const std::vector<std::uint8_t> after = picture(0xFF222222u);
    ASSERT_EQ(before.size(), after.size());
    struct Change {
        const char* what;
        std::function<void()> make;
        std::uint32_t drawn;  // 0: the load fails
    };
    const Change changes[] = {
        {"left alone", [] {}, 0xFF111111u},
        {"rewritten at the same size", [&] { WriteBytes("data/Pic.png", after); }, 0xFF222222u},
        {"rewritten at the same size, its time set back",
         [&] {
             const fs::file_time_type time = fs::last_write_time("data/Pic.png");
             WriteBytes("data/Pic.png", after);
             fs::last_write_time("data/Pic.png", time);
         },
         0xFF222222u},
        {"replaced by another file of the same size and time",
         [&] {
             WriteBytes("data/New.png", after);
             fs::last_write_time("data/New.png", fs::last_write_time("data/Pic.png"));
             fs::rename("data/New.png", "data/Pic.png");
         },
         0xFF222222u},
        {"rewritten at another size", [&] { WriteStrip("data/Pic.png", 3, 2); }, StripPixel(0, 0)},
        {"deleted", [] { fs::remove("data/Pic.png"); }, 0},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ResetImageStore();
        WriteBytes("data/Pic.png", before);
        StartImagePrefetch(MapGamePath("data\\"), {"Pic.png", "Other.png"});
        ASSERT_EQ(WaitForImagePrefetch(), 16u);
        change.make();
        LogOpen("Log.txt", LogMode::Recreate);
        const ImageHandle handle = LoadImageFile("data\\Pic.png");
        LogClose();
        EndImagePrefetch();
        if (change.drawn == 0) {
            EXPECT_EQ(handle, -1);
            EXPECT_EQ(ReadLines("Log.txt"),
                      std::vector<std::string>{"image " + MapGamePath("data\\Pic.png") + ": not loaded (no such file)"});
            continue;
        }
        ASSERT_EQ(handle, 1);
        ClearBackBuffer();
        DrawImageAt(0, 0, handle, 0);
        EXPECT_EQ(At(0, 0), change.drawn);
    }
}

// Pictures the game does not load cost nothing, however many and however
// large: a player's screenshots dropped into the folder, one of them
// sorting before the game's first file. What is decoded ahead is bounded
// by the decoded size its header gives, and a file passed over for it is
// simply decoded when it is loaded.
TEST_F(ImageStore, OnlyTheNamesAskedForAreDecodedAheadAndWithinTheirBound)
{
    const std::vector<std::string> names = {"num.png", "BG.png", "Moon.png", "Dot.png"};
    const auto writeGameFiles = [] {
        WriteStrip("data/num.png", 60, 11);
        WriteBytes("data/BG.png", EncodeArgbPng(4, 3, std::vector<std::uint32_t>(12, 0xFF204060u), false));
        WriteBytes("data/Moon.png", EncodeArgbPng(2, 2, {0x80FFFFFFu, 0, 0xFF000000u, 0x01020304u}, true));
        WriteBytes("data/Dot.png", EncodeArgbPng(1, 1, {0xFFFFFFFFu}, false));
    };
    const std::size_t gameBytes = (60 * 11 + 4 * 3 + 2 * 2 + 1) * 4;
    // A real picture of 8 MB once decoded (within the bound), and 64 MB for
    // each of the rest were they read.
    const auto writeStrays = [] {
        WriteBytes("data/Screenshot.png",
                   EncodeArgbPng(2048, 1024, std::vector<std::uint32_t>(2048 * 1024, 0xFF6080A0u), false));
        for (int i = 2; i <= 40; ++i) {
            WriteBytes("data/Screenshot-" + std::to_string(i) + ".png", PngHeaderOnly(8192, 2048));
        }
    };
    const auto loadAll = [&](const std::vector<std::string>& loaded) {
        ResetImageStore();
        std::vector<Screen> drawn;
        for (const std::string& name : loaded) {
            const ImageHandle handle = LoadImageFile(("data\\" + name).c_str());
            ClearBackBuffer();
            DrawImageAt(0, 0, handle, 0);
            drawn.push_back(BufferNow());
        }
        return drawn;
    };
    struct Folder {
        const char* what;
        std::function<void()> write;
        std::vector<std::string> names;
        std::size_t held;
    };
    // Four of 1000x1000 fill the bound; a fifth does not fit, a 1x1 after it does.
    std::vector<std::string> large;
    for (int i = 0; i < 5; ++i) {
        large.push_back("Large" + std::to_string(i) + ".png");
    }
    large.push_back("Dot.png");
    const Folder folders[] = {
        {"the game's files alone", writeGameFiles, names, gameBytes},
        {"forty strays beside them", [&] { writeGameFiles(); writeStrays(); }, names, gameBytes},
        {"a name too large to decode ahead",
         [&] {
             writeGameFiles();
             WriteBytes("data/BG.png", PngHeaderOnly(8192, 2048));
         },
         names, gameBytes - 4 * 3 * 4},
        {"more than the bound in all",
         [&] {
             writeGameFiles();
             for (int i = 0; i < 5; ++i) {
                 WriteBytes("data/Large" + std::to_string(i) + ".png",
                            EncodeArgbPng(1000, 1000, std::vector<std::uint32_t>(1000 * 1000, 0xFF000000u | std::uint32_t(i)), false));
             }
         },
         large, 4 * 1000 * 1000 * 4 + 4},
    };
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.what);
        std::filesystem::remove_all("data");
        folder.write();
        const std::vector<Screen> without = loadAll(folder.names);
        StartWatchingAllocations();
        StartImagePrefetch(MapGamePath("data\\"), folder.names);
        EXPECT_EQ(WaitForImagePrefetch(), folder.held);
        EXPECT_LT(StopWatchingAllocations(), std::size_t{8} * 1024 * 1024);
        EXPECT_TRUE(loadAll(folder.names) == without);
        EndImagePrefetch();
    }
}

#ifndef _WIN32
// Here file names match exactly, case included (Windows' own do not).
TEST_F(ImageStore, FileNamesMatchWithTheirCase)
{
    WriteBytes("data/BG.png", EncodeArgbPng(4, 3, std::vector<std::uint32_t>(12, 0xFF204060u), false));
    LogOpen("Log.txt", LogMode::Recreate);
    EXPECT_EQ(LoadImageFile("data\\bg.png"), -1);
    EXPECT_EQ(LoadImageFile("data\\BG.png"), 1);
    LogClose();
    const std::vector<std::string> log = ReadLines("Log.txt");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "image data/bg.png: not loaded (no such file)");
}
#endif

TEST_F(ImageStore, InvalidAndReleasedHandlesDrawNothing)
{
    // A one-pixel image too, drawn a faster way, that must forget it as well.
    for (int side : {3, 1}) {
        SCOPED_TRACE(testing::Message() << side << "x" << side);
        ResetImageStore();
        WriteBytes("data/Dot.png", EncodeArgbPng(side, side, std::vector<std::uint32_t>(side * side, 0xFFFFFFFFu), false));
        const ImageHandle dot = LoadImageFile("data\\Dot.png");
        ASSERT_EQ(dot, 1);
        ClearBackBuffer();
        const Screen black = BufferNow();
        for (ImageHandle handle : {-1, 0, 2, 1000, INT_MIN, INT_MAX}) {
            DrawImageAt(5, 5, handle, 0);
            DrawImageAt(5, 5, handle, 1);
        }
        EXPECT_TRUE(BufferNow() == black);
        DrawImageAt(5, 5, dot, 0);
        DrawImageAt(5, 5, 0, 0);
        EXPECT_EQ(At(5, 5), 0xFFFFFFFFu);
        ClearBackBuffer();

        ReleaseImages();
        DrawImageAt(5, 5, dot, 0);
        DrawImageAt(5, 5, dot, 1);
        EXPECT_TRUE(BufferNow() == black);

        // A handle once released is not given out again.
        const ImageHandle again = LoadImageFile("data\\Dot.png");
        EXPECT_EQ(again, 2);
        DrawImageAt(5, 5, dot, 0);
        EXPECT_TRUE(BufferNow() == black);
        DrawImageAt(5, 5, again, 0);
        EXPECT_EQ(At(5, 5), 0xFFFFFFFFu);
    }
}

// The background's draw is left until the buffer is next read, so letting
// go of the images must carry it out first: its pixels are gone after.
TEST_F(ImageStore, AWholeScreenDrawOutlivesItsImage)
{
    WriteStrip("data/BG.png", ScreenWidth, ScreenHeight);
    WriteBytes("data/White.png",
               EncodeArgbPng(ScreenWidth, ScreenHeight,
                             std::vector<std::uint32_t>(ScreenWidth * ScreenHeight, 0xFFFFFFFFu), false));
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "store reset" : "images released");
        ResetImageStore();
        const ImageHandle bg = LoadImageFile("data\\BG.png");
        ASSERT_GT(bg, 0);
        ClearBackBuffer();
        DrawImageAt(0, 0, bg, 0);
        reset ? ResetImageStore() : ReleaseImages();
        // Memory given back is soon taken again.
        ASSERT_GT(LoadImageFile("data\\White.png"), 0);
        EXPECT_EQ(At(0, 0), StripPixel(0, 0));
        EXPECT_EQ(At(639, 479), StripPixel(639, 479));
    }
}

TEST_F(ImageStore, DrawingAndClearingNeverAllocate)
{
    std::vector<std::uint32_t> pixels(50 * 40);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = std::uint32_t(i * 0x01030507u);
    }
    WriteBytes("data/Moon.png", EncodeArgbPng(50, 40, pixels, true));
    WriteBytes("data/BG.png", EncodeArgbPng(50, 40, pixels, false));
    WriteBytes("data/Dot.png", EncodeArgbPng(1, 1, {0x80FFFFFFu}, true));
    const ImageHandle images[] = {LoadImageFile("data\\Moon.png"), LoadImageFile("data\\BG.png"),
                                  LoadImageFile("data\\Dot.png"), -1, 99};
    TargetBackBuffer();
    StartWatchingAllocations();
    for (int frame = 0; frame < 3; ++frame) {
        ClearBackBuffer();
        for (ImageHandle image : images) {
            for (int transparent = 0; transparent <= 1; ++transparent) {
                DrawImageAt(-20, 470, image, transparent);
                DrawImageAt(300, 200, image, transparent);
            }
        }
        (void)BackBufferPixels();
    }
    EXPECT_EQ(StopWatchingAllocations(), 0u);
}

// Draws tile `handle` at (0, 0) on black and checks that it shows the
// width x height cell of the strip at (left, top).
void ExpectTile(ImageHandle handle, int left, int top, int width, int height, int cellWidth,
                int cellHeight)
{
    ClearBackBuffer();
    DrawImageAt(0, 0, handle, 0);
    for (int y = 0; y <= cellHeight; ++y) {
        for (int x = 0; x <= cellWidth; ++x) {
            const std::uint32_t expected =
                x < width && y < height ? StripPixel(left + x, top + y) : 0xFF000000u;
            ASSERT_EQ(At(x, y), expected) << "tile " << handle << " pixel " << x << "," << y;
        }
    }
}

TEST_F(ImageStore, DigitStripCutsIntoTenTilesOrFailsWhole)
{
    const struct {
        int width;
        int height;
        bool loads;
        int lastWidth;  // of tile 9, when it loads
    } cases[] = {
        {60, 11, true, 6},
        {58, 11, true, 4},   // the last tile is cut short
        {55, 11, true, 1},
        {70, 14, true, 6},   // cells taken from the top left, the rest unused
        {60, 8, true, 6},    // every tile cut short at the bottom
        {54, 11, false, 0},  // tile 9 would start just past the right edge
        {40, 11, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "strip " << c.width << "x" << c.height);
        ResetImageStore();
        WriteStrip("data/num.png", c.width, c.height);
        ImageHandle handles[11];
        std::fill(std::begin(handles), std::end(handles), 99);
        const int result = LoadImageTiles("data\\num.png", 10, 10, 1, 6, 11, handles);
        EXPECT_EQ(handles[10], 99);
        if (!c.loads) {
            EXPECT_EQ(result, -1);
            for (int i = 0; i < 10; ++i) {
                EXPECT_EQ(handles[i], -1);
            }
            // No tile of the failed call is left to draw.
            ClearBackBuffer();
            const Screen black = BufferNow();
            for (ImageHandle h = 1; h <= 11; ++h) {
                DrawImageAt(0, 0, h, 0);
            }
            EXPECT_TRUE(BufferNow() == black);
            continue;
        }
        ASSERT_EQ(result, 0);
        const int height = std::min(11, c.height);
        for (int i = 0; i < 10; ++i) {
            EXPECT_GT(handles[i], 0);
            ExpectTile(handles[i], 6 * i, 0, i == 9 ? c.lastWidth : 6, height, 6, 11);
        }
    }
}

TEST_F(ImageStore, TilesRunAcrossThenDown)
{
    WriteStrip("data/grid.png", 5, 7);
    ImageHandle handles[5];
    ASSERT_EQ(LoadImageTiles("data\\grid.png", 5, 2, 3, 3, 3, handles), 0);
    // Tile i at column i mod 2, row i div 2; the right column and the
    // bottom row are cut short.
    ExpectTile(handles[0], 0, 0, 3, 3, 3, 3);
    ExpectTile(handles[1], 3, 0, 2, 3, 3, 3);
    ExpectTile(handles[2], 0, 3, 3, 3, 3, 3);
    ExpectTile(handles[3], 3, 3, 2, 3, 3, 3);
    ExpectTile(handles[4], 0, 6, 3, 1, 3, 3);
}

TEST_F(ImageStore, TilesWithNonsensicalArgumentsFail)
{
    WriteStrip("data/num.png", 60, 11);
    WriteStrip("data/tall.png", 60, 22);
    const struct {
        const char* what;
        const char* path;
        int count;
        int across;
        int down;
        int width;
        int height;
    } cases[] = {
        {"no tiles", "data\\num.png", 0, 10, 1, 6, 11},
        {"negative count", "data\\num.png", -3, 10, 1, 6, 11},
        // Tile 10 would start inside this image, at (0, 11), but there is no
        // second row of cells.
        {"more tiles than cells", "data\\tall.png", 11, 10, 1, 6, 11},
        {"nothing across", "data\\num.png", 10, 0, 1, 6, 11},
        {"nothing down", "data\\num.png", 10, 10, 0, 6, 11},
        {"negative across and down", "data\\num.png", 10, -10, -1, 6, 11},
        {"zero width", "data\\num.png", 10, 10, 1, 0, 11},
        {"negative height", "data\\num.png", 10, 10, 1, 6, -11},
        {"huge cells", "data\\num.png", 10, 10, 1, INT_MAX, INT_MAX},
        {"missing file", "data\\nums.png", 10, 10, 1, 6, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageHandle handles[16];
        std::fill(std::begin(handles), std::end(handles), 99);
        EXPECT_EQ(LoadImageTiles(c.path, c.count, c.across, c.down, c.width, c.height, handles), -1);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(handles[i], i < c.count ? -1 : 99) << i;
        }
    }
    EXPECT_EQ(LoadImageTiles("data\\num.png", 10, 10, 1, 6, 11, nullptr), -1);
    // Nothing was made, so the first good load still gets handle 1.
    EXPECT_EQ(LoadImageFile("data\\num.png"), 1);
}

}  // namespace
