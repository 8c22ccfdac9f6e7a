// A long run of random play over many games, checking on every frame the
// bounds that the counters and the trail rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "game_test_support.h"
#include "arena.h"
#include "line.h"

namespace {

// Handles the scripted platform gives: ten digit tiles first, then the images.
constexpr int FirstDigitHandle = 1;
constexpr int LastDigitHandle = 10;
constexpr int DotHandle = 13;

struct Cell {
    int x, y;
    bool operator==(const Cell& other) const { return x == other.x && y == other.y; }
};

// Where a stray read of an unwritten trail entry would draw.
constexpr int Poison = -5000;

void PoisonTheEntryAfterTheValidOnes(GameState& s)
{
    const int next = s.screen == Play && s.hp > 0 ? TrailCapacity - s.hp + 1
                     : s.screen == GameOver       ? DrawnTrailCount(s)
                                                  : TrailCapacity;
    if (next < TrailCapacity) {
        s.trailX[next] = Poison;
        s.trailY[next] = Poison;
    }
}

}  // namespace

TEST(RandomPlay, AMillionFramesKeepEveryCounterAndTrailBound)
{
    constexpr int Frames = 1000000;
    std::mt19937 rng(20261220);
    unsigned held = 0;
    int holdFor = 0;
    // The cells of the running game, to steer clear of them most of the time.
    std::vector<int> visitedInGame(441 * 440, 0);
    int gameId = 0;

    Script script;
    script.framesBeforeClose = Frames;
    script.keepCalls = false;
    script.keys = [&](int) {
        const unsigned enter = rng() % 8 == 0 ? unsigned{KReturn} : 0u;
        const GameState& s = CurrentGameState();
        if (s.screen != Play) {
            return enter | (rng() % 2 == 0 ? unsigned{KUp} : 0u);
        }
        if (s.hp == TrailCapacity) {
            ++gameId;
        }
        visitedInGame[static_cast<size_t>(s.headY * 441 + s.headX)] = gameId;
        if (holdFor-- > 0) {
            return held | enter;
        }
        // Mostly a random way that stays on the moon and off the trail; now
        // and then anything at all, several arrows together included.
        const unsigned anyKeys[] = {KUp, KRight, KDown, KLeft, KUp | KDown, KLeft | KRight, 0};
        if (rng() % 3000 == 0) {
            held = anyKeys[rng() % 7];
            holdFor = static_cast<int>(rng() % 10);
            return held | enter;
        }
        const int dx[] = {0, 1, 0, -1}, dy[] = {-1, 0, 1, 0};
        const unsigned key[] = {KUp, KRight, KDown, KLeft};
        // Chase the item half the time, so that pickups happen too.
        const int toX = s.itemX + 10 - s.headX, toY = s.itemY + 10 - s.headY;
        const int towardItem = std::abs(toX) > std::abs(toY) ? (toX > 0 ? Right : Left)
                                                             : (toY > 0 ? Down : Up);
        const unsigned pick = rng() % 6;
        const int first = pick < 4 ? towardItem : pick == 4 ? static_cast<int>(rng() % 4) : s.direction;
        for (int i = 0; i < 4; ++i) {
            const int d = (first + i) % 4;
            const int x = s.headX + dx[d], y = s.headY + dy[d];
            if (TestArenaCell(x, y) == OnMoon &&
                visitedInGame[static_cast<size_t>(y * 441 + x)] != gameId) {
                held = key[d];
                break;
            }
        }
        return held | enter;
    };

    // The line as the test sees it, kept apart from the game's own count:
    // the head, and every cell it has left in this game, in order. After it
    // runs into its trail, the cell it left last is no longer drawn.
    std::vector<Cell> trail;
    Cell head{};
    bool ranIntoTrail = false;
    int screenBefore = Title;

    int games = 0, longestGame = 0, pickups = 0, failures = 0;
    int lastScore = 0;
    script.onFrame = [&](int, const std::vector<Call>& calls) {
        GameState& s = CurrentGameState();
        std::vector<Cell> dots;
        bool bad = s.hp < 0 || s.hp > TrailCapacity || s.score < 0 || s.score > 99999;
        for (const Call& c : calls) {
            if (c.op != Op::DrawImageAt) {
                continue;
            }
            if (c.b == 5 && ((c.a >= 44 && c.a <= 72) || (c.a >= 600 && c.a <= 621))) {
                bad |= c.c < FirstDigitHandle || c.c > LastDigitHandle;
            }
            if (c.c == DotHandle) {
                dots.push_back({c.a - ArenaScreenX, c.b});
                bad |= c.a == Poison + ArenaScreenX && c.b == Poison;
            }
        }
        std::vector<Cell> expected;
        if (screenBefore == Title && s.screen == Play) {
            ++games;
            trail.clear();
            head = {s.headX, s.headY};
            ranIntoTrail = false;
        } else if (screenBefore == Play) {
            // One step: one cell on from where the head was.
            const Cell next{s.headX, s.headY};
            bad |= std::abs(next.x - head.x) + std::abs(next.y - head.y) != 1;
            ranIntoTrail = std::find(trail.begin(), trail.end(), next) != trail.end();
            trail.push_back(head);
            head = next;
        }
        if (screenBefore != Title) {
            expected.push_back(head);
            expected.insert(expected.end(), trail.begin(), trail.end() - (ranIntoTrail ? 1 : 0));
        }
        bad |= dots != expected;
        screenBefore = s.screen;
        if (s.score >= lastScore + 1000 && s.screen == Play) {
            ++pickups;
        }
        lastScore = s.score;
        longestGame = std::max(longestGame, static_cast<int>(trail.size()));
        if (bad && failures++ < 5) {
            ADD_FAILURE() << "hp " << s.hp << " score " << s.score << " dots " << dots.size() << ", expected "
                          << expected.size();
        }
        PoisonTheEntryAfterTheValidOnes(s);
    };
    Recording rec;
    EXPECT_EQ(RunGame(script, rec), 0);
    ASSERT_EQ(ImageName(rec, DotHandle), "data\\Dot.png");
    EXPECT_EQ(failures, 0);
    // The run really covered many games, some of them long, and some pickups.
    EXPECT_GT(games, 1000);
    EXPECT_GT(longestGame, 500);
    EXPECT_GT(pickups, 0);
    std::printf("%d games, longest %d steps, %d pickups\n", games, longestGame, pickups);
}
