// The millisecond clock: SDL's tick count, resting the thread briefly
// between readings within the same millisecond.
#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform.h"

namespace {

// Well under a millisecond: a wait on the clock still sees each new
// millisecond within a fraction of it.
constexpr std::chrono::microseconds RestBetweenReadings{200};

Uint32 lastReading = 0;

}  // namespace

// Steady, unaffected by changes of the wall clock, and wrapping after 2^32
// ms; the game only ever subtracts readings. The game waits out each frame
// by reading the clock over and over: a reading in the millisecond of the
// one before first gives the processor back for a moment.
int ClockMs()
{
    Uint32 now = SDL_GetTicks();
    if (now == lastReading) {
        std::this_thread::sleep_for(RestBetweenReadings);
        now = SDL_GetTicks();
    }
    lastReading = now;
    return static_cast<int>(now);
}
