// The millisecond clock: this system's reading (clock_source.h), resting the
// thread between readings within the same millisecond.
#include <cstdint>

#include "clock_source.h"
#include "platform.h"

namespace {

std::uint32_t lastReading = 0;

}  // namespace

// Steady, unaffected by changes of the wall clock, and wrapping after 2^32
// ms; the game only ever subtracts readings. The game waits out each frame
// by reading the clock over and over: a reading in the millisecond of the
// one before first gives the processor back until the next one begins, so
// the wait costs a wake-up a millisecond.
int ClockMs()
{
    std::uint32_t now = ReadClock();
    if (now == lastReading) {
        RestUntilNextMillisecond();
        now = ReadClock();
    }
    lastReading = now;
    return static_cast<int>(now);
}

// The rest ends at the start of the millisecond before the one asked for:
// a wake-up a little late still leaves the caller's wait on ClockMs to see
// its reading come, to the millisecond.
void RestUntilClockMs(int reading)
{
    const std::uint32_t before = static_cast<std::uint32_t>(reading) - 1u;
    const std::int32_t ahead = static_cast<std::int32_t>(before - ReadClock());
    if (ahead >= 2) {
        RestUntilMillisecond(before);
    }
}
