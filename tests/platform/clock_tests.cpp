// The millisecond clock rests between readings within one millisecond, but
// every reading is still the millisecond it was taken in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "clock_source.h"
#include "system_operations.h"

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

// After a frame shown, the next frame's wait sleeps at once to the first
// millisecond it can end in: one long rest, where a rest a millisecond would
// take fifteen or sixteen. (A counted clock, Windows', then counts up
// through the milliseconds it slept, a reading each, without resting.) A
// reading that takes half a millisecond or more is a rest; a busy machine may
// keep the thread from running now and then and make a reading look like
// one, so the best of three waits is judged. The wait still lasts its whole
// slot.
TEST(Clock, AfterAFrameShownTheWaitSleepsOnceToItsSlotsFirstMillisecond)
{
    int fewest = 1 << 30;
    for (int frame = 0; frame < 3; ++frame) {
        const auto ended = static_cast<std::uint32_t>(ClockMs());
        NoteFrameShown();
        int rests = 0;
        std::uint32_t now = 0;
        do {
            const auto before = std::chrono::steady_clock::now();
            now = static_cast<std::uint32_t>(ClockMs());
            rests += std::chrono::steady_clock::now() - before >= std::chrono::microseconds(500) ? 1 : 0;
        } while (now - ended < ShortestFrameSlotMs);
        EXPECT_GE(now - ended, ShortestFrameSlotMs);
        fewest = std::min(fewest, rests);
    }
    EXPECT_LE(fewest, 2);
}

TEST(Clock, TheRestAfterAFrameShownGoesNoFurtherThanTheSlotCanEnd)
{
    struct Case {
        std::uint32_t reading;
        bool frameShown;
        std::uint32_t waitEnded;
        std::uint32_t ahead;
    };
    const Case cases[] = {
        {100, false, 100, 1},
        {100, true, 100, 16},
        {105, true, 100, 11},
        // A frame whose work ran to its slot's end, or over it.
        {115, true, 100, 1},
        {116, true, 100, 1},
        {140, true, 100, 1},
        // The counter wraps between the two readings.
        {3, true, 0xFFFFFFF8u, 5},
        // Held for long: the slot is long past.
        {90000, true, 100, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MillisecondsToRest(c.reading, c.frameShown, c.waitEnded), c.ahead) << c.reading;
    }
}

}  // namespace

// The counted clock of the browser and Windows (counted_clock.h): a late reading counts up
// one millisecond at a time, a long hold is skipped.
#include "counted_clock.h"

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

// The rest on a late timer (timer_rest.h), on stand-ins for the timers a
// system may have: the game's frames keep their rate, the clock its order,
// and the rest wakes about once a millisecond, yielding hardly at all,
// however late the timer wakes; without a timer it yields, in order still.
// A timer a whole millisecond late wakes a little later each millisecond
// until it passes one by: a few in a hundred are skipped, never at a cost
// to the frame rate.
#include "stand_in_timer.h"

namespace {

TEST(TimerRest, KeepsTheFrameRateAndOrderAndWakesOnceAMillisecondOnAnyTimer)
{
    struct Case {
        const char* name;
        Lateness kind;
    };
    const Case cases[] = {
        {"on time", Lateness::None},       {"0.2 ms late", Lateness::Fifth},
        {"0.2-1 ms late", Lateness::Wine}, {"a whole ms late", Lateness::WholeMs},
        {"1 ms ticks", Lateness::MsTicks}, {"missing", Lateness::Missing},
    };
    for (const Case& c : cases) {
        StandInTimer timer(c.kind);
        const StandInRun run = RunFramesOn(timer, 5.0);
        const double fps = run.frames / run.seconds;
        const double ms = run.seconds * 1000;
        EXPECT_EQ(run.outOfOrder, 0) << c.name;
        EXPECT_GE(fps, 59.0) << c.name;
        EXPECT_LE(fps, 61.0) << c.name;
        EXPECT_LE(static_cast<double>(run.skipped), ms / 10) << c.name;
        if (c.kind != Lateness::Missing) {
            EXPECT_LE(static_cast<double>(timer.waits), ms * 1.3) << c.name;
            EXPECT_LE(static_cast<double>(timer.yields), ms / 10) << c.name;
        }
    }
}

// A rest never ends before its instant, and one on a timer that has woken
// late learns it: after a few rests it is set short by about that much.
TEST(TimerRest, EndsAtItsInstantAndFitsTheMarginToTheLateness)
{
    StandInTimer timer(Lateness::WholeMs);
    TimerLateness lateness;
    for (int i = 0; i < 50; ++i) {
        const std::int64_t until = timer.now + 700000;
        RestUntil(until, timer, lateness);
        ASSERT_GE(timer.now, until);
        if (i > 0) {
            ASSERT_LT(timer.now, until + 1000000) << "rest " << i;
        }
    }
    EXPECT_GE(lateness.marginNs, 1000000);
    EXPECT_LE(lateness.marginNs, 1100000);
}

}  // namespace
