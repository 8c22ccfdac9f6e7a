// The millisecond clock rests between readings within one millisecond, but
// every reading is still the millisecond it was taken in.
#include <gtest/gtest.h>

#include <cstdint>

#include "clock_source.h"
#include "platform.h"

namespace {

// A wait on the clock, as the game's frames wait: every reading is the
// millisecond it was taken in, never one kept from before the call nor one
// ahead of it; and a reading in the same millisecond as the one before
// rests until the next, so the wait reads about once a millisecond, not
// over and over.
TEST(Clock, AWaitReadsEachMillisecondOnceAndOnTime)
{
    const std::uint32_t start = ReadClock();
    std::uint32_t previous = static_cast<std::uint32_t>(ClockMs());
    int readings = 0;
    int steps = 0;
    while (ReadClock() - start < 50) {
        const std::uint32_t before = ReadClock();
        const std::uint32_t reading = static_cast<std::uint32_t>(ClockMs());
        const std::uint32_t after = ReadClock();
        ASSERT_LE(reading - before, after - before);
        ASSERT_LE(reading - previous, after - previous);
        ++readings;
        steps += reading != previous ? 1 : 0;
        previous = reading;
    }
    EXPECT_GT(steps, 0);
    EXPECT_LE(readings, steps + steps / 2 + 2) << readings << " readings over " << steps << " milliseconds";
}

// A rest until a reading ends at the millisecond before it, never sooner;
// one for a reading that has come, or is a millisecond away, returns at once.
TEST(Clock, ARestEndsAMillisecondBeforeTheReadingAskedFor)
{
    const struct {
        int ahead;
        std::uint32_t atLeast;
    } cases[] = {{12, 11}, {3, 2}, {1, 0}, {0, 0}, {-5, 0}, {-2000000000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead);
        const std::uint32_t start = ReadClock();
        RestUntilClockMs(static_cast<int>(start + static_cast<std::uint32_t>(c.ahead)));
        const std::uint32_t rested = ReadClock() - start;
        EXPECT_GE(rested, c.atLeast);
        // Slack for a busy machine; a rest that went wrong lasts far longer.
        EXPECT_LE(rested, c.atLeast + 20);
    }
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
