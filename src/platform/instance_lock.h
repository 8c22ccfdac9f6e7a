// Only one copy of the game runs at a time. The first copy holds an exclusive
// flock on a per-user lock file for as long as it lives; a second copy finds
// the lock taken and gives up. The kernel drops the lock when the process
// ends, however it ends, so a crashed copy leaves nothing stale behind.
#pragma once

#include <string>

// The folder for the lock file: xdgRuntimeDir when it names a directory,
// else tmpDir when set and not empty, else /tmp.
std::string InstanceLockDirectory(const char* xdgRuntimeDir, const char* tmpDir);

// The lock file in that folder: moonline-<uid>.lock.
std::string InstanceLockPath(const std::string& directory);

// Takes the lock in the given folder. Returns the descriptor that holds it,
// or -1 with the reason in *why (another copy holds it, the file cannot be
// opened, or it is not a plain file of ours, e.g. a symbolic link).
int AcquireInstanceLock(const std::string& directory, std::string* why);

// The same in the folder InstanceLockDirectory picks from the environment
// ($XDG_RUNTIME_DIR, $TMPDIR).
int AcquireInstanceLock(std::string* why);

// Gives the lock up; nothing for -1. The file itself stays: removing it
// while another copy is about to lock it would let two copies run.
void ReleaseInstanceLock(int fd);
