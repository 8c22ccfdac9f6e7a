// The window's icon on Windows: SDL gives its windows the .exe's own, the
// first icon among its resources, so there is nothing to do here.
#include "window_icon.h"

void ShowWindowIcon(SDL_Window* /*window*/) {}
