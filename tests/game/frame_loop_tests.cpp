// Start-up, the frame loop's order and pacing, and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "asset_list.h"
#include "game_test_support.h"

namespace {

std::vector<Op> OpsOf(const std::vector<Call>& calls)
{
    std::vector<Op> ops;
    for (const Call& c : calls) {
        ops.push_back(c.op);
    }
    return ops;
}

// The clock readings at which each frame's wait ended (its last ClockMs).
std::vector<int> WaitEnds(const Recording& rec)
{
    std::vector<int> ends;
    for (const auto& frame : rec.frames) {
        int last = 0;
        for (const Call& c : frame) {
            if (c.op == Op::ClockMs) {
                last = c.result;
            }
        }
        ends.push_back(last);
    }
    return ends;
}

int CountOps(const std::vector<Call>& calls, Op op)
{
    int n = 0;
    for (const Call& c : calls) {
        n += c.op == op ? 1 : 0;
    }
    return n;
}

int StartupClock(const Recording& rec)
{
    for (const Call& c : rec.calls) {
        if (c.op == Op::ClockMs) {
            return c.result;
        }
    }
    return 0;
}

// The files of the build's asset list as the game names them.
std::vector<std::string> ListedAssetPaths()
{
    std::vector<std::string> paths;
    for (const std::string& file : ListedAssetFiles(MOONLINE_ASSET_LIST)) {
        paths.push_back("data\\" + file);
    }
    return paths;
}

}  // namespace

// The build makes and installs the files of its asset list; the game names
// its own paths. Both must be the same ten files, in the game's order.
TEST(StartUp, ReadsExactlyTheFilesTheBuildMakes)
{
    Script script = GameScript(2, [](int) { return 0u; });
    Recording rec;
    RunGame(script, rec);
    std::vector<std::string> read;
    for (const Call& c : rec.calls) {
        if (c.op == Op::LoadImageTiles) {
            read.push_back(c.path.substr(0, c.path.rfind(',')));  // the tile height rides on the path
        } else if (c.op == Op::LoadImageFile || c.op == Op::PlayMusicLooped) {
            read.push_back(c.path);
        }
    }
    const std::vector<std::string> listed = ListedAssetPaths();
    ASSERT_FALSE(listed.empty()) << "cannot read " << MOONLINE_ASSET_LIST;
    EXPECT_EQ(read, listed);
    // The images told ahead, before the platform starts, are the ones read.
    std::vector<std::string> images(read.begin(), read.end() - 1);  // the tune is no image
    EXPECT_EQ(rec.expectedImages, images);
}

namespace {

// A call as the order checks read it: the operation and what it was given.
std::string Describe(const Call& c)
{
    std::string text = OpName(c.op);
    if (c.op == Op::UseWindowedMode) {
        text += " " + std::to_string(c.a);
    } else if (c.op == Op::LoadImageFile) {
        text += " " + c.path;
    } else if (c.op == Op::LoadImageTiles) {
        text += " " + c.path + " " + std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c) +
                " " + std::to_string(c.d);
    }
    return text;
}

}  // namespace

