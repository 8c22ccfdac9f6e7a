// The window's icon, the game's own, where the system does not give the
// window one of its own accord.
#pragma once

struct SDL_Window;

// Gives the window its icon; the log says when it cannot.
void ShowWindowIcon(SDL_Window* window);
