// The millisecond clock: SDL's tick count, resting the thread briefly
// between readings within the same millisecond.
#include <SDL.h>

#include <chrono>
#include <thread>

#ifdef __EMSCRIPTEN__
#include "browser.h"
#include "counted_clock.h"
#endif
#include "platform.h"

namespace {

Uint32 lastReading = 0;

#ifdef _WIN32
// Windows sleeps in whole timer ticks (1 ms at best, 15.6 ms by default),
// far longer than the rest wanted, and the frame would overrun its slot:
// there the thread only yields to any other that is ready.
void RestBriefly()
{
    std::this_thread::yield();
}
#elif defined(__EMSCRIPTEN__)
// In the browser the game's thread is the page's: the wait gives it back to
// the browser, which draws, delivers keys and feeds the audio meanwhile,
// until about the next millisecond of the page's clock, which is then the
// game's clock too.
void RestBriefly()
{
    YieldToBrowser();
}

// The page's clock, counted so that no millisecond goes unseen
// (counted_clock.h).
Uint32 shownMs = 0;

Uint32 ReadClock()
{
    shownMs = CountedReading(shownMs, PageClockMs());
    return shownMs;
}
#else
// Well under a millisecond: a wait on the clock still sees each new
// millisecond within a fraction of it.
constexpr std::chrono::microseconds RestBetweenReadings{200};

void RestBriefly()
{
    std::this_thread::sleep_for(RestBetweenReadings);
}
#endif

#ifndef __EMSCRIPTEN__
Uint32 ReadClock()
{
    return SDL_GetTicks();
}
#endif

}  // namespace

// Steady, unaffected by changes of the wall clock, and wrapping after 2^32
// ms; the game only ever subtracts readings. The game waits out each frame
// by reading the clock over and over: a reading in the millisecond of the
// one before first gives the processor back for a moment.
int ClockMs()
{
    Uint32 now = ReadClock();
    if (now == lastReading) {
        RestBriefly();
        now = ReadClock();
    }
    lastReading = now;
    return static_cast<int>(now);
}
