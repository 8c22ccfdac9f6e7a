// The screens: what starts and ends a game, the Return latch, each screen's
// layers, and the tune.
#include <gtest/gtest.h>

#include "game_test_support.h"

namespace {

// The screen shown after each frame, read between frames.
std::vector<int> ScreensAfterEachFrame(Script script)
{
    // Screens gets one entry per frame: onFrame runs at the start of the following PumpMessages
    // call, when the frame's work is done, and the last frame is handed over by the call that
    // closes the run. The script is taken by value, so the settings replaced here leave the
    // caller's copy alone.
    std::vector<int> screens;
    script.keepCalls = false;
    script.onFrame = [&screens](int, const std::vector<Call>&) {
        screens.push_back(CurrentGameState().screen);
    };
    Recording rec;
    RunGame(script, rec);
    return screens;
}

// One frame runs for each entry, so the frame index stays inside the list. The lambda keeps its
// own copy of the keys because the script outlives this parameter.
Script KeysByFrame(std::vector<unsigned> keys)
{
    Script script;
    script.framesBeforeClose = static_cast<int>(keys.size());
    script.keys = [keys](int frame) { return keys[static_cast<size_t>(frame)]; };
    return script;
}

constexpr unsigned R = KReturn;
constexpr unsigned U = KUp;
constexpr unsigned RU = KReturn | KUp;

// Reduces draws to the order of their layers. Every digit tile becomes "digits", so the result
// does not depend on the numbers shown: Score, digit0, digit0, HP, digit1 gives Score, digits, HP,
// digits.
std::vector<std::string> ImagesOf(const std::vector<Draw>& draws)
{
    std::vector<std::string> names;
    for (const Draw& d : draws) {
        const std::string name = d.image.rfind("digit", 0) == 0 ? "digits" : d.image;
        // Only neighbours merge, so an image drawn again after another one is listed again. The
        // score's and the HP's digits stay separate entries this way.
        if (names.empty() || names.back() != name) {
            names.push_back(name);  // runs of one image count once
        }
    }
    return names;
}

}  // namespace

// Entry i of screens is the screen after the frame that had entry i of keys, so both lists must
// have the same length.
struct TransitionCase {
    const char* name;
    std::vector<unsigned> keys;
    std::vector<int> screens;
};

class ScreenTransitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(ScreenTransitions, FollowReturnAndTheGamesEnd)
{
    EXPECT_EQ(ScreensAfterEachFrame(KeysByFrame(GetParam().keys)), GetParam().screens);
}

// Up held in the first play frame ends a game in that frame.
INSTANTIATE_TEST_SUITE_P(
    Latch, ScreenTransitions,
    ::testing::Values(
        TransitionCase{"NoReturnStaysOnTitle", {0, 0, 0}, {Title, Title, Title}},
        TransitionCase{"ReturnHeldAtStartStartsAGameInTheFirstFrame", {R, 0}, {Play, Play}},
        TransitionCase{"ReturnIsNotReadDuringPlay", {R, R, R}, {Play, Play, Play}},
        TransitionCase{"ReturnLeavesGameOverAndTheTitleWaitsForARelease",
                       {R, U, 0, R, R, R, 0, R},
                       {Play, GameOver, GameOver, Title, Title, Title, Title, Play}},
        TransitionCase{"ReturnHeldAsTheGameEndsShowsGameOverForOneFrame",
                       {R, RU, R, R, 0, R},
                       {Play, GameOver, Title, Title, Title, Play}}),
    [](const auto& info) { return std::string(info.param.name); });

