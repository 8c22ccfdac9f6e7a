// The game's heaviest work: the worst frame a game can draw, and the line's
// step with a nearly full trail. Both run through the real back buffer and
// image store with the real assets, without a window.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "frame_loop.h"
#include "game_state.h"
#include "line.h"
#include "screens.h"

namespace {

// A path of distinct cells on the moon: down the middle to row 100, then
// back and forth along rows 101, 102, ... between x = 100 and x = 340.
void FillTrailWithSerpentine(GameState& s, int cells)
{
    int x = 220, y = 0;
    for (int k = 0; k < cells; ++k) {
        s.trailX[k] = x;
        s.trailY[k] = y;
        if (y < 100) {
            ++y;
        } else if (y == 100 && x > 100) {
            --x;
        } else if (y == 100) {
            ++y;
        } else if (y % 2 == 1) {
            x < 340 ? ++x : ++y;
        } else {
            x > 100 ? --x : ++y;
        }
    }
    s.headX = x;
    s.headY = y;
}

struct LoadedImages {
    ImageSet images{};
    bool ok = false;
};

LoadedImages& Assets()
{
    static LoadedImages loaded = [] {
        LoadedImages l;
        if (chdir(MOONLINE_BUILD_DIR) != 0) {
            return l;
        }
        LoadImageSet(l.images);
        TargetBackBuffer();
        l.ok = l.images.bg > 0 && l.images.moon > 0 && l.images.dot > 0 && l.images.gameover > 0;
        return l;
    }();
    return loaded;
}

// The game-over screen after a game that used every cell: the common
// layers, the head and 10000 trail cells, the HP counter and the overlay.
void WorstFrame(benchmark::State& bench)
{
    LoadedImages& assets = Assets();
    if (!assets.ok) {
        bench.SkipWithError("assets not found: build the moonline_data target first");
        return;
    }
    auto s = std::make_unique<GameState>();
    FillTrailWithSerpentine(*s, TrailCapacity);
    s->screen = GameOver;
    s->hp = 0;
    s->gameOverTrailCount = 0;
    s->score = 77777;
    const KeySnapshot keys{};
    for (auto _ : bench) {
        ClearBackBuffer();
        DrawCommonLayers(*s, assets.images);
        RunScreenFrame(*s, assets.images, keys);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(WorstFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One step of the line with 9999 cells already stored: the longest trail
// scan a game has.
void StepWithFullTrail(benchmark::State& bench)
{
    auto s = std::make_unique<GameState>();
    FillTrailWithSerpentine(*s, TrailCapacity - 1);
    const int32_t startX = s->headX, startY = s->headY;
    s->screen = Play;
    for (auto _ : bench) {
        s->hp = 1;
        s->headX = startX;
        s->headY = startY;
        s->direction = Down;
        benchmark::DoNotOptimize(StepLine(*s));
    }
}
BENCHMARK(StepWithFullTrail)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
