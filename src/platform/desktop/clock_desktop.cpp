// The desktop's clock: SDL's tick count.
#include <SDL.h>

#include "clock_source.h"

std::uint32_t ReadClock()
{
    return SDL_GetTicks();
}
