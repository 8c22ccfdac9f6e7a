// The millisecond clock: this system's reading (clock_source.h), resting the
// thread between readings within the same millisecond.
#include <cstdint>

#include "clock_source.h"
#include "system_operations.h"

namespace {

struct ClockState {
    // The reading ClockMs last gave.
    std::uint32_t lastReading = 0;
};

ClockState clockState;

}  // namespace

// Steady, unaffected by changes of the wall clock, and wrapping after 2^32
// ms; the game only ever subtracts readings. The game waits out each frame
// by reading the clock over and over: a reading in the millisecond of the
// one before first gives the processor back until the next one begins, so
// the wait costs a wake-up a millisecond, and still sees every millisecond
// as it comes.
int ClockMs()
{
    std::uint32_t now = ReadClock();
    if (now == clockState.lastReading) {
        RestUntilNextMillisecond();
        now = ReadClock();
    }
    clockState.lastReading = now;
    return static_cast<int>(now);
}
