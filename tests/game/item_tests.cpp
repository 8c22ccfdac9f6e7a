// The bonus item: its circuit, the pickup box, and its drawing.
#include <gtest/gtest.h>

#include <memory>

#include "game_test_support.h"
#include "item.h"

namespace {

// Sets only the item and the head. Whether the head lies in the item's box decides if a step is
// also a pickup, so tests of the route alone park it at (-1000, -1000). The score checks count on
// the score starting at 0.
std::unique_ptr<GameState> ItemAt(int x, int y, int leg, int headX, int headY)
{
    auto s = std::make_unique<GameState>();
    s->itemX = x;
    s->itemY = y;
    s->itemLeg = leg;
    s->headX = headX;
    s->headY = headY;
    return s;
}

}  // namespace

TEST(ItemCircuit, LapsIn441And440And440And440Frames)
{
    auto s = ItemAt(0, 330, 0, -1000, -1000);  // the head far from every leg
    PlaceItemAtCircuitStart(*s);
    std::vector<int> legFrames;
    int frames = 0;
    for (int lap = 0; lap < 2; ++lap) {
        for (int leg = 0; leg < 4; ++leg) {
            const int before = s->itemLeg;
            // The count includes the frame that hands over to the next leg. The cap of 10000
            // frames makes a leg that never ends fail the comparison below instead of hanging the
            // run.
            do {
                StepItem(*s);
                ++frames;
                if (before == 0 && frames == 440) {
                    EXPECT_EQ(s->itemX, 440);  // the last frame on leg 0
                }
            } while (s->itemLeg == before && frames < 10000);
            legFrames.push_back(frames);
            frames = 0;
        }
    }
    // Leg 0 runs x from 0 to 441, leg 1 runs y from 0 to 440, and legs 2 and 3 run from 420 down
    // to -20, hence one frame more on leg 0. The second lap must repeat the first.
    EXPECT_EQ(legFrames, (std::vector<int>{441, 440, 440, 440, 441, 440, 440, 440}));
    EXPECT_EQ((std::vector<int>{s->itemX, s->itemY, s->itemLeg}), (std::vector<int>{0, 330, 0}));
    EXPECT_EQ(s->score, 0);
}

TEST(ItemCircuit, EachLegStartsWhereTheLastOneHandsOver)
{
    // Every row starts one pixel short of its leg's limit, so a single step must land exactly on
    // the next leg's start, with no further move in that frame.
    const std::vector<std::vector<int>> jumps = {
        // before the move: x, y, leg  ->  after: x, y, leg
        {440, 330, 0, 110, 0, 1},
        {110, 439, 1, 420, 110, 2},
        {-19, 110, 2, 330, 420, 3},
        {330, -19, 3, 0, 330, 0},
    };
    for (const auto& j : jumps) {
        auto s = ItemAt(j[0], j[1], j[2], -1000, -1000);
        StepItem(*s);
        EXPECT_EQ((std::vector<int>{s->itemX, s->itemY, s->itemLeg}),
                  (std::vector<int>{j[3], j[4], j[5]}))
            << "leg " << j[2];
    }
}

struct PickupCase {
    const char* name;
    int headX, headY;
    bool picked;
};

class Pickup : public ::testing::TestWithParam<PickupCase> {};

// Leg 1 at (100, 100) moves to (100, 101): the box covers x 100..119, y 101..120.
TEST_P(Pickup, CoversTheTwentyByTwentyBoxAndNotOnePixelMore)
{
    auto s = ItemAt(100, 100, 1, GetParam().headX, GetParam().headY);
    StepItem(*s);
    if (GetParam().picked) {
        EXPECT_EQ(s->score, 1000);
        // A pickup does not leave the item in place: it jumps to the start of leg 2, just as if
        // leg 1 had run out.
        EXPECT_EQ((std::vector<int>{s->itemX, s->itemY, s->itemLeg}),
                  (std::vector<int>{420, 110, 2}));
    } else {
        EXPECT_EQ(s->score, 0);
        EXPECT_EQ((std::vector<int>{s->itemX, s->itemY, s->itemLeg}),
                  (std::vector<int>{100, 101, 1}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Box, Pickup,
    ::testing::Values(PickupCase{"TopLeftCell", 100, 101, true},
                      PickupCase{"BottomRightEdgeCell", 119, 120, true},
                      PickupCase{"OnePastTheRight", 120, 120, false},
                      PickupCase{"OnePastTheBottom", 119, 121, false},
                      PickupCase{"OneLeftOfTheBox", 99, 110, false},
                      PickupCase{"WhereTheBoxWasBeforeTheMove", 110, 100, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The old leg's box could not reach a head at x = 425, so only a check made after the handover can
// score here.
TEST(Pickup, InTheFrameALegEndsCountsFromTheNewLeg)
{
    // Leg 1 ends as y reaches 440; leg 2's box at (420, 110) holds the head,
    // so the pickup sends the item on to leg 3.
    auto s = ItemAt(110, 439, 1, 425, 115);
    StepItem(*s);
    EXPECT_EQ(s->score, 1000);
    EXPECT_EQ((std::vector<int>{s->itemX, s->itemY, s->itemLeg}), (std::vector<int>{330, 420, 3}));
}

TEST(ItemDrawing, IsTheLastPlayLayerAndFollowsTheCircuit)
{
    Recording rec;
    RunGame(GameScript(4, [](int) { return 0u; }), rec);
    for (int f = 1; f <= 3; ++f) {
        const std::vector<Draw> draws = DrawsOf(rec, rec.frames[static_cast<size_t>(f)]);
        // The item starts at x = 0 and is drawn after its step, 100 px right of its game position:
        // frame 1 shows it at 101.
        EXPECT_EQ(draws.back(), (Draw{"data\\Item.png", 100 + f, 330, 1})) << "frame " << f;
    }
    EXPECT_EQ(CountDraws(DrawsOf(rec, rec.frames[0]), "data\\Item.png"), 0);
}
