// The game's heaviest work: the worst frame a game can draw, its layers one
// by one, a frame of play taken for the window, and the line's step with a
// nearly full trail. All run through the
// real back buffer and image store with the real assets, without a window.
//
// Beside them the floor: copying as many bytes as the worst frame writes.
// At the end the run prints the worst frame's median over the floor's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "drawing.h"
#include "counters.h"
#include "frame_loop.h"
#include "game_state.h"
#include "line.h"
#include "screens.h"
#include "system_platform.h"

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

bool AssetsReady(benchmark::State& bench)
{
    if (!Assets().ok) {
        bench.SkipWithError("assets not found: build the moonline_data target first");
        return false;
    }
    return true;
}

// The game-over screen after a game that used every cell.
std::unique_ptr<GameState> WorstState()
{
    auto s = std::make_unique<GameState>();
    FillTrailWithSerpentine(*s, TrailCapacity);
    s->screen = GameOver;
    s->hp = 0;
    s->gameOverTrailCount = 0;
    s->score = 77777;
    return s;
}

// The common layers, the head and 10000 trail cells, the HP counter and the
// overlay.
void WorstFrame(benchmark::State& bench)
{
    if (!AssetsReady(bench)) {
        return;
    }
    const ImageSet& images = Assets().images;
    auto s = WorstState();
    const KeySnapshot keys{};
    for (auto _ : bench) {
        ClearBackBuffer();
        DrawCommonLayers(*s, images);
        RunScreenFrame(*s, images, keys);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(WorstFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The worst frame's layers, each drawn alone over the background.
enum Layer { Background, Moon, Trail, Overlay };

void WorstFrameLayer(benchmark::State& bench, Layer layer)
{
    if (!AssetsReady(bench)) {
        return;
    }
    const ImageSet& images = Assets().images;
    auto s = WorstState();
    DrawImageAt(0, 0, images.bg, 0);
    for (auto _ : bench) {
        switch (layer) {
        // Read back, as the window does: the background's draw waits until
        // the buffer is next read or drawn into.
        case Background: DrawImageAt(0, 0, images.bg, 0); (void)BackBufferPixels(); break;
        case Moon: DrawImageAt(ArenaScreenX, 0, images.moon, 1); break;
        case Trail: DrawLine(*s, images); break;
        case Overlay: DrawImageAt(0, 0, images.gameover, 1); break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(WorstFrameLayer, background, Background)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(WorstFrameLayer, moon, Moon)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(WorstFrameLayer, trail, Trail)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(WorstFrameLayer, overlay, Overlay)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The overlay again with each blend width, to weigh the wider one.
void OverlayByBlendWidth(benchmark::State& bench, BlendWidth width)
{
    if (!AssetsReady(bench)) {
        return;
    }
    if (!UseBlendWidth(width)) {
        bench.SkipWithError("this processor has no such blend");
        return;
    }
    const ImageSet& images = Assets().images;
    DrawImageAt(0, 0, images.bg, 0);
    for (auto _ : bench) {
        DrawImageAt(0, 0, images.gameover, 1);
        benchmark::ClobberMemory();
    }
    UseWidestBlend();
}
BENCHMARK_CAPTURE(OverlayByBlendWidth, four, BlendWidth::Four)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(OverlayByBlendWidth, eight, BlendWidth::Eight)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(OverlayByBlendWidth, sixteen, BlendWidth::Sixteen)
    ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The pixels one draw writes by the drawing rules: every pixel drawn
// opaque; with transparency, those not left out (alpha 0, or pure black in
// an image without transparency). Every draw of the worst frame lies wholly
// on the screen.
std::int64_t PixelsWritten(ImageHandle handle, bool transparent)
{
    const DrawableImage* image = ImageForHandle(handle);
    if (image == nullptr) {
        return 0;
    }
    std::int64_t written = 0;
    for (const std::uint32_t pixel : image->pixels) {
        const bool leftOut = image->hasTransparency ? pixel >> 24 == 0 : pixel == 0xFF000000u;
        written += !transparent || !leftOut;
    }
    return written;
}

// The worst frame's draws, one by one as the game makes them.
std::int64_t WorstFramePixels()
{
    const ImageSet& images = Assets().images;
    std::int64_t pixels = PixelsWritten(images.bg, false) + PixelsWritten(images.moon, true) +
                          PixelsWritten(images.score, true) + PixelsWritten(images.hp, true) +
                          PixelsWritten(images.gameover, true) +
                          (TrailCapacity + 1) * PixelsWritten(images.dot, false);
    // Score 77777 and HP 0000.
    pixels += 5 * PixelsWritten(images.digitTiles[7], true) + 4 * PixelsWritten(images.digitTiles[0], true);
    return pixels;
}

// The floor: the worst frame's bytes copied at the machine's memory speed.
void MemoryFloor(benchmark::State& bench)
{
    if (!AssetsReady(bench)) {
        return;
    }
    const std::size_t bytes = std::size_t(WorstFramePixels()) * sizeof(std::uint32_t);
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes, 0);
    for (auto _ : bench) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    bench.counters["bytes"] = double(bytes);
}
BENCHMARK(MemoryFloor)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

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

// A frame of play with a trail of 3000 to 3063 cells, the head a cell on
// each frame, taken as the window's present takes it: the drawing, and what
// changed told (the head and the score).
void PlayFrameTaken(benchmark::State& bench)
{
    if (!AssetsReady(bench)) {
        return;
    }
    const ImageSet& images = Assets().images;
    auto s = std::make_unique<GameState>();
    FillTrailWithSerpentine(*s, TrailCapacity);
    s->screen = Play;
    constexpr int FirstCells = 3000;
    constexpr int Frames = 64;
    int frame = 0;
    int changedRows = 0;
    for (auto _ : bench) {
        const int cells = FirstCells + frame % Frames;
        s->hp = TrailCapacity - cells;
        s->headX = s->trailX[cells];
        s->headY = s->trailY[cells];
        s->score = frame % Frames;
        ClearBackBuffer();
        DrawCommonLayers(*s, images);
        DrawLine(*s, images);
        DrawHpCounter(*s, images);
        FrameChanges changes;
        TakeFrame(changes);
        for (int i = 0; i < changes.count; ++i) {
            changedRows += changes.rects[i].height;
        }
        benchmark::ClobberMemory();
        ++frame;
    }
    bench.counters["rows sent"] = benchmark::Counter(double(changedRows), benchmark::Counter::kAvgIterations);
}
BENCHMARK(PlayFrameTaken)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The report in the format asked for (--benchmark_format, console by
// default), and at the end the worst frame over the floor: on stdout under
// the console's report, on stderr beside JSON or CSV, so that what stdout
// holds stays a valid document. --benchmark_out writes its own file as ever.
class RatioReporter final : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& context) override { return report_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const std::string name = run.run_name.function_name;
                if (name == "WorstFrame") {
                    frame_ = run.GetAdjustedRealTime();
                } else if (name == "MemoryFloor") {
                    floor_ = run.GetAdjustedRealTime();
                }
            }
        }
        report_->ReportRuns(runs);
    }

    void Finalize() override
    {
        report_->Finalize();
        if (frame_ > 0 && floor_ > 0) {
            const bool console = dynamic_cast<benchmark::ConsoleReporter*>(report_) != nullptr;
            std::ostream& out = console ? report_->GetOutputStream() : report_->GetErrorStream();
            char line[128];
            std::snprintf(line, sizeof line, "worst frame / memory floor: %.1f us / %.1f us = %.2fx\n", frame_,
                          floor_, frame_ / floor_);
            out << line << std::flush;
        }
    }

private:
    // The library's own, made from the flags; it stays the library's.
    benchmark::BenchmarkReporter* report_ = benchmark::CreateDefaultDisplayReporter();
    double frame_ = 0;
    double floor_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // The game's draws go to the system's own back buffer.
    UsePlatformOperations(SystemPlatform());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
