// Start-up and shutdown of the whole platform layer: a look for another
// copy, SDL and the window, the single-instance lock and the log, the keys
// and the music, in that order, and back again; and the end at once when
// the display goes away.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>

#include "display_options.h"
#include "ending.h"
#include "image_prefetch.h"
#include "images.h"
#include "instance_lock.h"
#include "keys.h"
#include "log.h"
#include "music.h"
#include "paths.h"
#include "platform.h"
#include "window.h"

namespace {

struct PlatformState {
    int lockFd = -1;
    bool lockTaken = false;  // the lock has been asked for, and the log opened
    bool sdlStarted = false;
    // The audio opener was still waiting for its server at the end, and was
    // left to it: SDL stays up under it, and the process is to end at once.
    bool soundLeftAtWork = false;
};

PlatformState platform;

// Undoes whatever StartPlatform has set up so far, in reverse order.
void TearDown()
{
    EndImagePrefetch();
    platform.soundLeftAtWork = !EndMusic();
    EndKeys();
    DestroyWindow();
    if (platform.sdlStarted && !platform.soundLeftAtWork) {
        SDL_Quit();
        platform.sdlStarted = false;
    }
    ReleaseInstanceLock(platform.lockFd);
    platform.lockFd = -1;
    platform.lockTaken = false;
}

// Takes the one-copy lock and opens the log: anew when the lock is ours (or
// no place can hold it), after the lines start-up kept; only added to when
// another copy runs, whose log it is.
InstanceLock TakeLockAndOpenLog()
{
    InstanceLock lock = AcquireInstanceLock();
    platform.lockTaken = true;
    platform.lockFd = lock.fd;
    LogOpen("Log.txt", lock.anotherCopyRuns ? LogMode::Append : LogMode::Recreate);
    return lock;
}

int FailStart(const std::string& reason)
{
    std::fprintf(stderr, "moonline: cannot start: %s\n", reason.c_str());
    if (!platform.lockTaken) {
        TakeLockAndOpenLog();
    }
    LogLine("start failed: %s", reason.c_str());
    TearDown();
    LogClose();
    return -1;
}

// SDL falls back to an invisible driver when it finds no display; that is a
// failed start, unless someone asked for that driver by name.
bool OnlyAnInvisibleDriver(const char* driver)
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return driver == nullptr || (IsInvisibleVideoDriver(driver) && (asked == nullptr || asked[0] == '\0'));
}

}  // namespace

// The game asks for a window; full screen is the player's choice, on the
// command line.
void UseWindowedMode(int /*flag*/) {}

int StartPlatform()
{
    // A signal ends a copy still waiting for its display, and once the
    // window is up closes it.
    WatchEndingSignals();
    // A second copy ends at once, before it opens anything, and adds its
    // reason to the running copy's log rather than wiping it. The lock is
    // not kept through SDL's start, which on a display that does not answer
    // waits for ever: such a copy must not keep others from starting. It is
    // taken for good once the window is up, and only then is Log.txt made
    // anew; until then the log's lines are kept.
    InstanceLock look = AcquireInstanceLock();
    if (look.anotherCopyRuns) {
        platform.lockTaken = true;
        LogOpen("Log.txt", LogMode::Append);
        return FailStart(look.why);
    }
    if (LockHeldThroughStartUp) {
        platform.lockTaken = true;
        platform.lockFd = look.fd;
        LogOpen("Log.txt", LogMode::Recreate);
    } else {
        ReleaseInstanceLock(look.fd);
        LogKeep();
    }
    LogLine(ChosenDisplayOptions().fullscreen ? "start: full screen" : "start: windowed");

    WatchDisplay();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return FailStart(std::string("no display (SDL video): ") + SDL_GetError());
    }
    platform.sdlStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    LogLine("video: driver %s", driver != nullptr ? driver : "(none)");
    if (OnlyAnInvisibleDriver(driver)) {
        // What kept SDL from the display, where trying it shows.
        const std::string fault = DisplayFault();
        return FailStart(!fault.empty() ? fault
                                        : std::string("no display (SDL found only the invisible video driver ") +
                                              (driver != nullptr ? driver : "(none)") + ")");
    }
    // The images are decoded while the window is made, which takes far
    // longer; the game's loads then find them ready.
    StartImagePrefetch(MapGamePath("data\\"));
    StartKeys();
    std::string why;
    if (!OpenWindow(&why)) {
        return FailStart(why);
    }
    EndingSignalsCloseTheWindow();

    const InstanceLock lock = LockHeldThroughStartUp ? look : TakeLockAndOpenLog();
    if (lock.anotherCopyRuns) {
        // Another copy got its window up first.
        return FailStart(lock.why);
    }
    LogInstanceLock(lock);
    SDL_DisableScreenSaver();
    StartMusic();
    return 0;
}

int EndPlatform()
{
    HaltMusic();
    ReleaseImages();
    TearDown();
    LogLine("shutdown");
    LogClose();
    return 0;
}

bool SoundLeftAtWork()
{
    return platform.soundLeftAtWork;
}

void EndWithLostDisplay(const std::string& why)
{
    // Nothing of SDL's video may be touched now: its connection is gone.
    // The audio device is closed before the tune it plays is freed.
    EndMusic();
    if (!platform.lockTaken) {
        // Lost before the window was up: the log is made now.
        TakeLockAndOpenLog();
    }
    ReleaseInstanceLock(platform.lockFd);
    platform.lockFd = -1;
    std::fprintf(stderr, "moonline: display lost: %s\n", why.c_str());
    LogLine("display lost: %s", why.c_str());
    LogClose();
    std::fflush(nullptr);
    std::_Exit(LostDisplayExitCode);
}
