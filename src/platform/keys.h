// The keys the game asks about: the keyboard's held state, and game
// controllers, whose d-pad and left stick read as the arrow keys and whose
// A and Start read as Return.
#pragma once

#include <SDL_events.h>

// Readies the keyboard. Needs SDL's video started.
void StartKeys();
// Readies the controllers, plugged in now or later: SDL's controller
// support looks through the system's devices, which the first frame need
// not wait for. Without it the keyboard alone answers. Once after
// StartKeys.
void StartControllers();
// Closes every controller.
void EndKeys();
// From the window's close on, no key counts as held (until StartKeys).
void HoldNoKeys();

// True while the key with this DirectInput scan code is held, on the
// keyboard or a controller, as SDL's events last left them.
bool KeyIsDown(int scanCode);

// Opens a controller plugged in, closes one pulled out; other events are
// left alone.
void HandleControllerEvent(const SDL_Event& event);

// How far the left stick must lean (of 32767) to count as an arrow key.
constexpr int StickDeadZone = 12000;
