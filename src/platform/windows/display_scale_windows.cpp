// On Windows the program is aware of each monitor's scaling (its manifest
// says so), so the system no longer stretches the window with smoothing:
// the game scales its frame itself, by the whole number nearest the
// monitor's scaling (96 dpi is 100%).
#include "display_scale.h"

#include <SDL.h>

#include "display_options.h"

int NaturalScale(int displayIndex)
{
    float dpi = 0.0F;
    if (SDL_GetDisplayDPI(displayIndex, nullptr, &dpi, nullptr) != 0) {
        return 1;
    }
    return ScaleForDpi(dpi);
}
