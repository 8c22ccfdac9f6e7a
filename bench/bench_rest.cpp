// The rest between the clock's readings on timers that wake late
// (timer_rest.h), on the tests' stand-ins: per frame of the game's pacing,
// how often the thread wakes from the timer and how often it yields, and
// the frame rate the pacing keeps. A stand-in's clock is its own, so the
// figures are the same on any machine; the time per iteration is the rest's
// own bookkeeping for a second of frames.
#include <benchmark/benchmark.h>

#include "stand_in_timer.h"

namespace {

void RestOnALateTimer(benchmark::State& state, Lateness kind)
{
    StandInRun run;
    long long waits = 0;
    long long yields = 0;
    for (auto _ : state) {
        StandInTimer timer(kind);
        run = RunFramesOn(timer, 1.0);
        waits = timer.waits;
        yields = timer.yields;
        benchmark::DoNotOptimize(run);
    }
    state.counters["wakeups_per_frame"] = static_cast<double>(waits) / run.frames;
    state.counters["yields_per_frame"] = static_cast<double>(yields) / run.frames;
    state.counters["skipped_per_frame"] = static_cast<double>(run.skipped) / run.frames;
    state.counters["fps"] = run.frames / run.seconds;
}

BENCHMARK_CAPTURE(RestOnALateTimer, on_time, Lateness::None)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RestOnALateTimer, late_0_2ms, Lateness::Fifth)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RestOnALateTimer, late_0_2_to_1ms, Lateness::Wine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RestOnALateTimer, late_whole_ms, Lateness::WholeMs)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RestOnALateTimer, ms_ticks, Lateness::MsTicks)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RestOnALateTimer, missing, Lateness::Missing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