// Frame 1 only starts the game and is not checked. Frame 2 ends the game but is still drawn as
// play, so it has the item; in frame 3 the game-over picture takes the item's place as the last
// layer.
TEST(ScreenLayers, EachScreenDrawsItsLayersInOrder)
{
    // Title, the game's one play frame (Up: off the top), one game-over frame.
    Script script = KeysByFrame({0, R, U, 0});
    Recording rec;
    RunGame(script, rec);
    const std::vector<std::string> common = {"data\\BG.png", "data\\Moon.png", "data\\Score.png",
                                             "digits"};
    // Works on a copy, so common stays the same for each of the three expectations.
    auto with = [&common](std::vector<std::string> own) {
        std::vector<std::string> all = common;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    EXPECT_EQ(ImagesOf(DrawsOf(rec, rec.frames[0])), with({"data\\Title.png"}));
    EXPECT_EQ(ImagesOf(DrawsOf(rec, rec.frames[2])),
              with({"data\\Dot.png", "data\\HP.png", "digits", "data\\Item.png"}));
    EXPECT_EQ(ImagesOf(DrawsOf(rec, rec.frames[3])),
              with({"data\\Dot.png", "data\\HP.png", "digits", "data\\Gameover.png"}));

    // The first three draws can be checked by index because they come before the digits. The
    // screen's own picture is taken with back(), which holds however many digit tiles were drawn.
    // Only the background is expected with the transparent flag at 0.
    const std::vector<Draw> title = DrawsOf(rec, rec.frames[0]);
    EXPECT_EQ(title[0], (Draw{"data\\BG.png", 0, 0, 0}));
    EXPECT_EQ(title[1], (Draw{"data\\Moon.png", 100, 0, 1}));
    EXPECT_EQ(title[2], (Draw{"data\\Score.png", 5, 5, 1}));
    EXPECT_EQ(title.back(), (Draw{"data\\Title.png", 0, 0, 1}));
    const std::vector<Draw> over = DrawsOf(rec, rec.frames[3]);
    EXPECT_EQ(over.back(), (Draw{"data\\Gameover.png", 0, 0, 1}));
}

TEST(ScreenLayers, AScreenValueOfNoScreenDrawsOnlyTheCommonLayers)
{
    Script script;
    script.framesBeforeClose = 2;
    script.onFrame = [](int frame, const std::vector<Call>&) {
        if (frame == 0) {
            // Set after frame 0 has finished and before frame 1 begins, so frame 1 is the one that
            // runs with the unknown value.
            CurrentGameState().screen = 7;
        }
    };
    Recording rec;
    RunGame(script, rec);
    EXPECT_EQ(ImagesOf(DrawsOf(rec, rec.frames[1])),
              (std::vector<std::string>{"data\\BG.png", "data\\Moon.png", "data\\Score.png",
                                        "digits"}));
}

// Frame 2's Return leaves the game-over screen, and frame 3 releases the key so that the Return in
// frame 4 counts. The games therefore run in frames 0 to 1 and 4 to 5, which gives the four
// entries expected.
TEST(Tune, StartsWithEachGameAndStopsWhenItEnds)
{
    // Two games, each ended by Up in its first play frame.
    Script script = KeysByFrame({R, U, R, 0, R, U, 0});
    Recording rec;
    RunGame(script, rec);
    std::vector<std::pair<int, std::string>> music;  // (frame, what)
    // The index is the frame number, since keepCalls is on by default and each finished frame adds
    // one list.
    for (size_t f = 0; f < rec.frames.size(); ++f) {
        for (const Call& c : rec.frames[f]) {
            if (c.op == Op::PlayMusicLooped) {
                music.emplace_back(static_cast<int>(f), c.path);
            } else if (c.op == Op::HaltMusic) {
                music.emplace_back(static_cast<int>(f), "halt");
            }
        }
    }
    using M = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(music, (M{{0, "data\\kusomusic.mid"}, {1, "halt"}, {4, "data\\kusomusic.mid"},
                        {5, "halt"}}));
}

// Drives one frame directly, without RunGame, so no script is set and Record drops the calls it is
// given. The fields start with values a new game would not give them, which shows both what is
// reset and what is left alone.
TEST(NewGame, ResetsTheLineScoreAndItemButNotTheTrailOrItsRecordedCount)
{
    GameState& s = CurrentGameState();
    s.screen = Title;
    // With the latch clear, the held Return starts the game in this single frame.
    s.returnLatch = false;
    s.score = 4321;
    s.trailX[5] = 77;
    s.gameOverTrailCount = 1234;
    s.itemLeg = 3;
    const KeySnapshot enter{false, false, false, false, true};
    const ImageSet images{};
    RunScreenFrame(s, images, enter);
    // All nine values are compared as one list, so a failure prints them together.
    EXPECT_EQ((std::vector<int>{s.screen, s.headX, s.headY, s.hp, s.score, s.direction, s.itemX,
                                s.itemY, s.itemLeg}),
              (std::vector<int>{Play, 220, 0, 10000, 0, Down, 0, 330, 0}));
    EXPECT_EQ(s.trailX[5], 77);
    EXPECT_EQ(s.gameOverTrailCount, 1234);
}
