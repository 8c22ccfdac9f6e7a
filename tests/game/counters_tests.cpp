// The score and HP counters as a player reads them.
#include <gtest/gtest.h>

#include "game_test_support.h"

TEST(Counters, ScoreAndHpThroughAGameAndBackToTheTitle)
{
    // Frame 0 starts a game; frames 1 and 2 step; Up ends it in frame 3;
    // Return in frame 5 leads to the title; frame 7 starts the next game.
    const std::vector<unsigned> keys = {KReturn, 0, 0, KUp, 0, KReturn, 0, KReturn, 0};
    Script script;
    script.framesBeforeClose = static_cast<int>(keys.size());
    script.keys = [keys](int f) { return keys[static_cast<size_t>(f)]; };
    Recording rec;
    RunGame(script, rec);
    auto frame = [&rec](int f) { return DrawsOf(rec, rec.frames[static_cast<size_t>(f)]); };

    EXPECT_EQ(ScoreShown(frame(0)), "00000");
    EXPECT_EQ(ScoreShown(frame(1)), "00000");  // drawn before this frame's step
    EXPECT_EQ(HpShown(frame(1)), "9999");      // drawn after it
    EXPECT_EQ(ScoreShown(frame(2)), "00001");
    EXPECT_EQ(HpShown(frame(2)), "9998");
    EXPECT_EQ(HpShown(frame(3)), "0000");  // the fatal step
    EXPECT_EQ(ScoreShown(frame(4)), "00003");
    EXPECT_EQ(HpShown(frame(4)), "0000");  // game over
    EXPECT_EQ(ScoreShown(frame(6)), "00003");  // the title keeps the last score
    EXPECT_EQ(HpShown(frame(6)), "????");      // and shows no HP
    EXPECT_EQ(ScoreShown(frame(7)), "00003");  // the frame that starts a game
    EXPECT_EQ(ScoreShown(frame(8)), "00000");
}

TEST(Counters, DigitsStandSevenPixelsApartWithLeadingZeros)
{
    Script script;
    script.framesBeforeClose = 2;
    script.onFrame = [](int frame, const std::vector<Call>&) {
        if (frame == 0) {
            CurrentGameState().score = 1234;
        }
    };
    Recording rec;
    RunGame(script, rec);
    std::vector<Draw> digits;
    for (const Draw& d : DrawsOf(rec, rec.frames[1])) {
        if (d.image.rfind("digit", 0) == 0) {
            digits.push_back(d);
        }
    }
    EXPECT_EQ(digits, (std::vector<Draw>{{"digit0", 44, 5, 1}, {"digit1", 51, 5, 1},
                                         {"digit2", 58, 5, 1}, {"digit3", 65, 5, 1},
                                         {"digit4", 72, 5, 1}}));
}
