// The millisecond clock rests between readings within one millisecond, but
// every reading is still the millisecond it was taken in.
#include <gtest/gtest.h>

#include <cstdint>

#include "clock_source.h"
#include "platform.h"

namespace {

struct WaitOnTheClock {
    int readings = 0;
    std::uint32_t milliseconds = 0;
    // Readings that came two or more milliseconds after the one before,
    // though the call began in the very millisecond of that one: its rest
    // ran past the next millisecond.
    int skipped = 0;
};

// Reads the clock over and over for `ms` milliseconds, as the game's frames
// wait on it. Every reading is the millisecond it was taken in, never one
// kept from before the call nor one ahead of it.
WaitOnTheClock WaitFor(std::uint32_t ms)
{
    WaitOnTheClock wait;
    const std::uint32_t start = ReadClock();
    std::uint32_t previous = static_cast<std::uint32_t>(ClockMs());
    while (ReadClock() - start < ms) {
        const std::uint32_t before = ReadClock();
        const std::uint32_t reading = static_cast<std::uint32_t>(ClockMs());
        const std::uint32_t after = ReadClock();
        EXPECT_LE(reading - before, after - before);
        EXPECT_LE(reading - previous, after - previous);
        wait.skipped += before == previous && reading - previous > 1 ? 1 : 0;
        ++wait.readings;
        previous = reading;
    }
    wait.milliseconds = ReadClock() - start;
    return wait;
}

// A reading in the millisecond of the one before rests until the next and
// returns that one: the wait reads about once a millisecond, not over and
// over, and sees each millisecond. A busy machine (or Wine's timers) can
// keep the thread from running past a millisecond now and then, so a few
// skipped are let by; a rest that sleeps too long skips nearly every one.
// How often the machine keeps a woken thread from running is not the
// clock's doing: the best of three waits is judged, and a quarter of the
// milliseconds may be skipped. A rest that sleeps a millisecond too long
// skips about half of them in every wait.
TEST(Clock, AWaitSeesEveryMillisecondOnceAndRestsBetween)
{
    WaitOnTheClock best;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const WaitOnTheClock wait = WaitFor(200);
        EXPECT_LE(wait.readings, 2 * static_cast<int>(wait.milliseconds) + 2)
            << wait.readings << " readings over " << wait.milliseconds << " ms";
        if (attempt == 0 || wait.skipped * static_cast<int>(best.milliseconds) <
                                best.skipped * static_cast<int>(wait.milliseconds)) {
            best = wait;
        }
    }
    EXPECT_LE(best.skipped, static_cast<int>(best.milliseconds) / 4) << "of " << best.milliseconds << " ms";
}

}  // namespace

// The browser's counted clock (counted_clock.h): a late reading counts up
// one millisecond at a time, a long hold is skipped.
#include "web/counted_clock.h"

#include <cstdint>
#include <random>

namespace {

TEST(CountedClock, CountsUpThroughAFewLateMillisecondsAndSkipsALongHold)
{
    struct Case {
        std::uint32_t shown, now, reading;
    };
    const Case cases[] = {
        {100, 100, 100},                 // the same millisecond
        {100, 101, 101},                 // the next one
        {100, 102, 101},                 // late: counted up by one
        {100, 100 + MostMillisecondsCountedUp, 101},
        {100, 101 + MostMillisecondsCountedUp, 101 + MostMillisecondsCountedUp},  // a hold: skipped
        {0xFFFFFFFFu, 2, 0},             // across the wrap
        {5000, 0, 0},                    // a clock behind the count is taken as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountedReading(c.shown, c.now), c.reading) << c.shown << " -> " << c.now;
    }
}

// A wait that reads the clock after rests of 1.1 to 4 ms, as the browser
// gives them back: every millisecond is seen, in order, and the count keeps
// up with the clock.
TEST(CountedClock, AWaitWithLateWakeUpsSeesEveryMillisecond)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> rest(1.1, 4.0);
    double clock = 1000.0;
    std::uint32_t shown = CountedReading(0, 1000);
    for (int i = 0; i < 100000; ++i) {
        clock += rest(random) / 3;  // three readings a rest on average
        const std::uint32_t now = static_cast<std::uint32_t>(clock);
        const std::uint32_t next = CountedReading(shown, now);
        ASSERT_LE(next - shown, 1u) << "skipped from " << shown << " to " << next;
        ASSERT_LE(now - next, MostMillisecondsCountedUp);
        shown = next;
    }
    EXPECT_LE(static_cast<std::uint32_t>(clock) - shown, MostMillisecondsCountedUp);
}

}  // namespace