TEST(StartUp, LoadsEverythingInOrderThenRunsFramesAndShutsDown)
{
    Script script;
    script.framesBeforeClose = 2;
    Recording rec;
    EXPECT_EQ(RunGame(script, rec), 0);

    // Start-up, up to the first frame: the window mode before the platform
    // starts, the images once it has, the back buffer as the target, and the
    // clock read for the first frame's slot. (The tile height rides on the
    // tiles' path.)
    std::vector<std::string> startUp;
    for (const Call& c : rec.calls) {
        if (c.op == Op::PumpMessages) {
            break;
        }
        startUp.push_back(Describe(c));
    }
    EXPECT_EQ(startUp, (std::vector<std::string>{
                           "UseWindowedMode 1", "ExpectImageFiles", "StartPlatform", "LoadImageTiles data\\num.png,11 10 10 1 6",
                           "LoadImageFile data\\BG.png", "LoadImageFile data\\Moon.png",
                           "LoadImageFile data\\Dot.png", "LoadImageFile data\\HP.png",
                           "LoadImageFile data\\Score.png", "LoadImageFile data\\Gameover.png",
                           "LoadImageFile data\\Title.png", "LoadImageFile data\\Item.png", "TargetBackBuffer",
                           "ClockMs"}));

    // Each frame: messages pumped and the screen cleared before anything
    // else; the five keys read once each, in the game's order, before the
    // first thing is drawn; the wait after the last drawing, and the frame
    // shown last of all.
    ASSERT_EQ(rec.frames.size(), 2u);
    for (const std::vector<Call>& frame : rec.frames) {
        const std::vector<Op> ops = OpsOf(frame);
        ASSERT_GE(ops.size(), 3u);
        EXPECT_EQ(ops[0], Op::PumpMessages);
        EXPECT_EQ(ops[1], Op::ClearBackBuffer);
        EXPECT_EQ(ops.back(), Op::PresentFrame);
        EXPECT_EQ(CountOps(frame, Op::ClearBackBuffer), 1);
        EXPECT_EQ(CountOps(frame, Op::PresentFrame), 1);
        std::vector<int> keyCodes;
        std::size_t lastKey = 0, firstDraw = ops.size(), lastDraw = 0, lastClock = 0;
        for (std::size_t i = 0; i < ops.size(); ++i) {
            if (ops[i] == Op::KeyHeld) {
                keyCodes.push_back(frame[i].a);
                lastKey = i;
            } else if (ops[i] == Op::DrawImageAt) {
                firstDraw = std::min(firstDraw, i);
                lastDraw = i;
            } else if (ops[i] == Op::ClockMs) {
                lastClock = i;
            }
        }
        EXPECT_EQ(keyCodes, (std::vector<int>{200, 205, 208, 203, 28}));
        EXPECT_LT(lastKey, firstDraw);
        EXPECT_LT(lastDraw, lastClock) << "the frame waits once it is drawn";
    }

    // Closed: the images, the tune and the platform let go, in that order,
    // and nothing after.
    const std::vector<Op> ops = OpsOf(rec.calls);
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(std::vector<Op>(ops.end() - 4, ops.end()),
              (std::vector<Op>{Op::PumpMessages, Op::ReleaseImages, Op::HaltMusic, Op::EndPlatform}));
    EXPECT_EQ(rec.calls[ops.size() - 4].result, -1);
}

TEST(StartUp, FailedStartReturnsMinusOneAndCallsNothingMore)
{
    Script script;
    script.startResult = -1;
    script.framesBeforeClose = 5;
    Recording rec;
    EXPECT_EQ(RunGame(script, rec), -1);
    EXPECT_EQ(OpsOf(rec.calls), (std::vector<Op>{Op::UseWindowedMode, Op::ExpectImageFiles, Op::StartPlatform}));
}

TEST(StartUp, OnlyExactlyMinusOneIsAFailedStart)
{
    Script script;
    script.startResult = -2;
    Recording rec;
    EXPECT_EQ(RunGame(script, rec), 0);
    EXPECT_EQ(rec.calls.back().op, Op::EndPlatform);
}

TEST(StartUp, WindowClosedBeforeTheFirstFrameGoesStraightToShutdown)
{
    Script script;
    script.framesBeforeClose = 0;
    Recording rec;
    EXPECT_EQ(RunGame(script, rec), 0);
    const std::vector<Op> ops = OpsOf(rec.calls);
    const std::vector<Op> tail(ops.end() - 4, ops.end());
    EXPECT_EQ(tail, (std::vector<Op>{Op::PumpMessages, Op::ReleaseImages, Op::HaltMusic,
                                     Op::EndPlatform}));
    EXPECT_TRUE(rec.frames.empty());
    for (Op op : ops) {
        EXPECT_NE(op, Op::ClearBackBuffer);
    }
}

struct PacingCase {
    const char* name;
    uint32_t clockStart;
};

class Pacing : public ::testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, ShortFramesGetSlotsOf17And16And17Milliseconds)
{
    Script script;
    script.framesBeforeClose = 9;
    script.clockStart = GetParam().clockStart;
    Recording rec;
    RunGame(script, rec);
    const std::vector<int> ends = WaitEnds(rec);
    std::vector<int> slots;
    int previous = StartupClock(rec);
    for (int end : ends) {
        slots.push_back(static_cast<int>(static_cast<uint32_t>(end) - static_cast<uint32_t>(previous)));
        previous = end;
    }
    EXPECT_EQ(slots, (std::vector<int>{17, 16, 17, 17, 16, 17, 17, 16, 17}));
}

