// The window, its renderer and its events, over SDL2: shown, presented,
// pumped, and held while it is inactive.
#pragma once

#include <string>

// SDL's invisible video drivers (dummy, offscreen): no screen, and no focus.
bool IsInvisibleVideoDriver(const char* driver);

// Opens the window "DxLib" as the display options ask (640x480 by
// default), with its renderer and screen texture, shows it black and reads
// its focus. SDL's video must be started. False, with the reason in *why,
// when any of it fails; then whatever was made is gone again. A scale too
// big for the screen also marks the options refused.
bool OpenWindow(std::string* why);

// Closes the window and its renderer; nothing when there is none.
void DestroyWindow();

// True once the player has closed the window.
bool WindowClosed();

// The frames handed to SDL to show so far (a present of the renderer, or
// an update of the window's pixels), for the tests of what is presented.
int PresentsSent();

// With --low-latency the frame's wait comes after PumpMessages: the first
// key read after it looks at the window's events once more, so that a key
// pressed during the wait counts in this frame. Nothing otherwise.
void ReadEventsForKeys();
