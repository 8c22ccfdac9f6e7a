// What the player is told, where they look: why a start failed, the
// options' usage, --help and --version, that the game plays on without
// its data folder, and that it plays on silent. On the terminal or console the game was started from
// (stderr, stdout for the answers), and on Windows, where a game started
// from Explorer has no console, in a message box too.
#pragma once

#include <string>

enum class Telling {
    Answer,   // --help, --version: stdout
    Failure,  // a failed start, a bad option: stderr
};

// Writes text (whole lines, each ending in a newline) now. On Windows it is
// also kept for the box ShowTold opens.
void TellPlayer(Telling kind, const std::string& text);

// On Windows, shows what was told since the last call in one message box
// and waits until the player closes it; nothing elsewhere, where the
// terminal has it all.
void ShowTold();

// Tells once without holding up the caller, while the game plays on: the
// terminal, and on Windows a message box on a thread of its own.
void TellPlayerInPassing(const std::string& text);

// Tells of something the game plays on without, which the player may look
// into when they like (no sound): on the terminal or console only, never in
// a box, which would stand in front of the game for nothing to do there.
void TellPlayerAside(const std::string& text);

// Closes a box TellPlayerInPassing still shows, and waits for its thread.
void EndTelling();

// What to do when the game's folder holds no data folder, in this system's
// words.
extern const char* const StartInTheGameFolder;
