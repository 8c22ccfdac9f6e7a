/*
 * Checks how the command line becomes display options, where the frame lands in a window, which
 * scale a dpi gives and how the usage and help texts are laid out. The two option tests share one
 * route: a row's arguments go through ReadArgs, which calls ReadDisplayOptions and hands back its
 * answer, the options and the reason for a refusal. The other tests call the functions directly,
 * and no state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display_options.h"

namespace {

struct Read {
    bool ok = false;
    DisplayOptions options;
    std::string why;
};

Read ReadArgs(std::vector<const char*> args)
{
    // The program's name takes the place of argv[0]. The list is this function's own copy and has
    // no null pointer after its last argument, as main's argv has, so the reader must go by the
    // count: behind a lone --scale there is nothing to read.
    args.insert(args.begin(), "moonline");
    Read read;
    // No row expects 99. Rows without --scale want 0, so a reader that left the scale as it found
    // it would fail there.
    read.options.scale = 99;
    read.ok = ReadDisplayOptions(static_cast<int>(args.size()), args.data(), &read.options, &read.why);
    return read;
}

TEST(ReadDisplayOptions, TakesAWholeScaleOrFullScreenAndNothingByDefault)
{
    struct Case {
        std::vector<const char*> args;
        int scale;
        bool fullscreen;
        // The frame's wait before its keys: the order the game takes.
        bool lowLatency = true;
    };
    // 064 is read as decimal: octal would give 52. 64 is also the largest scale taken, as the next
    // test refuses 65. Of two --scale options the last counts. A row without a fourth value
    // expects lowLatency to be true, so --low-latency alone gives the same options as no argument.
    const Case cases[] = {
        {{}, 0, false},
        {{"--scale", "2"}, 2, false},
        {{"--scale=3"}, 3, false},
        {{"--scale", "1"}, 1, false},
        {{"--scale", "064"}, 64, false},
        {{"--scale", "2", "--scale", "4"}, 4, false},
        {{"--fullscreen"}, 0, true},
        {{"--low-latency"}, 0, false, true},
        {{"--scale", "2", "--low-latency"}, 2, false, true},
        {{"--low-latency", "--fullscreen"}, 0, true, true},
        {{"--wait-after-drawing"}, 0, false, false},
        {{"--fullscreen", "--wait-after-drawing"}, 0, true, false},
    };
    for (const Case& c : cases) {
        const Read read = ReadArgs(c.args);
        // A refused read has no options worth comparing, so it ends the test here and shows the
        // reason.
        ASSERT_TRUE(read.ok) << read.why;
        EXPECT_EQ(read.options.scale, c.scale) << (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(read.options.fullscreen, c.fullscreen);
        EXPECT_EQ(read.options.lowLatency, c.lowLatency);
    }
}

TEST(ReadDisplayOptions, RefusesWhatIsNotAWholeScaleOrAKnownOption)
{
    struct Case {
        std::vector<const char*> args;
        const char* why;
    };
    // Each text is a part the message must contain. An empty value is quoted as '', whether it
    // follows a space or an equals sign, while a missing one has its own message. 99999999999 is
    // too big for a 32-bit int and must be quoted whole, not wrapped round to some smaller number.
    const Case cases[] = {
        {{"--scale", "0"}, "not '0'"},
        {{"--scale", "-1"}, "not '-1'"},
        {{"--scale", "abc"}, "not 'abc'"},
        {{"--scale", "2.5"}, "not '2.5'"},
        {{"--scale", "+2"}, "not '+2'"},
        {{"--scale", ""}, "not ''"},
        {{"--scale="}, "not ''"},
        {{"--scale", "65"}, "not '65'"},
        {{"--scale", "99999999999"}, "not '99999999999'"},
        {{"--scale"}, "needs a whole number"},
        {{"--scale", "2", "--fullscreen"}, "do not go together"},
        {{"--low-latency", "--wait-after-drawing"}, "--low-latency and --wait-after-drawing do not go together"},
        {{"--window"}, "unknown option: --window"},
        {{"-s", "2"}, "unknown option: -s"},
        {{"2"}, "unknown option: 2"},
        {{"--help"}, "unknown option: --help"},
    };
    for (const Case& c : cases) {
        const Read read = ReadArgs(c.args);
        EXPECT_FALSE(read.ok) << c.why;
        EXPECT_NE(read.why.find(c.why), std::string::npos) << read.why;
    }
}

TEST(PlaceFrame, CentresTheFrameAtTheLargestWholeScaleThatFits)
{
    struct Case {
        int width, height;
        int x, y, scale;
    };
    // The tighter side sets the scale: 1920x1080 holds three frames across but two down, so the
    // scale is 2, with (1920 - 1280) / 2 = 320 at the left and (1080 - 960) / 2 = 60 above. An odd
    // remainder rounds down: 1279 leaves 639, so x is 319. A side smaller than the frame gets 0,
    // not a negative place.
    const Case cases[] = {
        {640, 480, 0, 0, 1},
        {1280, 960, 0, 0, 2},
        {1920, 1440, 0, 0, 3},
        {1024, 768, 192, 144, 1},
        {1920, 1080, 320, 60, 2},
        {3840, 2160, 640, 120, 4},
        {1279, 960, 319, 240, 1},
        // Smaller than the frame, one way or both: its top-left part shows.
        {600, 400, 0, 0, 1},
        {1000, 470, 180, 0, 1},
        {630, 700, 0, 110, 1},
    };
    for (const Case& c : cases) {
        const FramePlace place = PlaceFrame(c.width, c.height);
        EXPECT_EQ(place.scale, c.scale) << c.width << "x" << c.height;
        EXPECT_EQ(place.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(place.y, c.y) << c.width << "x" << c.height;
        EXPECT_EQ(place.width, 640 * c.scale);
        EXPECT_EQ(place.height, 480 * c.scale);
    }
    // Here 0 says that not even one frame fits. PlaceFrame still uses scale 1 for such a window,
    // as its last three rows show.
    EXPECT_EQ(LargestScaleWithin(639, 480), 0);
}

TEST(ScaleForDpi, IsTheNearestWholeScaleAtLeastOne)
{
    struct Case {
        float dpi;
        int scale;
    };
    // A scale step is 96 dpi and a half goes up: 144 / 96 = 1.5 gives 2, while 120 / 96 = 1.25
    // gives 1. Zero and negative dpi give 1 as well.
    const Case cases[] = {{96, 1}, {120, 1}, {144, 2}, {168, 2}, {192, 2}, {288, 3}, {48, 1}, {0, 1}, {-5, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleForDpi(c.dpi), c.scale) << c.dpi;
    }
}

}  // namespace

// The usage and --help lay the options out as one table: every line fits an
// 80-column terminal, each option starts its own row, and a description too
// long for one line goes on under its column, never under the options.
TEST(DisplayUsage, ListsEachOptionInATableThatFitsTheTerminal)
{
    for (const std::string& text : {std::string(DisplayUsage()), std::string(DisplayHelp())}) {
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        // Where the descriptions start; 0 until the first option row has set it.
        std::size_t column = 0;
        std::size_t at = 0;
        std::vector<std::string> options;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            EXPECT_LE(line.size(), 78U) << line;
            if (line.rfind("  --", 0) == 0) {
                // Two spaces in a row end the option and its value, so a single space, as in
                // "--scale N", does not. The first character after that gap is the description's
                // column.
                const std::size_t does = line.find_first_not_of(' ', line.find("  ", 2));
                EXPECT_TRUE(column == 0 || does == column) << line;
                column = does;
                options.push_back(line.substr(2, line.find(' ', 2) - 2));
            } else if (column != 0 && !line.empty()) {
                // Once the table has begun, a line that is neither blank nor an option row must
                // start at the description's column. Text before the first option may start
                // anywhere.
                EXPECT_EQ(line.find_first_not_of(' '), column) << line;
            }
        }
        for (const char* option : {"--scale", "--fullscreen", "--help", "--version"}) {
            EXPECT_NE(std::find(options.begin(), options.end(), option), options.end()) << option << "\n" << text;
        }
    }
    // Searching backwards from position 0 can match at the very start alone, so this asks for the
    // usage text's first line.
    EXPECT_EQ(std::string(DisplayUsage()).rfind("Usage: moonline [--scale N | --fullscreen] [--wait-after-drawing]\n", 0), 0U);
}
