// The one-copy lock on Linux: the first copy holds an exclusive flock on a
// per-user lock file, in the first of several folders that can hold it. A
// folder that cannot (missing, read-only, or with a lock file of another
// user's in it) is passed over for the next one. AcquireInstanceLock()
// tries the folders the environment names.
#pragma once

#include <string>
#include <vector>

#include "instance_lock.h"

// The folders tried for the lock file, in order, each once: xdgRuntimeDir
// when it names a directory, tmpDir when set and not empty, /tmp, and last
// the user's cache folder (cacheHome when it is an absolute path, else
// home/.cache).
std::vector<std::string> InstanceLockFolders(const char* xdgRuntimeDir, const char* tmpDir,
                                             const char* cacheHome, const char* home);

// The same from the environment: $XDG_RUNTIME_DIR, $TMPDIR, $XDG_CACHE_HOME
// and $HOME.
std::vector<std::string> InstanceLockFolders();

// The lock file in a folder: moonline-<uid>.lock.
std::string InstanceLockPath(const std::string& directory);

enum class LockOutcome {
    Held,              // the lock is ours
    AnotherCopyRuns,   // another copy holds it: the game must not start
    FolderUnusable,    // this folder cannot hold the lock; try another
};

struct LockAttempt {
    LockOutcome outcome = LockOutcome::FolderUnusable;
    int fd = -1;      // holds the lock when Held, else -1
    std::string why;  // what went wrong, when not Held
};

// Takes the lock in one folder. A lock file that is not a plain file of this
// user (a symbolic link, a directory, another user's file) is left alone,
// and the folder counts as unusable.
LockAttempt LockInFolder(const std::string& directory);

// Tries the folders in order until one holds the lock or shows another copy
// running.
InstanceLock AcquireInstanceLock(const std::vector<std::string>& folders);
