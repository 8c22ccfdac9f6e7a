// How this system tells whether the window has the keyboard's focus. On the
// desktop SDL's focus events say it; in the browser the window is the page's
// canvas, and the page says it (web/browser.h): SDL's focus events there
// follow only the browser window, not the canvas within it.
#pragma once

// True where SDL's focus events are the window's own.
extern const bool FocusFromEvents;

// Asks SDL, before the window is made, for what this system's window needs.
void HintWindow();

// The focus the window is taken to have as it is shown, before any event.
bool FocusAtShow();

// Reads the focus anew where the system tells it directly, at every look at
// the window's events: false, with *focused untouched, where only the
// events tell it.
bool ReadFocus(bool* focused);
