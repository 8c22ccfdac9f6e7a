// On Linux the window opens 640x480 unless asked otherwise: X11 tells no
// display scaling a program could trust.
#include "display_scale.h"

int NaturalScale(int /*displayIndex*/)
{
    return 1;
}
