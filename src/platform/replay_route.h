// The replay options at work: main hands them over before the game starts
// (replay_route.cpp says how the game's calls are routed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay_file.h"
#include "replay_options.h"

// Reads the replay file at path whole; false with the reason in *why.
bool ReadReplayFile(const std::string& path, Replay* replay, std::string* why);

// --check-replay: runs the file's games with no window and prints them;
// the process's exit code (0 all agree, 1 not, 2 not a replay or damaged).
int CheckReplayFile(const std::string& path);

// Readies --record and --replay before the game starts, anew for each run
// of the game: the replay read, the record's path found usable. False with
// the reason in *why.
bool StartReplayRoutes(const ReplayOptions& options, std::string* why);

// The session recorded so far, as a replay's bytes: its whole frames and
// the games that ended within them (a score not shown yet is unseen), as
// the file would be were the window closed now. Empty when not recording.
std::vector<std::uint8_t> SessionReplaySoFar();

// True when the session's --record file could not be saved as the game
// ended (main then exits with ReplayNotSavedExitCode).
bool SessionReplayNotSaved();
