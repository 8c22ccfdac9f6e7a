// The arena test, and the line: turning, stepping, its three ends, drawing.
#include <gtest/gtest.h>

#include <memory>

#include "arena.h"
#include "game_test_support.h"
#include "item.h"
#include "line.h"

namespace {

const char* const Dot = "data\\Dot.png";

// Keeps the order of drawing, which the tests rely on: the head's dot comes first, then the trail
// from its oldest cell.
std::vector<Draw> DotsOf(const std::vector<Draw>& draws)
{
    std::vector<Draw> dots;
    for (const Draw& d : draws) {
        if (d.image == Dot) {
            dots.push_back(d);
        }
    }
    return dots;
}

// A game state of our own, off the frame loop's, for driving one frame.
std::unique_ptr<GameState> FreshPlayState()
{
    auto s = std::make_unique<GameState>();
    s->screen = Play;
    s->headX = 220;
    s->headY = 0;
    s->direction = Down;
    // HP also tells how long the trail is: the cells stored so far number TrailCapacity minus hp,
    // so full HP means an empty trail.
    s->hp = TrailCapacity;
    PlaceItemAtCircuitStart(*s);
    return s;
}

// Screen x is game x plus 100. The head has left row 0 at x = 235, drawn at 335, and the trail
// holds the fifteen cells from 220 to 234.
std::vector<Draw> RightExitDots()
{
    std::vector<Draw> dots = {{Dot, 335, 0, 0}};
    for (int x = 320; x <= 334; ++x) {
        dots.push_back({Dot, x, 0, 0});
    }
    return dots;
}

}  // namespace

struct ArenaCase {
    int x, y;
    ArenaOutcome outcome;
};

class ArenaCells : public ::testing::TestWithParam<ArenaCase> {};

TEST_P(ArenaCells, LieOnOrOffTheMoon)
{
    EXPECT_EQ(TestArenaCell(GetParam().x, GetParam().y), GetParam().outcome);
}

// Cells on both sides of each edge. The edge can move by more than one cell between rows: row 107
// starts at x = 30, row 106 at 32. The row INT32_MIN checks that even an extreme y is told as off
// the top or bottom.
INSTANTIATE_TEST_SUITE_P(
    EdgeCells, ArenaCells,
    ::testing::Values(ArenaCase{220, 0, OnMoon}, ArenaCase{206, 0, OnMoon},
                      ArenaCase{234, 0, OnMoon}, ArenaCase{205, 0, OffLeftOrRight},
                      ArenaCase{235, 0, OffLeftOrRight}, ArenaCase{220, -1, OffTopOrBottom},
                      ArenaCase{220, 440, OffTopOrBottom}, ArenaCase{220, INT32_MIN, OffTopOrBottom},
                      ArenaCase{0, 219, OnMoon}, ArenaCase{440, 220, OnMoon},
                      ArenaCase{-1, 219, OffLeftOrRight}, ArenaCase{441, 220, OffLeftOrRight},
                      ArenaCase{30, 107, OnMoon}, ArenaCase{29, 107, OffLeftOrRight},
                      ArenaCase{32, 106, OnMoon}, ArenaCase{31, 106, OffLeftOrRight},
                      ArenaCase{206, 439, OnMoon}, ArenaCase{205, 439, OffLeftOrRight}));

// Whole rows, worked out by hand from the moon's outline: the cells on the
// moon run without a gap from the row's left edge to its right one, and the
// lower half is the upper one upside down (row 439 is row 0 again).
TEST(Arena, RowsSpanTheirEdgesWithoutAGap)
{
    // The rows come in mirrored pairs whose y values add up to 439, such as 107 and 332, and in
    // each row left and right add up to 440.
    const struct {
        int y, left, right;
    } rows[] = {
        {0, 206, 234},  {1, 195, 245},  {104, 32, 408}, {106, 32, 408}, {107, 30, 410}, {219, 0, 440},
        {220, 0, 440},  {332, 30, 410}, {333, 32, 408}, {335, 32, 408}, {438, 195, 245}, {439, 206, 234},
    };
    for (const auto& row : rows) {
        // Starts and ends two cells beyond the widest row, 0 to 440, so every row is also tested
        // outside both of its edges.
        for (int x = -2; x <= 442; ++x) {
            const ArenaOutcome expected = x >= row.left && x <= row.right ? OnMoon : OffLeftOrRight;
            ASSERT_EQ(TestArenaCell(x, row.y), expected) << x << "," << row.y;
        }
    }
}

struct TurnCase {
    const char* name;
    unsigned keys;
    int direction;
};

