// In the browser the canvas is the page's 640x480; the browser itself
// scales the page.
#include "display_scale.h"

int NaturalScale(int /*displayIndex*/)
{
    return 1;
}
