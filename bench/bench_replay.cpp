// The check of a replay: an hour of play (216000 frames) run through the real
// game's logic over the check's operations, as --check-replay runs it, in frames of
// game logic a second. The hour is a good player's: every game runs the
// line's whole 10000 cells in a serpentine across the moon, so most frames
// step and draw a long trail (the heaviest frames a game has). Beside it the
// same hour's keys through the game's logic alone (its screens' steps, with
// nothing around them), and the same hour with no game started, the title
// alone, which the check passes over at once as the one standing run it is.
// The replays' sizes are printed as counters too:
// the hour's, and ten minutes of keys changing on every frame, the most a
// ten-minute replay can take.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frame_loop.h"
#include "replay_check.h"
#include "replay_file.h"
#include "screens.h"

namespace {

constexpr std::uint32_t FramesAnHour = 60 * 60 * 60;
constexpr std::uint32_t TrailCells = 10000;

void Hold(Replay* replay, std::uint8_t keys, std::uint32_t frames)
{
    for (std::uint32_t i = 0; i < frames; ++i) {
        AppendReplayFrame(replay, keys);
    }
}

// Return starts a game; its 10000 steps go down the middle to row 100, then
// back and forth along rows 101, 102, ... between x = 100 and x = 340. A
// second on the game-over screen, Return, and a frame without it. As many
// whole games as the hour holds, and the title for the rest of it.
constexpr std::uint32_t FramesAGame = 1 + TrailCells + 60 + 1 + 1;

Replay SerpentineHour()
{
    Replay replay;
    replay.gameVersion = "bench";
    while (replay.frames + FramesAGame <= FramesAnHour) {
        Hold(&replay, ReplayKeyReturn, 1);
        std::uint32_t steps = 0;
        const auto steer = [&](std::uint8_t keys, std::uint32_t frames) {
            const std::uint32_t taken = frames < TrailCells - steps ? frames : TrailCells - steps;
            Hold(&replay, keys, taken);
            steps += taken;
        };
        steer(0, 100);
        steer(ReplayKeyLeft, 120);
        for (bool right = true; steps < TrailCells; right = !right) {
            steer(ReplayKeyDown, 1);
            steer(right ? ReplayKeyRight : ReplayKeyLeft, 240);
        }
        Hold(&replay, 0, 60);
        Hold(&replay, ReplayKeyReturn, 1);
        Hold(&replay, 0, 1);
    }
    Hold(&replay, 0, FramesAnHour - replay.frames);
    return replay;
}

void CheckAnHour(benchmark::State& state, const Replay& replay)
{
    ReplayCheck seen;
    for (auto _ : state) {
        seen = CheckReplay(replay);
        benchmark::DoNotOptimize(seen.games.data());
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(seen.frames), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["games"] = static_cast<double>(seen.games.size());
    state.counters["replay_bytes"] = static_cast<double>(WriteReplay(replay).size());
    if (seen.frames != FramesAnHour) {
        state.SkipWithError("the check did not play the whole hour");
    }
}

void BM_CheckAnHourOfLongGames(benchmark::State& state)
{
    static const Replay hour = SerpentineHour();
    CheckAnHour(state, hour);
    // Every game ran its whole trail.
    if (state.counters["games"] != static_cast<double>(FramesAnHour / FramesAGame)) {
        state.SkipWithError("a game of the hour ended early");
    }
}
BENCHMARK(BM_CheckAnHourOfLongGames)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

void BM_CheckAnHourOfTheTitleFloor(benchmark::State& state)
{
    static const Replay title = [] {
        Replay replay;
        Hold(&replay, 0, FramesAnHour);
        return replay;
    }();
    CheckAnHour(state, title);
}
BENCHMARK(BM_CheckAnHourOfTheTitleFloor)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

// Operations that do nothing: all the game's logic calls is the tune's start
// and halt and its turns.
class NoOperations final : public PlatformOperations {
    void UseWindowedMode(int) override {}
    int StartPlatform() override { return 0; }
    int EndPlatform() override { return 0; }
    void ExpectImageFiles(const char* const*, int) override {}
    ImageHandle LoadImageFile(const char*) override { return -1; }
    int LoadImageTiles(const char*, int, int, int, int, int, ImageHandle*) override { return -1; }
    void ReleaseImages() override {}
    void TargetBackBuffer() override {}
    void ClearBackBuffer() override {}
    void DrawImageAt(int, int, ImageHandle, int) override {}
    void PresentFrame() override {}
    int PumpMessages() override { return -1; }
    int KeyHeld(int) override { return 0; }
    void PlayMusicLooped(const char*) override {}
    void HaltMusic() override {}
    int ClockMs() override { return 0; }
    int LowLatencyFrames() override { return 0; }
    void TellGameTurn(GameTurn, int) override {}
};

void BM_GameLogicAloneOfAnHourOfLongGames(benchmark::State& state)
{
    static const Replay hour = SerpentineHour();
    NoOperations none;
    UsePlatformOperations(none);
    std::uint32_t frames = 0;
    for (auto _ : state) {
        GameState& record = CurrentGameState();
        record.screen = Title;
        record.score = 0;
        record.itemLeg = 0;
        record.returnLatch = false;
        frames = 0;
        for (const ReplayRun& run : hour.runs) {
            const KeySnapshot keys{(run.keys & ReplayKeyUp) != 0, (run.keys & ReplayKeyRight) != 0,
                                   (run.keys & ReplayKeyDown) != 0, (run.keys & ReplayKeyLeft) != 0,
                                   (run.keys & ReplayKeyReturn) != 0};
            for (std::uint32_t i = 0; i < run.frames; ++i) {
                StepScreen(record, keys);
            }
            frames += run.frames;
        }
        benchmark::DoNotOptimize(record.score);
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GameLogicAloneOfAnHourOfLongGames)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

void BM_TenMinutesOfKeysChangingEveryFrame(benchmark::State& state)
{
    Replay replay;
    for (auto _ : state) {
        replay = Replay{};
        for (std::uint32_t frame = 0; frame < FramesAnHour / 6; ++frame) {
            AppendReplayFrame(&replay, static_cast<std::uint8_t>(frame & 1 ? ReplayKeyLeft : ReplayKeyUp));
        }
        benchmark::DoNotOptimize(replay.runs.data());
    }
    state.counters["replay_bytes"] = static_cast<double>(WriteReplay(replay).size());
}
BENCHMARK(BM_TenMinutesOfKeysChangingEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