class Turning : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turning, TheLastHeldArrowInUpRightDownLeftOrderWins)
{
    auto s = FreshPlayState();
    // The fresh state heads Down; starting from Up instead lets the case with no keys show that
    // the heading is kept, and lets Down show that a straight reversal is not refused.
    s->direction = Up;
    const unsigned k = GetParam().keys;
    // The snapshot's fields are filled by position: up, right, down, left, and last Return, which
    // plays no part in turning.
    TurnLine(*s, KeySnapshot{(k & KUp) != 0, (k & KRight) != 0, (k & KDown) != 0,
                             (k & KLeft) != 0, false});
    EXPECT_EQ(s->direction, GetParam().direction);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Turning,
    ::testing::Values(TurnCase{"NoneKeepsTheHeading", 0, Up},
                      TurnCase{"Right", KRight, Right},
                      TurnCase{"LeftWithRightSteersLeft", KLeft | KRight, Left},
                      TurnCase{"UpWithDownSteersDown", KUp | KDown, Down},
                      TurnCase{"DownBeatsRight", KDown | KRight, Down},
                      TurnCase{"RightBeatsUp", KRight | KUp, Right},
                      TurnCase{"AllFourSteerLeft", KUp | KRight | KDown | KLeft, Left}),
    [](const auto& info) { return std::string(info.param.name); });

// Frame 0 only starts the game, so two frames give exactly one step. The cell being left goes into
// the trail, one HP is spent and one point gained, and the drawing shows the head already on its
// new cell.
TEST(LineStep, TheFirstStepStoresTheStartCellAndMovesDown)
{
    Recording rec;
    RunGame(GameScript(2, [](int) { return 0u; }), rec);
    const GameState& s = CurrentGameState();
    EXPECT_EQ(s.trailX[0], 220);
    EXPECT_EQ(s.trailY[0], 0);
    EXPECT_EQ(s.headX, 220);
    EXPECT_EQ(s.headY, 1);
    EXPECT_EQ(s.hp, 9999);
    EXPECT_EQ(s.score, 1);
    EXPECT_EQ(DotsOf(DrawsOf(rec, rec.frames[1])),
              (std::vector<Draw>{{Dot, 320, 1, 0}, {Dot, 320, 0, 0}}));
}

struct EndCase {
    const char* name;
    std::vector<unsigned> keys;  // from the first play frame on
    // Despite its name, this is the HP left when the game ended, before it was set to 0. The trail
    // drawn has 10000 minus this many cells: 9996 means four.
    int gameOverTrailCount;
    std::vector<Draw> finalDots;  // head first, then the trail
};

class GameEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(GameEnds, ShowTheRightFinalLine)
{
    const std::vector<unsigned> keys = GetParam().keys;
    const int playFrames = static_cast<int>(keys.size());
    Recording rec;
    // Two frames are added to the play frames: frame 0, which starts the game, and one game-over
    // frame. GameScript answers frame 0 itself, so f is at least 1 here and f - 1 stays in range.
    // Past the list no key is held, so Return cannot leave the game-over screen.
    RunGame(GameScript(playFrames + 2,
                       [keys](int f) { return f <= static_cast<int>(keys.size()) ? keys[f - 1] : 0u; }),
            rec);
    const GameState& s = CurrentGameState();
    EXPECT_EQ(s.screen, GameOver);
    EXPECT_EQ(s.hp, 0);
    EXPECT_EQ(s.gameOverTrailCount, GetParam().gameOverTrailCount);
    // The fatal frame and the game-over frame after it show the same line.
    EXPECT_EQ(DotsOf(DrawsOf(rec, rec.frames[static_cast<size_t>(playFrames)])),
              GetParam().finalDots);
    EXPECT_EQ(DotsOf(DrawsOf(rec, rec.frames[static_cast<size_t>(playFrames) + 1])),
              GetParam().finalDots);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GameEnds,
    ::testing::Values(
        EndCase{"UpInTheFirstPlayFrameLeavesThroughTheTop", {KUp}, 9999,
                {{Dot, 320, -1, 0}, {Dot, 320, 0, 0}}},
        // Back onto the start cell: the cell left last, (220, 1), is not shown.
        EndCase{"TurningStraightBackHitsTheTrail", {0, KUp}, 9999,
                {{Dot, 320, 0, 0}, {Dot, 320, 0, 0}}},
        EndCase{"RunningIntoAnOlderCell", {0, KRight, KDown, KLeft, KUp}, 9996,
                {{Dot, 320, 1, 0}, {Dot, 320, 0, 0}, {Dot, 320, 1, 0}, {Dot, 321, 1, 0},
                 {Dot, 321, 2, 0}}},
        // Row 0 spans x = 206 to 234: the fifteenth step leaves it, and the
        // trail keeps the cell that step left.
        EndCase{"LeavingThroughTheRightEdge", std::vector<unsigned>(15, KRight), 9985,
                RightExitDots()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineStep, ALineThatNeverCollidesEndsAfterExactly10000Steps)
{
    // Frame 0 starts the game, frames 1 to 10000 each make one step, and frame 10001 shows the
    // game-over screen. The steering reads the live game state, so each frame's keys depend on
    // where the last step put the head.
    Script script = GameScript(10002, [](int) { return SerpentineKeys(); });
    // The calls of 10002 frames are not kept, so everything the test needs from a frame must be
    // counted in onFrame while its calls are at hand.
    script.keepCalls = false;
    std::vector<int> dotsPerFrame(10002, 0);
    // Begins at -1 so that a frame which never ran is not taken for a screen.
    std::vector<int> screenAfter(10002, -1);
    script.onFrame = [&](int frame, const std::vector<Call>& calls) {
        int dots = 0;
        for (const Call& c : calls) {
            dots += c.op == Op::DrawImageAt && c.c == 13 ? 1 : 0;  // Dot's handle
        }
        dotsPerFrame[static_cast<size_t>(frame)] = dots;
        screenAfter[static_cast<size_t>(frame)] = CurrentGameState().screen;
    };
    Recording rec;
    RunGame(script, rec);
    // The counting above goes by the bare handle 13, which depends on the order the images are
    // loaded in. If that order changes, this stops the test before it judges counts of another
    // image.
    ASSERT_EQ(ImageName(rec, 13), Dot);
    EXPECT_EQ(screenAfter[9999], Play);
    // One dot for the head and one for each step's stored cell. Step 10000 fills the trail and
    // spends the last HP, so the game ends in that very frame with the whole trail still drawn.
    EXPECT_EQ(dotsPerFrame[9999], 1 + 9999);
    EXPECT_EQ(screenAfter[10000], GameOver);
    EXPECT_EQ(dotsPerFrame[10000], 1 + 10000);
    EXPECT_EQ(dotsPerFrame[10001], 1 + 10000);
    EXPECT_EQ(CurrentGameState().gameOverTrailCount, 0);
}

struct ItemStepCase {
    const char* name;
    int headX, headY, direction;
    int itemX, itemY, itemLeg;
    bool blockTheWayWithTrail;
    int scoreGained;
    int itemXAfter, itemYAfter, itemLegAfter;
};

class ItemStepAfterTheLine : public ::testing::TestWithParam<ItemStepCase> {};

// A frame moves the line first and the item after it. Leaving through the left or right edge ends
// the game but still lets the item move and be picked up; hitting the trail or leaving through the
// top or bottom ends the frame's play before the item moves at all.
TEST_P(ItemStepAfterTheLine, RunsUnlessTheLineHitItsTrailOrLeftTopOrBottom)
{
    const ItemStepCase& c = GetParam();
    auto s = FreshPlayState();
    s->headX = c.headX;
    s->headY = c.headY;
    s->direction = c.direction;
    s->itemX = c.itemX;
    s->itemY = c.itemY;
    s->itemLeg = c.itemLeg;
    // With 9990 HP left, trail entries 0 to 9 count as stored, so all ten must be filled in. They
    // lie at x = 0, rows 400 to 409.
    s->hp = 9990;  // ten earlier cells, far away unless one blocks the way
    for (int k = 0; k < 10; ++k) {
        s->trailX[k] = 0;
        s->trailY[k] = 400 + k;
    }
    // The blocking cell is the one to the right of the head, so this flag only makes sense in a
    // case that heads Right. It replaces an entry in the middle of the trail, not the newest one.
    if (c.blockTheWayWithTrail) {
        s->trailX[4] = c.headX + 1;
        s->trailY[4] = c.headY;
    }
    const ImageSet images{};
    RunScreenFrame(*s, images, KeySnapshot{});
    EXPECT_EQ(s->hp, 0);
    // The fatal step itself still earns its point, hence 1 without a pickup and 1001 with one. In
    // the left edge case the head moves to (0, 200) and the item to (-9, 195), whose box covers x
    // -9 to 10 and y 195 to 214, so it is picked up and sent to leg 1.
    EXPECT_EQ(s->score, c.scoreGained);
    EXPECT_EQ((std::vector<int>{s->itemX, s->itemY, s->itemLeg}),
              (std::vector<int>{c.itemXAfter, c.itemYAfter, c.itemLegAfter}));
}

// In each case the item's box, moved one pixel, covers the head's new cell.
INSTANTIATE_TEST_SUITE_P(
    Ends, ItemStepAfterTheLine,
    ::testing::Values(
        ItemStepCase{"LeftEdgeExitStillPicksUp", 1, 200, Left, -10, 195, 0, false, 1001, 110, 0, 1},
        ItemStepCase{"RightEdgeExitStillPicksUp", 439, 200, Right, 425, 190, 2, false, 1001, 330, 420, 3},
        ItemStepCase{"TopExitStopsTheItem", 220, 0, Up, 210, -10, 1, false, 1, 210, -10, 1},
        ItemStepCase{"BottomExitStopsTheItem", 220, 439, Down, 210, 425, 3, false, 1, 210, 425, 3},
        ItemStepCase{"TrailCollisionStopsTheItem", 220, 100, Right, 215, 95, 0, true, 1, 215, 95, 0}),
    [](const auto& info) { return std::string(info.param.name); });
