// Only one copy of the game runs at a time. The first copy holds an exclusive
// flock on a per-user lock file for as long as it lives; a second copy finds
// the lock taken and gives up. The kernel drops the lock when the process
// ends, however it ends, so a crashed copy leaves nothing stale behind.
//
// Only another running copy stops the game. A folder that cannot hold the
// lock (missing, read-only, or with a lock file of another user's in it) is
// passed over for the next one, and with none left the game plays without
// the lock.
#pragma once

#include <string>
#include <vector>

#include "log.h"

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

struct InstanceLock {
    int fd = -1;  // holds the lock; -1 when another copy runs or no folder could
    bool anotherCopyRuns = false;
    std::string why;  // when another copy runs: the lock file it holds
    // Each folder passed over, with the reason, in the order tried.
    std::vector<std::string> passedOver;
};

// Tries the folders in order until one holds the lock or shows another copy
// running.
InstanceLock AcquireInstanceLock(const std::vector<std::string>& folders);

// What the log says when nothing could hold the lock: "no folder can hold
// it" here; each system's variant names its own lock.
extern const char* const NoInstanceLock;

// Writes to Log.txt the places passed over, and that the game plays without
// the lock when none could hold it.
inline void LogInstanceLock(const InstanceLock& lock)
{
    for (const std::string& why : lock.passedOver) {
        LogLine("instance lock: passed over: %s", why.c_str());
    }
    if (lock.fd < 0 && !lock.anotherCopyRuns) {
        LogLine("instance lock: %s; playing without it, so a second copy could start", NoInstanceLock);
    }
}

// Gives the lock up; nothing for -1. The file itself stays: removing it
// while another copy is about to lock it would let two copies run.
void ReleaseInstanceLock(int fd);
