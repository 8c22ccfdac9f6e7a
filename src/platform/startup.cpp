// Start-up and shutdown of the whole platform layer: a look for another
// copy, SDL and the window, the single-instance lock and the log, the keys
// and the music, in that order, and back again; and the end at once when
// the display goes away.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <SDL.h>

#include "display_options.h"
#include "ending.h"
#include "frame_pump.h"
#include "game_music.h"
#include "image_prefetch.h"
#include "images.h"
#include "instance_lock.h"
#include "keys.h"
#include "log.h"
#include "paths.h"
#include "platform.h"
#include "tell_player.h"
#include "window.h"

namespace {

struct PlatformState {
    int lockHandle = -1;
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
    EndTelling();
    EndImagePrefetch();
    platform.soundLeftAtWork = !EndMusic();
    EndKeys();
    DestroyWindow();
    if (platform.sdlStarted && !platform.soundLeftAtWork) {
        SDL_Quit();
        platform.sdlStarted = false;
    }
    ReleaseInstanceLock(platform.lockHandle);
    platform.lockHandle = -1;
    platform.lockTaken = false;
}

// Takes the one-copy lock and opens the log: anew when the lock is ours (or
// no place can hold it), after the lines start-up kept; only added to when
// another copy runs, whose log it is.
InstanceLock TakeLockAndOpenLog()
{
    InstanceLock lock = AcquireInstanceLock();
    platform.lockTaken = true;
    platform.lockHandle = lock.handle;
    LogOpen("Log.txt", lock.anotherCopyRuns ? LogMode::Append : LogMode::Recreate);
    return lock;
}

// What to do about each failed start, a line the player reads under its
// reason.
constexpr const char* CloseTheOtherCopy = "moonline: play in the copy already running, or close it and start again\n";
constexpr const char* StartOnADesktop =
    "moonline: start it on a desktop with a screen (on Linux, where DISPLAY or WAYLAND_DISPLAY is set)\n";
constexpr const char* TryAnotherRenderer =
    "moonline: update the graphics driver, or start it with SDL_RENDER_DRIVER=software set\n";

// The player is told the reason and what to do (a refused scale's usage
// follows from main); Log.txt keeps the reason.
int FailStart(const std::string& reason, const char* whatToDo)
{
    TellPlayer(Telling::Failure, "moonline: cannot start: " + reason + "\n" + whatToDo);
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

// Started from a folder without data/ (the checkout's root, or a zip opened
// in Explorer), the game shows no pictures and plays no tune, as for any
// asset missing; the player is told once why the window stays black, and
// the game starts all the same.
void TellOfAMissingDataFolder()
{
    std::error_code failed;
    const std::filesystem::path data = MapGamePath("data");
    if (std::filesystem::is_directory(data, failed)) {
        return;
    }
    const std::string here = std::filesystem::current_path(failed).string();
    LogLine("data: no folder %s in %s; the game shows no pictures and plays no tune", data.string().c_str(),
            here.c_str());
    TellPlayerInPassing("moonline: no data folder in " + here + ": the game shows no pictures and plays no tune\n" +
                        StartInTheGameFolder);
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
        return FailStart(look.why, CloseTheOtherCopy);
    }
    if (LockHeldThroughStartUp) {
        platform.lockTaken = true;
        platform.lockHandle = look.handle;
        LogOpen("Log.txt", LogMode::Recreate);
    } else {
        ReleaseInstanceLock(look.handle);
        LogKeep();
    }
    LogLine(ChosenDisplayOptions().fullscreen ? "start: full screen" : "start: windowed");

    WatchDisplay();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return FailStart(std::string("no display (SDL video): ") + SDL_GetError(), StartOnADesktop);
    }
    platform.sdlStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    LogLine("video: driver %s", driver != nullptr ? driver : "(none)");
    if (OnlyAnInvisibleDriver(driver)) {
        // What kept SDL from the display, where trying it shows.
        const std::string fault = DisplayFault();
        return FailStart(!fault.empty() ? fault
                                        : std::string("no display (SDL found only the invisible video driver ") +
                                              (driver != nullptr ? driver : "(none)") + ")",
                         StartOnADesktop);
    }
    // The game's images are decoded while the window is made, which takes
    // far longer; its loads then find them ready. The last of them lets the
    // thread go.
    StartImagePrefetch(MapGamePath("data\\"), {"num.png", "BG.png", "Moon.png", "Dot.png", "HP.png",
                                                "Score.png", "Gameover.png", "Title.png", "Item.png"});
    StartKeys();
    std::string why;
    if (!OpenWindow(&why)) {
        return FailStart(why, DisplayOptionsRefused() ? "" : TryAnotherRenderer);
    }
    ReadFocusOnceShown();
    EndingSignalsCloseTheWindow();

    const InstanceLock lock = LockHeldThroughStartUp ? look : TakeLockAndOpenLog();
    if (lock.anotherCopyRuns) {
        // Another copy got its window up first.
        return FailStart(lock.why, CloseTheOtherCopy);
    }
    LogInstanceLock(lock);
    TellOfAMissingDataFolder();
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
    ReleaseInstanceLock(platform.lockHandle);
    platform.lockHandle = -1;
    std::fprintf(stderr, "moonline: display lost: %s\n", why.c_str());
    LogLine("display lost: %s", why.c_str());
    LogClose();
    std::fflush(nullptr);
    std::_Exit(LostDisplayExitCode);
}
