// The page has no window of its own: its icons are the app manifest's.
#include "window_icon.h"

void ShowWindowIcon(SDL_Window* /*window*/) {}
