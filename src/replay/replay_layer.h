// The replay's layer over the platform's operations, chosen at start: main
// hands over the replay options and the system's own operations before the
// game starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"
#include "replay_file.h"
#include "replay_options.h"

// Reads the replay file at path whole; false with the reason in *why.
bool ReadReplayFile(const std::string& path, Replay* replay, std::string* why);

// --check-replay: runs the file's games with no window and prints them;
// the process's exit code (0 all agree, 1 not, 2 not a replay or damaged).
int CheckReplayFile(const std::string& path);

// Chooses the operations for a run of the game, anew for each run: with
// --record or --replay (or the page's kept session) the replay's layer over
// `system`, which watches the game on its way and hands it the file's keys;
// else `system` itself. The replay is read and the record's path found
// usable first: false with the reason in *why, and nothing chosen.
bool StartReplayRoutes(const ReplayOptions& options, PlatformOperations& system, std::string* why);

// The session recorded so far, as a replay's bytes: its whole frames and
// the games that ended within them, as the file would be were the window
// closed now. Empty when not recording.
std::vector<std::uint8_t> SessionReplaySoFar();

// True when the session's --record file could not be saved as the game
// ended (main then exits with ReplayNotSavedExitCode).
bool SessionReplayNotSaved();
