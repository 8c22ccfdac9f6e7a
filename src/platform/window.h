// The window and its renderer over SDL2: shown, presented, and told what
// the window system says of it.
#pragma once

#include <string>

#include <SDL_events.h>

// SDL's invisible video drivers (dummy, offscreen): no screen, and no focus.
bool IsInvisibleVideoDriver(const char* driver);

// Opens the window "DxLib" as the display options ask (640x480 by
// default), with its renderer and screen texture, and shows it black, with
// the focus this system gives a window as it is shown. SDL's video must be
// started. False, with the reason in *why, when any of it fails; then
// whatever was made is gone again. A scale too big for the screen also marks
// the options refused.
bool OpenWindow(std::string* why);

// Closes the window and its renderer; nothing when there is none.
void DestroyWindow();

// The player has closed the window: logged, and the window goes at once.
// Nothing the second time.
void CloseWindow();

// True once the player has closed the window.
bool WindowClosed();

// What the window system says of the window: its window events (exposed,
// resized, focus, minimised, shown or hidden, on another display) and the
// renderer's lost contents. True when the event asks the game to end (the
// close box, or the system's quit); other events are left alone.
bool TakeWindowEvent(const SDL_Event& event);

// Where the system tells the focus itself (the browser's canvas), reads it
// anew; nothing elsewhere.
void ReadSystemFocus();

// Once the events pending at the window's show are taken: the focus as the
// window system then has it, where a window manager decides it (a manager
// that leaves another window active sends no loss of focus, since the
// window never had it), logged when the window is inactive.
void SettleFocusOnceShown();

// Focused, not minimised, not hidden: the game runs.
bool WindowActive();

// A frame has been shown since the window opened.
bool WindowPresented();
// Pixels have gone to the window since the last call: a frame presented,
// not one found the same as the last.
bool TakeFrameSent();

// While the game holds and draws nothing: the last frame shown again,
// whole, where the window system asked for it (exposed, restored, resized,
// the renderer's contents lost); nothing otherwise.
void ShowLastFrameAgain();
