// The page around the game, in the browser build (Emscripten): the game
// runs on the browser's own thread and gives it back in its waits, its
// window is the page's canvas, and its log is the browser's console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Lets the browser run (draw the page, deliver keys, feed the audio) and
// comes back at about the start of the next millisecond of PageClockMs;
// the game's loop keeps its thread meanwhile.
void YieldToBrowser();
// The same for about `ms` milliseconds.
void YieldToBrowserFor(int ms);
// Milliseconds since the page began, from the browser's steady clock.
std::uint32_t PageClockMs();
// True while the canvas is shown and has the keyboard: its tab is the
// visible one, the browser window has the focus, and within the page the
// canvas does.
bool CanvasActive();
// The text the page or the platform's JavaScript left in Module[name], or
// `otherwise` when there is none.
std::string PageText(const char* name, const char* otherwise);
// One line to the browser's console, without its newline.
void WriteToConsole(const char* line, std::size_t length);
