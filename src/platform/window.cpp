// The window, its renderer and its events, over SDL2: shown, presented,
// pumped, and held while it is inactive.
#include "window.h"

#include <SDL.h>

#include "back_buffer.h"
#include "keys.h"
#include "log.h"
#include "music.h"
#include "platform.h"
#include "window_focus.h"

namespace {

constexpr int WindowWidth = ScreenWidth;
constexpr int WindowHeight = ScreenHeight;

struct WindowState {
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool closed = false;
    bool focused = true;
    bool minimised = false;
    bool hidden = false;
};

WindowState state;

bool IsActive()
{
    return state.focused && !state.minimised && !state.hidden;
}

std::string SdlReason(const char* what)
{
    return std::string(what) + ": " + SDL_GetError();
}

void LogActivityChange(bool wasActive)
{
    if (wasActive != IsActive()) {
        LogLine(IsActive() ? "window active: the game goes on" : "window inactive: the game holds");
    }
}

// Where the system tells the focus itself (the browser's canvas), it is
// read at every look at the events.
void ReadSystemFocus()
{
    const bool wasActive = IsActive();
    if (ReadFocus(&state.focused)) {
        LogActivityChange(wasActive);
    }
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

void HandleWindowEvent(const SDL_WindowEvent& event)
{
    if (event.windowID != state.windowId) {
        return;
    }
    const bool wasActive = IsActive();
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        CloseWindow();
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!FocusFromEvents) {
            return;
        }
        state.focused = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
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
    LogActivityChange(wasActive);
}

void HandleEvent(const SDL_Event& event)
{
    if (event.type == SDL_QUIT) {
        CloseWindow();
    } else if (event.type == SDL_WINDOWEVENT) {
        HandleWindowEvent(event.window);
    } else {
        HandleControllerEvent(event);
    }
}

void HandlePendingEvents()
{
    SDL_Event event;
    while (!state.closed && SDL_PollEvent(&event) != 0) {
        HandleEvent(event);
    }
    ReadSystemFocus();
}

// Where a window manager decides the focus, the window is active only once
// it has been given the focus: a manager that leaves another window active
// sends no loss of focus, since the window never had it. Without a window
// manager, SDL gives an X11 window the focus itself; the invisible drivers
// (dummy, offscreen) never report a focus, and there the game runs on. In
// the browser the page says at once.
void ReadFocusOnceShown()
{
    SDL_PumpEvents();
    state.focused = FocusAtShow();
    HandlePendingEvents();
    if (FocusFromEvents && !IsInvisibleVideoDriver(SDL_GetCurrentVideoDriver()) && !state.closed) {
        state.focused = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }
    if (!state.closed && !IsActive()) {
        LogLine("window shown inactive: the game holds");
    }
}

// Held, the game sleeps between looks at its events rather than waiting in
// SDL_WaitEvent. During that wait SDL 2.26's X11 driver answers each event
// with a wake-up message to the window over a second display connection;
// when the event is the close, the window destroyed at once can overtake
// that message, and the X server's "bad window" reply makes Xlib end the
// process with exit code 1.
constexpr Uint32 HeldLookMs = 10;

// Holds the caller, asleep between looks at the window's events, while the
// window is open and inactive (unfocused, minimised or hidden).
void WaitWhileInactive()
{
    while (!state.closed && !IsActive()) {
        SDL_Event event;
        if (SDL_PollEvent(&event) != 0) {
            HandleEvent(event);
        } else {
            // In the browser SDL_Delay gives the thread back to the page.
            SDL_Delay(HeldLookMs);
            ReadSystemFocus();
            // The tune plays on while the game holds, and one waiting for
            // its soundfont starts when that arrives.
            UpdateMusic();
        }
    }
}

}  // namespace

bool IsInvisibleVideoDriver(const char* driver)
{
    return driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0);
}

bool OpenWindow(std::string* why)
{
    state = WindowState{};
    HintWindow();
    // Made hidden and shown once the renderer exists: a renderer may have to
    // remake the window, which would otherwise flash it away and back.
    state.window = SDL_CreateWindow("DxLib", SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                    WindowWidth, WindowHeight, SDL_WINDOW_HIDDEN);
    if (state.window == nullptr) {
        *why = SdlReason("cannot create the window");
        return false;
    }
    state.windowId = SDL_GetWindowID(state.window);

    state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (state.renderer == nullptr) {
        LogLine("renderer: no accelerated one (%s); trying the software renderer", SDL_GetError());
        state.renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    }
    if (state.renderer == nullptr) {
        *why = SdlReason("cannot create a renderer");
        DestroyWindow();
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(state.renderer, &info) == 0) {
        LogLine("renderer: %s%s%s", info.name, (info.flags & SDL_RENDERER_ACCELERATED) ? ", accelerated" : "",
                (info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : "");
    }
    state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      WindowWidth, WindowHeight);
    if (state.texture == nullptr) {
        *why = SdlReason("cannot create the screen texture");
        DestroyWindow();
        return false;
    }

    SDL_ShowWindow(state.window);
    // Black until the first frame arrives.
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    SDL_RenderPresent(state.renderer);
    LogLine("window: \"DxLib\", %dx%d", WindowWidth, WindowHeight);
    ReadFocusOnceShown();
    return true;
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

bool WindowClosed()
{
    return state.closed;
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
        UpdateMusic();
        HandlePendingEvents();
        WaitWhileInactive();
    }
    return state.closed ? -1 : 0;
}
