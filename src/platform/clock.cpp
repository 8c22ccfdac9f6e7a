#include <SDL.h>

#include "platform.h"

// SDL's tick count since start-up: steady, unaffected by changes of the wall
// clock, and wrapping after 2^32 ms; the game only ever subtracts readings.
int ClockMs()
{
    return static_cast<int>(SDL_GetTicks());
}
