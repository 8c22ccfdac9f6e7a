// Only one copy of the game runs at a time. Each system has its own lock,
// which it holds for as long as the game lives and which the system drops
// when the process ends, however it ends, so a crashed copy leaves nothing
// stale behind: a socket named for the user and the display on Linux
// (linux/instance_lock_linux.h), a named mutex on Windows, a Web Lock in the
// browser.
//
// Only another running copy stops the game. A place that cannot hold the
// lock is passed over, and with none left the game plays without it.
#pragma once

#include <string>
#include <vector>

struct InstanceLock {
    // What stands for the held lock: the lock file's descriptor on Linux, a
    // token for the mutex or the Web Lock elsewhere. -1 when another copy
    // runs or no place could hold it.
    int handle = -1;
    bool anotherCopyRuns = false;
    std::string why;  // when another copy runs: the lock it holds
    // When another copy runs: its process id where the system tells it, else 0.
    int holder = 0;
    // The Log.txt here is being written by a running copy (the one that
    // holds the lock, or one in the same folder on another display), where
    // the system can tell. A copy that does not start then leaves it alone,
    // and one that does only adds to it.
    bool logWrittenByAnother = false;
    // Each place passed over, with the reason, in the order tried.
    std::vector<std::string> passedOver;
};

// Takes this system's lock.
InstanceLock AcquireInstanceLock();

// Whether start-up keeps the lock from its first look through SDL's start
// (the browser: a Web Lock let go is not free again at once, and the page
// never waits on a display), or lets it go and takes it again once the
// window is up (the desktop).
extern const bool LockHeldThroughStartUp;

// What the log says when nothing could hold the lock: each system's variant
// names its own lock ("no folder can hold it", "no mutex", "no Web Lock").
extern const char* const NoInstanceLock;

// Writes to Log.txt the places passed over, and that the game plays without
// the lock when none could hold it.
void LogInstanceLock(const InstanceLock& lock);

// Brings the running copy's window forward, where the system lets one copy
// do that for another; nothing elsewhere.
void BringRunningCopyForward(const InstanceLock& lock);

// Gives the lock up; nothing for -1.
void ReleaseInstanceLock(int handle);
