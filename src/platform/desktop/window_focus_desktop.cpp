// The window's focus on the desktop: SDL's focus events tell it.
#include "window_focus.h"

const bool FocusFromEvents = true;

void HintWindow() {}

bool FocusAtShow()
{
    return true;
}

bool ReadFocus(bool* /*focused*/)
{
    return false;
}