INSTANTIATE_TEST_SUITE_P(
    Clock, Pacing,
    ::testing::Values(PacingCase{"FromAnOrdinaryReading", 5000},
                      PacingCase{"AcrossTheSignedWrap", static_cast<uint32_t>(INT_MAX) - 20},
                      PacingCase{"AcrossTheUnsignedWrap", UINT32_MAX - 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pacing, AFrameThatRunsOverItsSlotDoesNotWait)
{
    Script script;
    script.framesBeforeClose = 3;
    script.workMs = [](int frame) { return frame == 1 ? 40 : 0; };
    Recording rec;
    RunGame(script, rec);
    const std::vector<int> ends = WaitEnds(rec);
    const int clockReads = CountOps(rec.frames[1], Op::ClockMs);
    EXPECT_EQ(clockReads, 1);          // read once, and no wait
    EXPECT_EQ(ends[1] - ends[0], 41);  // 40 ms of work plus the read
    EXPECT_EQ(ends[2] - ends[1], 17);  // the next slot counts from there
}

// However long the hold, up to the clock's whole range: the elapsed time is
// the wrapped difference of two readings, an unsigned number.
TEST(Pacing, AWindowHeldInactiveLetsTheNextFrameRunAtOnce)
{
    const uint32_t holds[] = {5000, (1u << 31) - 1000, 1u << 31, (1u << 31) + 1000, UINT32_MAX - 100};
    for (uint32_t hold : holds) {
        SCOPED_TRACE("held " + std::to_string(hold) + " ms");
        Script script;
        script.framesBeforeClose = 4;
        script.pumpMs = [hold](int frame) { return frame == 2 ? hold : 0u; };
        Recording rec;
        EXPECT_EQ(RunGame(script, rec), 0);
        if (rec.frames.size() != 4u) {
            continue;  // the run has already failed
        }
        EXPECT_EQ(CountOps(rec.frames[2], Op::ClockMs), 1);  // read once, and no wait
        const std::vector<int> ends = WaitEnds(rec);
        EXPECT_EQ(ends[3] - ends[2], 17);  // the next slot is an ordinary one
    }
}

TEST(MissingImages, TheGameStillRunsItsScreensAndDrawsOnlyNothing)
{
    Script script = GameScript(5, [](int) { return unsigned{KUp}; });
    script.missingImages = {"data\\num.png",  "data\\BG.png",       "data\\Moon.png",
                            "data\\Dot.png",  "data\\HP.png",       "data\\Score.png",
                            "data\\Gameover.png", "data\\Title.png", "data\\Item.png"};
    Recording rec;
    EXPECT_EQ(RunGame(script, rec), 0);
    for (const auto& frame : rec.frames) {
        for (const Call& c : frame) {
            if (c.op == Op::DrawImageAt) {
                EXPECT_EQ(c.c, -1);
            }
        }
    }
    // Return started a game, Up ended it at once, and the music followed.
    EXPECT_EQ(CurrentGameState().screen, GameOver);
    EXPECT_EQ(CountOps(rec.calls, Op::PlayMusicLooped), 1);
    EXPECT_EQ(CountOps(rec.calls, Op::HaltMusic), 2);  // the game's end, and shutdown
}

// --low-latency moves each frame's wait before its keys are read; for the
// same keys the frames, what is drawn in each, and the pace are the same,
// through a game, its end and back to the title. Once a frame's keys are
// read it waits no more: it is shown as soon as it is drawn.
TEST(LowLatency, TheSameKeysGiveTheSameFramesAtTheSamePace)
{
    // A game steered round and round, into its own trail and so over, and
    // Return back to the title and into a second game.
    const auto keys = [](int frame) {
        if (frame == 0 || frame == 300 || frame == 301) {
            return unsigned{KReturn};
        }
        const unsigned turns[] = {KRight, KUp, KLeft, KDown};
        return turns[(frame / (7 + frame % 5)) % 4];
    };
    Recording plain;
    Recording low;
    Script script = GameScript(400, keys);
    script.workMs = [](int frame) { return frame % 7 == 0 ? 3 : 0; };
    RunGame(script, plain);
    const GameState plainEnd = CurrentGameState();
    script.lowLatency = true;
    RunGame(script, low);
    ASSERT_EQ(plain.frames.size(), 400u);
    ASSERT_EQ(low.frames.size(), plain.frames.size());
    EXPECT_EQ(CurrentGameState().score, plainEnd.score);
    EXPECT_EQ(CurrentGameState().screen, plainEnd.screen);
    EXPECT_GT(plainEnd.score, 0);

    const std::vector<int> plainEnds = WaitEnds(plain);
    const std::vector<int> lowEnds = WaitEnds(low);
    for (std::size_t f = 0; f < plain.frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(DrawsOf(low, low.frames[f]), DrawsOf(plain, plain.frames[f]));
        EXPECT_EQ(CountOps(low.frames[f], Op::PlayMusicLooped), CountOps(plain.frames[f], Op::PlayMusicLooped));
        EXPECT_EQ(CountOps(low.frames[f], Op::HaltMusic), CountOps(plain.frames[f], Op::HaltMusic));
        EXPECT_EQ(lowEnds[f], plainEnds[f]);
        const std::vector<Op> ops = OpsOf(low.frames[f]);
        const auto firstKey = std::find(ops.begin(), ops.end(), Op::KeyHeld);
        EXPECT_EQ(std::find(firstKey, ops.end(), Op::ClockMs), ops.end()) << "the clock read after the keys";
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.back(), Op::PresentFrame);
    }
}
