// The one-copy lock on Linux: one copy a user a display. The first copy
// binds a socket in the kernel's abstract namespace named for the user and
// the display it plays on, and keeps it for as long as it lives. The name is
// in no folder, so it does not move with XDG_RUNTIME_DIR or TMPDIR, leaves
// no file behind, and goes with the process however it ends. A second copy
// finds the name taken, asks the socket whose it is, and learns the running
// copy's process, whose window it then brings forward.
#pragma once

#include <string>

#include <sys/types.h>

#include "instance_lock.h"

// The display's part of the name: the host (none for the local server, as
// "unix" also means) and the display number, without the screen, so that
// ":0", ":0.0" and "unix:0" are one display. "none" when there is no
// display; a Wayland display as "wayland:NAME".
std::string DisplayKey(const char* x11Display, const char* waylandDisplay);

// The local X server's own part of the key: its socket in `socketFolder`
// (/tmp/.X11-unix, where every local X server makes one) is made anew at
// each start, so its inode and the time it was made tell one run of a
// server from the next, which may be given the same display number the
// moment the first has gone (test runs side by side do this all the time):
// ":0" becomes ":0@<inode>.<seconds>.<nanoseconds>". A display with no such
// socket (a remote one, Wayland, none) is left as it is.
std::string ServerKey(const std::string& displayKey, const std::string& socketFolder);

// The lock's name in the abstract namespace: moonline/<uid>/<display key>.
std::string InstanceLockName(uid_t user, const std::string& displayKey);

enum class LockOutcome {
    Held,             // the lock is ours
    AnotherCopyRuns,  // another copy of this user's holds it: the game must not start
    Unusable,         // no lock can be had (no socket, or another user's squats the name)
};

struct LockAttempt {
    LockOutcome outcome = LockOutcome::Unusable;
    int fd = -1;        // holds the lock when Held, else -1
    pid_t holder = 0;   // the running copy, when another one runs and says who it is
    std::string why;    // what went wrong, when not Held
};

// Takes the lock of this name.
LockAttempt LockName(const std::string& name);

// The lock for this name, as start-up wants it.
InstanceLock AcquireInstanceLock(const std::string& name);

// Whether the Log.txt in the working folder is being written by a running
// copy (which keeps a lock on it while it writes): then a copy that does not
// start leaves it alone.
bool LogHeldByARunningCopy(const char* path);
