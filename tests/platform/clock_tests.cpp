// The millisecond clock rests between readings within one millisecond, but
// every reading is still the millisecond it was taken in.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform.h"

namespace {

TEST(Clock, EveryReadingIsTheMillisecondItWasTakenIn)
{
    const Uint32 start = SDL_GetTicks();
    Uint32 previous = static_cast<Uint32>(ClockMs());
    int steps = 0;
    while (SDL_GetTicks() - start < 50) {
        const Uint32 before = SDL_GetTicks();
        const Uint32 reading = static_cast<Uint32>(ClockMs());
        const Uint32 after = SDL_GetTicks();
        // Never a reading kept from before the call, nor one ahead of it.
        ASSERT_LE(before, reading);
        ASSERT_LE(reading, after);
        ASSERT_LE(previous, reading);
        steps += reading != previous ? 1 : 0;
        previous = reading;
    }
    EXPECT_GT(steps, 0);
}

}  // namespace
