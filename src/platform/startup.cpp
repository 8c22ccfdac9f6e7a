// Start-up and shutdown of the whole platform layer: a look for another
// copy, SDL and the window, the single-instance lock and the log, the keys,
// in that order, then once the first frame is shown the controllers and the
// music, and back again; and the end at once when the display goes away.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "display_options.h"
#include "ending.h"
#include "frame_pump.h"
#include "game_music.h"
#include "image_prefetch.h"
#include "drawing.h"
#include "instance_lock.h"
#include "keys.h"
#include "log.h"
#include "paths.h"
#include "system_operations.h"
#include "startup.h"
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
    // The game's images as this system's paths, in its load order, as the
    // game told them (ExpectImageFiles): what is decoded ahead.
    std::vector<std::string> imagesExpected;
    // What the first frame does not wait for has been started since.
    bool restStarted = false;
};

PlatformState platform;

// The log's name among the game's files (paths.h says which folder).
constexpr const char* LogFileName = "Log.txt";

void OpenTheLog(LogMode mode)
{
    LogOpen(MapGamePath(LogFileName).c_str(), mode);
}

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

// Opens the log as a copy refused by the running one: never when the
// Log.txt here is the running copy's own, else only to add its reason.
void OpenLogRefused(const InstanceLock& lock)
{
    platform.lockTaken = true;
    if (!lock.logWrittenByAnother) {
        OpenTheLog(LogMode::Append);
    }
}

// Takes the one-copy lock and opens the log: anew when the lock is ours (or
// no place can hold it), after the lines start-up kept, unless another
// running copy writes the Log.txt here, which is then only added to; as a
// refused copy when another copy runs.
InstanceLock TakeLockAndOpenLog()
{
    InstanceLock lock = AcquireInstanceLock();
    platform.lockTaken = true;
    platform.lockHandle = lock.handle;
    if (lock.anotherCopyRuns) {
        OpenLogRefused(lock);
    } else {
        OpenTheLog(lock.logWrittenByAnother ? LogMode::Append : LogMode::Recreate);
    }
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
    // The images decoded ahead are let go first: the thread may hold a
    // file open, and a start short of descriptors needs it for the log.
    EndImagePrefetch();
    TellPlayer(Telling::Failure, "moonline: cannot start: " + reason + "\n" + whatToDo);
    if (!platform.lockTaken) {
        TakeLockAndOpenLog();
    }
    LogLine("start failed: %s", reason.c_str());
    TearDown();
    LogClose();
    return -1;
}

// A second copy brings the running one forward, and ends as it always has.
int RefuseSecondCopy(const InstanceLock& lock)
{
    BringRunningCopyForward(lock);
    return FailStart(lock.why, CloseTheOtherCopy);
}

// SDL falls back to an invisible driver when it finds no display; that is a
// failed start, unless someone asked for that driver by name.
bool OnlyAnInvisibleDriver(const char* driver)
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return driver == nullptr || (IsInvisibleVideoDriver(driver) && (asked == nullptr || asked[0] == '\0'));
}

// The log says which folder the game's files come from when it is not the
// working folder. Started from a folder without data/ (the checkout's root,
// or a zip opened in Explorer), the game shows no pictures and plays no
// tune, as for any asset missing; the player is told once why the window
// stays black, and the game starts all the same.
void TellOfTheDataFolder()
{
    const GameFolder& folder = FindGameFolder();
    if (folder.besideProgram) {
        LogLine("data: none in the working folder; the game's files are the program's folder's, %s",
                folder.path.c_str());
    }
    if (folder.hasData) {
        return;
    }
    const std::string data = MapGamePath("data");
    LogLine("data: no folder %s in %s; the game shows no pictures and plays no tune", data.c_str(),
            folder.path.c_str());
    TellPlayerInPassing("moonline: no data folder in " + folder.path +
                        ": the game shows no pictures and plays no tune\n" + StartInTheGameFolder);
}

}  // namespace

// The game asks for a window; full screen is the player's choice, on the
// command line.
void UseWindowedMode(int /*flag*/) {}

void ExpectImageFiles(const char* const* paths, int count)
{
    platform.imagesExpected.clear();
    for (int i = 0; i < count; ++i) {
        platform.imagesExpected.push_back(MapGamePath(paths[i]));
    }
}

int StartPlatform()
{
    // A signal ends a copy still waiting for its display, and once the
    // window is up closes it.
    WatchEndingSignals();
    // A second copy ends at once, before it opens anything, and leaves the
    // running copy's log alone (or, where it cannot tell the log is that
    // copy's, only adds its reason to it). The lock is not kept through
    // SDL's start, which on a display that does not answer waits for ever:
    // such a copy must not keep others from starting. It is
    // taken for good once the window is up, and only then is Log.txt made
    // anew; until then the log's lines are kept.
    InstanceLock look = AcquireInstanceLock();
    if (look.anotherCopyRuns) {
        OpenLogRefused(look);
        return RefuseSecondCopy(look);
    }
    if (LockHeldThroughStartUp) {
        platform.lockTaken = true;
        platform.lockHandle = look.handle;
        OpenTheLog(LogMode::Recreate);
    } else {
        ReleaseInstanceLock(look.handle);
        LogKeep();
    }
    LogLine(ChosenDisplayOptions().fullscreen ? "start: full screen" : "start: windowed");
    if (!ChosenDisplayOptions().lowLatency) {
        LogLine("start: each frame waits after its drawing");
    }
    platform.restStarted = false;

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
    // thread go. Not before SDL's start: on a desktop with no session bus,
    // SDL's video starts one through a child process, and a child forked
    // while another thread allocates can hang before it runs anything.
    StartImagePrefetch("", platform.imagesExpected);
    StartKeys();
    std::string why;
    if (!OpenWindow(&why)) {
        return FailStart(why, DisplayOptionsRefused() ? "" : TryAnotherRenderer);
    }
    ReadFocusOnceShown(FinishStartUp);
    EndingSignalsCloseTheWindow();

    const InstanceLock lock = LockHeldThroughStartUp ? look : TakeLockAndOpenLog();
    if (lock.anotherCopyRuns) {
        // Another copy got its window up first.
        return RefuseSecondCopy(lock);
    }
    LogInstanceLock(lock);
    TellOfTheDataFolder();
    SDL_DisableScreenSaver();
    return 0;
}

// The controllers and the sound: SDL's look through the system's devices,
// and the audio driver's probe and the soundfont's load on the opener's
// thread, would hold up the first frame or take its processor.
void FinishStartUp()
{
    if (platform.restStarted || !platform.sdlStarted) {
        return;
    }
    platform.restStarted = true;
    StartControllers();
    StartMusic();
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
