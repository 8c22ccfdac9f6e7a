// Start-up and shutdown of the whole platform layer: the single-instance
// lock, the log, SDL, the window, the keys and the music, in that order, and
// back again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <SDL.h>

#include "display_options.h"
#include "images.h"
#include "instance_lock.h"
#include "keys.h"
#include "log.h"
#include "music.h"
#include "platform.h"
#include "window.h"

namespace {

struct PlatformState {
    int lockFd = -1;
    bool sdlStarted = false;
};

PlatformState platform;

// Undoes whatever StartPlatform has set up so far, in reverse order.
void TearDown()
{
    EndMusic();
    EndKeys();
    DestroyWindow();
    if (platform.sdlStarted) {
        SDL_Quit();
        platform.sdlStarted = false;
    }
    ReleaseInstanceLock(platform.lockFd);
    platform.lockFd = -1;
}

int FailStart(const std::string& reason)
{
    std::fprintf(stderr, "moonline: cannot start: %s\n", reason.c_str());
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
    // The lock comes before the log: a second copy started in the same
    // folder must not wipe the running copy's Log.txt, so it only adds its
    // reason to the end. Only another running copy stops the start.
    const InstanceLock lock = AcquireInstanceLock();
    if (lock.anotherCopyRuns) {
        LogOpen("Log.txt", LogMode::Append);
        return FailStart(lock.why);
    }
    platform.lockFd = lock.fd;
    LogOpen("Log.txt", LogMode::Recreate);
    LogLine(ChosenDisplayOptions().fullscreen ? "start: full screen" : "start: windowed");
    LogInstanceLock(lock);

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return FailStart(std::string("no display (SDL video): ") + SDL_GetError());
    }
    platform.sdlStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    LogLine("video: driver %s", driver != nullptr ? driver : "(none)");
    if (OnlyAnInvisibleDriver(driver)) {
        return FailStart(std::string("no display (SDL found only the invisible video driver ") +
                         (driver != nullptr ? driver : "(none)") + ")");
    }
    StartKeys();
    std::string why;
    if (!OpenWindow(&why)) {
        return FailStart(why);
    }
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
