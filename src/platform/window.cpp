// The window, its message pump and the keyboard, over SDL2; and the start
// and end of the whole platform layer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "back_buffer.h"
#include "instance_lock.h"
#include "key_table.h"
#include "log.h"
#include "music.h"
#include "platform.h"

namespace {

constexpr int WindowWidth = ScreenWidth;
constexpr int WindowHeight = ScreenHeight;

struct WindowState {
    bool windowed = false;
    int lockFd = -1;
    bool sdlStarted = false;
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    const Uint8* keys = nullptr;
    bool closed = false;
    // The window counts as active from the start: without a window manager
    // no focus event may ever come, so only a reported loss of focus, a
    // minimise or a hide makes it inactive.
    bool focused = true;
    bool minimised = false;
    bool hidden = false;
};

WindowState state;

bool IsActive()
{
    return state.focused && !state.minimised && !state.hidden;
}

void DestroyWindow()
{
    if (state.texture != nullptr) {
        SDL_DestroyTexture(state.texture);
        state.texture = nullptr;
    }
    if (state.renderer != nullptr) {
        SDL_DestroyRenderer(state.renderer);
        state.renderer = nullptr;
    }
    if (state.window != nullptr) {
        SDL_DestroyWindow(state.window);
        state.window = nullptr;
    }
}

// Undoes whatever StartPlatform has set up so far, in reverse order.
void TearDown()
{
    EndMusic();
    DestroyWindow();
    if (state.sdlStarted) {
        SDL_Quit();
        state.sdlStarted = false;
    }
    ReleaseInstanceLock(state.lockFd);
    state.lockFd = -1;
    state.keys = nullptr;
}

int FailStart(const std::string& reason)
{
    std::fprintf(stderr, "moonline: cannot start: %s\n", reason.c_str());
    LogLine("start failed: %s", reason.c_str());
    TearDown();
    LogClose();
    return -1;
}

std::string SdlReason(const char* what)
{
    return std::string(what) + ": " + SDL_GetError();
}

void CloseWindow()
{
    if (!state.closed) {
        state.closed = true;
        LogLine("window closed");
        // The window goes at once; EndPlatform releases the rest.
        DestroyWindow();
    }
}

void HandleEvent(const SDL_Event& event)
{
    if (event.type == SDL_QUIT) {
        CloseWindow();
        return;
    }
    if (event.type != SDL_WINDOWEVENT || event.window.windowID != state.windowId) {
        return;
    }
    const bool wasActive = IsActive();
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        CloseWindow();
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        state.focused = false;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        state.focused = true;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        state.minimised = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        state.minimised = false;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        state.hidden = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
        state.hidden = false;
        break;
    default:
        return;
    }
    if (wasActive != IsActive()) {
        LogLine(IsActive() ? "window active: the game goes on" : "window inactive: the game holds");
    }
}

// Holds the caller, asleep in SDL_WaitEvent, while the window is inactive
// and open. The tune plays on meanwhile on its own thread.
void WaitWhileInactive()
{
    while (!state.closed && !IsActive()) {
        SDL_Event event;
        if (SDL_WaitEvent(&event) != 0) {
            HandleEvent(event);
        } else {
            SDL_Delay(10);  // an error in the event queue: do not spin on it
        }
    }
}

}  // namespace

void UseWindowedMode(int flag)
{
    state.windowed = flag != 0;
}

int StartPlatform()
{
    // The lock comes before the log: a second copy started in the same
    // folder must not wipe the running copy's Log.txt, so it only adds its
    // reason to the end.
    // Only another running copy stops the start.
    const InstanceLock lock = AcquireInstanceLock(InstanceLockFolders());
    if (lock.anotherCopyRuns) {
        LogOpen("Log.txt", LogMode::Append);
        return FailStart(lock.why);
    }
    state.lockFd = lock.fd;
    LogOpen("Log.txt", LogMode::Recreate);
    LogLine("start: %s", state.windowed ? "windowed" : "full screen");
    LogInstanceLock(lock);
    state.closed = false;
    state.focused = true;
    state.minimised = false;
    state.hidden = false;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return FailStart(SdlReason("no display (SDL video)"));
    }
    state.sdlStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    LogLine("video: driver %s", driver != nullptr ? driver : "(none)");
    // SDL falls back to an invisible driver when it finds no display; that
    // is a failed start, unless someone asked for that driver by name.
    if (driver == nullptr ||
        ((std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
         (asked == nullptr || asked[0] == '\0'))) {
        return FailStart(std::string("no display (SDL found only the invisible video driver ") +
                         (driver != nullptr ? driver : "(none)") + ")");
    }

    // Made hidden and shown once the renderer exists: a renderer may have to
    // remake the window, which would otherwise flash it away and back.
    const Uint32 windowFlags = SDL_WINDOW_HIDDEN | (state.windowed ? 0u : Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
    state.window = SDL_CreateWindow("DxLib", SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                    WindowWidth, WindowHeight, windowFlags);
    if (state.window == nullptr) {
        return FailStart(SdlReason("cannot create the window"));
    }
    state.windowId = SDL_GetWindowID(state.window);

    state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (state.renderer == nullptr) {
        LogLine("renderer: no accelerated one (%s); trying the software renderer", SDL_GetError());
        state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    }
    if (state.renderer == nullptr) {
        return FailStart(SdlReason("cannot create a renderer"));
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(state.renderer, &info) == 0) {
        LogLine("renderer: %s%s%s", info.name, (info.flags & SDL_RENDERER_ACCELERATED) ? ", accelerated" : "",
                (info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : "");
    }
    // Full screen shows the 640x480 picture scaled up, letterboxed.
    if (!state.windowed && SDL_RenderSetLogicalSize(state.renderer, WindowWidth, WindowHeight) != 0) {
        return FailStart(SdlReason("cannot scale to the screen"));
    }
    state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      WindowWidth, WindowHeight);
    if (state.texture == nullptr) {
        return FailStart(SdlReason("cannot create the screen texture"));
    }

    SDL_ShowWindow(state.window);
    // Black until the first frame arrives.
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    SDL_RenderPresent(state.renderer);

    SDL_DisableScreenSaver();
    state.keys = SDL_GetKeyboardState(nullptr);
    LogLine("window: \"DxLib\", %dx%d", WindowWidth, WindowHeight);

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

void PresentFrame()
{
    if (state.renderer == nullptr) {
        return;
    }
    SDL_UpdateTexture(state.texture, nullptr, BackBufferPixels(), WindowWidth * static_cast<int>(sizeof(Uint32)));
    SDL_RenderClear(state.renderer);
    SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr);
    SDL_RenderPresent(state.renderer);
}

int PumpMessages()
{
    if (!state.closed) {
        SDL_Event event;
        while (!state.closed && SDL_PollEvent(&event) != 0) {
            HandleEvent(event);
        }
        WaitWhileInactive();
    }
    return state.closed ? -1 : 0;
}

int KeyHeld(int scanCode)
{
    WaitWhileInactive();
    const SDL_Scancode key = SdlScancodeForKey(scanCode);
    if (state.closed || state.keys == nullptr || key == SDL_SCANCODE_UNKNOWN) {
        return 0;
    }
    return state.keys[key] != 0 ? 1 : 0;
}
