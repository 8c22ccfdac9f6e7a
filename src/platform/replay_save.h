// A replay's file, written whole or not at all: the bytes go to a new file
// beside it, which is renamed into its place once written and flushed, so
// that a crash, a kill or a lost display leaves the last whole replay or
// none. A link at the replay's path is never written through or replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The process's exit code when the session's replay could not be saved (the
// reason on stderr and in the log): no script takes a lost replay for a
// saved one.
constexpr int ReplayNotSavedExitCode = 4;

// Whether a and b name one file that exists: the same name, another way to
// it ("./F" and "F"), a link to it or a hard link of it.
bool SameFile(const std::string& a, const std::string& b);

// Whether a replay could be saved at path: not a link, in a folder that
// takes a new file. False with the reason in *why.
bool ReplayPathUsable(const std::string& path, std::string* why);

// Writes bytes as the file at path. False with the reason in *why; the file
// at path is then as it was, and no new file is left beside it.
bool SaveReplayFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* why);
