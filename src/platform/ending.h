// The ways the game is asked to end from outside, other than its close box:
// the system's signals, and a display that goes away. Each system has its
// own (linux/ending_linux.cpp; on Windows and in the browser there are
// neither such signals nor a display to lose).
#pragma once

#include <string>

// Watched from before SDL starts, so that a copy still waiting for its
// display ends at once when asked to (it holds nothing yet: no lock, no
// log); stderr says so and the exit code is a failed start's.
void WatchEndingSignals();
// Once the window is up, a signal ends the game as the close box does.
void EndingSignalsCloseTheWindow();
// The signal that asked the game to end ("SIGTERM"), or nullptr.
const char* EndingSignal();

// From before SDL opens the display: a display connection that breaks,
// during start-up or in play, ends the game through EndWithLostDisplay.
void WatchDisplay();

// When SDL found only an invisible video driver though nobody asked for
// one: what keeps the game from its display, seen by trying it (a display
// that cannot be opened and why, no file descriptor left beside it, or one
// that answers and SDL's video does not take), or "" when no display is
// named.
std::string DisplayFault();

// True when the last EndPlatform left the sound's opener at work (an audio
// server that never answers): SDL's audio and the tune are still its, so
// the process ends at once, without the destructors exit() would run.
bool SoundLeftAtWork();

// The exit code of a game whose display went away.
constexpr int LostDisplayExitCode = 3;

// Ends the game at once, in order (startup.cpp): the tune's device stopped
// before anything it reads is freed, the lock released, and "display lost"
// with the reason as the log's last line (lost before the window was up,
// after the lines start-up kept, in a log of its own where the lock is
// free, else added to the running copy's). Never returns.
[[noreturn]] void EndWithLostDisplay(const std::string& why);
