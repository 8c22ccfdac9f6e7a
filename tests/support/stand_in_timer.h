// A timer that wakes late, on a clock of its own, for the rest on a late
// timer (timer_rest.h): each wait lasts what was asked and then what its
// kind adds; a yield lets a microsecond pass. Its frame loop waits out the
// game's slots (17, 16, 17 ms) by reading the millisecond clock over and
// over, as the game does, the clock resting when a reading is the one
// before's millisecond.
#pragma once

#include <cstdint>
#include <random>

#include "timer_rest.h"

enum class Lateness {
    None,         // wakes on time, give or take 20 us
    Fifth,        // 0.2 ms late
    Wine,         // 0.2 to 1 ms late, as Wine's high-resolution timer
    WholeMs,      // 1 to 1.1 ms late
    MsTicks,      // at the first tick of a 1 ms system timer after the wait
    Missing,      // no timer at all: every wait fails
};

class StandInTimer final : public RestTimer {
public:
    explicit StandInTimer(Lateness kind) : kind_(kind) {}

    std::int64_t NowNs() override { return now; }

    bool WaitNs(std::int64_t ns) override
    {
        if (kind_ == Lateness::Missing) {
            return false;
        }
        ++waits;
        now += ns + Late(now + ns);
        return true;
    }

    void GiveWay() override
    {
        ++yields;
        now += 1000;
    }

    // The frame's own work between its waits.
    void Work(std::int64_t ns) { now += ns; }

    std::int64_t now = 7000000123;  // a start in the middle of a millisecond
    long long waits = 0;
    long long yields = 0;

private:
    std::int64_t Uniform(std::int64_t low, std::int64_t high)
    {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
    }

    // How much later than `due` the wait ends.
    std::int64_t Late(std::int64_t due)
    {
        switch (kind_) {
        case Lateness::None:
            return Uniform(0, 20000);
        case Lateness::Fifth:
            return Uniform(200000, 230000);
        case Lateness::Wine:
            return Uniform(200000, 1000000);
        case Lateness::WholeMs:
            return Uniform(1000000, 1100000);
        case Lateness::MsTicks: {
            // Ticks 0.37 ms into each of the clock's milliseconds.
            constexpr std::int64_t phase = 370000;
            const std::int64_t tick = (due - phase + 999999) / 1000000 * 1000000 + phase;
            return tick - due + Uniform(0, 50000);
        }
        case Lateness::Missing:
            break;
        }
        return 0;
    }

    Lateness kind_;
    std::mt19937 random_{11};
};

// What a run of frames on the stand-in saw.
struct StandInRun {
    int frames = 0;
    double seconds = 0;
    long long skipped = 0;       // rests that read two or more milliseconds on
    long long outOfOrder = 0;    // readings before the one before, or rests ending early
};

// The game's frames for `seconds` of the stand-in's clock, each with a
// fifth of a millisecond of work.
inline StandInRun RunFramesOn(StandInTimer& timer, double seconds)
{
    TimerLateness lateness;
    StandInRun run;
    std::int64_t lastReading = timer.now / 1000000;
    // The millisecond clock: a reading in the one before's millisecond
    // rests until the next.
    auto clockMs = [&]() {
        std::int64_t reading = timer.now / 1000000;
        if (reading == lastReading) {
            const std::int64_t until = (reading + 1) * 1000000;
            RestUntil(until, timer, lateness);
            run.outOfOrder += timer.now < until ? 1 : 0;
            reading = timer.now / 1000000;
            run.skipped += reading - lastReading > 1 ? 1 : 0;
        }
        run.outOfOrder += reading < lastReading ? 1 : 0;
        lastReading = reading;
        return reading;
    };
    const std::int64_t start = timer.now;
    std::int64_t lastFrame = clockMs();
    int phase = 0;
    while (timer.now - start < static_cast<std::int64_t>(seconds * 1e9)) {
        timer.Work(200000);
        phase = (phase + 1) % 3;
        const std::int64_t slot = 17 - phase / 2;
        std::int64_t now = clockMs();
        while (now - lastFrame < slot) {
            now = clockMs();
        }
        lastFrame = now;
        ++run.frames;
    }
    run.seconds = static_cast<double>(timer.now - start) / 1e9;
    return run;
}
