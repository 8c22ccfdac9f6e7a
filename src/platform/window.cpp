// The window and its renderer over SDL2: shown, presented, and told what
// the window system says of it (the frame pump, frame_pump.cpp, hands on
// its events).
#include "window.h"

#include <algorithm>

#include <SDL.h>

#include "clock_source.h"
#include "display_options.h"
#include "display_scale.h"
#include "drawing.h"
#include "frame_changes.h"
#include "log.h"
#include "system_operations.h"
#include "whole_update.h"
#include "window_focus.h"
#include "window_icon.h"

namespace {

struct WindowState {
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Frames go to the window's own pixels, sent to the screen where they
    // changed, rather than through the renderer (see DrawsOnTheProcessor).
    bool throughSurface = false;
    // The window's own scale; 0 in full screen, where the frame takes the
    // largest that fits.
    int scale = 1;
    // True when no option chose the scale: the window then follows the
    // natural scale of the display it is on.
    bool naturalScale = false;
    bool closed = false;
    bool focused = true;
    bool minimised = false;
    bool hidden = false;
    // What the frame is presented from may not hold the last frame: the
    // screen texture (none uploaded yet, or the renderer lost its textures'
    // contents), or the window's pixels' copy of it (none shown yet).
    bool textureStale = true;
    // A frame has been shown since the window opened.
    bool presented = false;
    // Pixels have gone to the window since TakeFrameSent last asked.
    bool frameSent = false;
    // The window may not show the last frame presented: none is yet, or
    // the window system asks for it again (exposed, restored, resized, on
    // another display, the renderer's contents lost).
    bool presentStale = true;
    // How frames go to the screen whole.
    WholeUpdate wholeUpdate;
};

WindowState state;

std::string SdlReason(const char* what)
{
    return std::string(what) + ": " + SDL_GetError();
}

void LogActivityChange(bool wasActive)
{
    if (wasActive != WindowActive()) {
        LogLine(WindowActive() ? "window active: the game goes on" : "window inactive: the game holds");
    }
}

// The natural scale of a display, no larger than fits its usable area.
int NaturalScaleOn(int display)
{
    int scale = NaturalScale(display);
    // The usable area is a round trip to the display or more: only asked
    // for when there is a larger scale to cut down.
    SDL_Rect usable{};
    if (scale > 1 && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
        scale = std::min(scale, std::max(1, LargestScaleWithin(usable.w, usable.h)));
    }
    return scale;
}

// Moved to a display of another scale, a window at its natural scale takes
// that display's.
void FollowDisplay()
{
    if (!state.naturalScale) {
        return;
    }
    const int display = SDL_GetWindowDisplayIndex(state.window);
    const int scale = display < 0 ? state.scale : NaturalScaleOn(display);
    if (scale != state.scale) {
        state.scale = scale;
        SDL_SetWindowSize(state.window, ScreenWidth * scale, ScreenHeight * scale);
        LogLine("window: display %d, %dx%d (each pixel %dx%d)", display, ScreenWidth * scale, ScreenHeight * scale,
                scale, scale);
    }
}

// True when the event asks the game to end (the close box).
bool HandleWindowEvent(const SDL_WindowEvent& event)
{
    if (event.windowID != state.windowId) {
        return false;
    }
    const bool wasActive = WindowActive();
    switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        state.presentStale = true;
        return false;
    default:
        break;
    }
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        return true;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!FocusFromEvents) {
            return false;
        }
        state.focused = event.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        state.minimised = true;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        state.minimised = false;
        state.presentStale = true;
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        state.hidden = true;
        break;
    case SDL_WINDOWEVENT_SHOWN:
        state.hidden = false;
        state.presentStale = true;
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        state.presentStale = true;
        FollowDisplay();
        return false;
    default:
        return false;
    }
    LogActivityChange(wasActive);
    return false;
}

// The window's scale as the options ask: false, with the reason, when the
// scale asked for does not fit the screen.
bool ChooseScale(const DisplayOptions& options, std::string* why)
{
    state.naturalScale = false;
    if (options.fullscreen) {
        state.scale = 0;
        return true;
    }
    if (options.scale == 0) {
        state.naturalScale = true;
        state.scale = NaturalScaleOn(0);
        return true;
    }
    state.scale = options.scale;
    SDL_Rect screen{};
    if (SDL_GetDisplayBounds(0, &screen) != 0) {
        return true;
    }
    const int largest = LargestScaleWithin(screen.w, screen.h);
    if (largest < options.scale) {
        *why = "--scale " + std::to_string(options.scale) + " does not fit the screen (" + std::to_string(screen.w) +
               "x" + std::to_string(screen.h) + "): at most " + std::to_string(std::max(1, largest));
        return false;
    }
    return true;
}

void LogOpened()
{
    if (state.scale == 0) {
        int width = 0;
        int height = 0;
        if (state.renderer != nullptr) {
            SDL_GetRendererOutputSize(state.renderer, &width, &height);
        } else {
            SDL_GetWindowSize(state.window, &width, &height);
        }
        const FramePlace place = PlaceFrame(width, height);
        LogLine("window: \"DxLib\", full screen %dx%d (each pixel %dx%d)", width, height, place.scale, place.scale);
    } else if (state.scale == 1) {
        LogLine("window: \"DxLib\", %dx%d", ScreenWidth, ScreenHeight);
    } else {
        LogLine("window: \"DxLib\", %dx%d (each pixel %dx%d)", ScreenWidth * state.scale, ScreenHeight * state.scale,
                state.scale, state.scale);
    }
}

SDL_Renderer* MakeRenderer()
{
    SDL_Renderer* renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        LogLine("renderer: no accelerated one (%s); trying the software renderer", SDL_GetError());
        renderer = SDL_CreateRenderer(state.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    }
    return renderer;
}

// The window's own pixels, when they take the frame's 32 bits as they are
// (red to blue from the top byte down) or with red and blue the other way
// round (the page's canvas), said in *swapRedBlue.
SDL_Surface* FrameSurface(bool* swapRedBlue = nullptr)
{
    SDL_Surface* surface = SDL_GetWindowSurface(state.window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4 || surface->format->Gmask != 0x0000FF00) {
        return nullptr;
    }
    const Uint32 red = surface->format->Rmask;
    const Uint32 blue = surface->format->Bmask;
    const bool same = red == 0x00FF0000 && blue == 0x000000FF;
    const bool swapped = red == 0x000000FF && blue == 0x00FF0000;
    if (swapRedBlue != nullptr) {
        *swapRedBlue = swapped;
    }
    return same || swapped ? surface : nullptr;
}

// On X11 (and SDL's invisible drivers) frames go through the window's own
// pixels, sent to the screen only where they changed: a few small
// rectangles a frame in play, nothing on a standing screen. A renderer
// would copy, scale and present the whole window every frame, which on a
// machine without a GPU driver (Mesa's software GL) costs most of a core
// at --scale 3, and making its GL context is the slowest part of the start.
// On Windows they are a GDI bitmap, blitted where the frame changed (under
// Wine, a small X11 picture each). In the page they are a 2D canvas, put
// whole when the frame changed, which costs the browser far less than a
// WebGL one. Elsewhere, and should the window's pixels not take the frame,
// the renderer.
bool PresentThroughWindowPixels()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || (SDL_strcmp(driver, "x11") != 0 && SDL_strcmp(driver, "windows") != 0 &&
                              SDL_strcmp(driver, "emscripten") != 0 && !IsInvisibleVideoDriver(driver))) {
        return false;
    }
    // The window's pixels themselves, not a texture of SDL's own behind them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (FrameSurface() == nullptr) {
        return false;
    }
    LogLine("present: the window's own pixels, sent where the frame changed");
    return true;
}

// The renderer and its screen texture; false, with the reason, when either
// cannot be made.
bool OpenRenderer(std::string* why)
{
    state.renderer = MakeRenderer();
    if (state.renderer == nullptr) {
        *why = SdlReason("cannot create a renderer");
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(state.renderer, &info) == 0) {
        LogLine("renderer: %s%s%s", info.name, (info.flags & SDL_RENDERER_ACCELERATED) ? ", accelerated" : "",
                (info.flags & SDL_RENDERER_PRESENTVSYNC) ? ", vsync" : "");
    }
    state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      ScreenWidth, ScreenHeight);
    if (state.texture == nullptr) {
        *why = SdlReason("cannot create the screen texture");
        return false;
    }
    return true;
}

// A frame through the renderer: uploaded to the screen texture when
// `pixels` are given (else the texture holds it already), and presented
// whole at the largest whole scale the window holds, centred on black.
void PresentThroughRenderer(const std::uint32_t* pixels)
{
    state.presentStale = false;
    if (pixels != nullptr) {
        SDL_UpdateTexture(state.texture, nullptr, pixels, ScreenWidth * static_cast<int>(sizeof(Uint32)));
        state.textureStale = false;
    }
    // The window's own scale, or full screen's.
    int width = ScreenWidth;
    int height = ScreenHeight;
    SDL_GetRendererOutputSize(state.renderer, &width, &height);
    const FramePlace place = PlaceFrame(width, height);
    const SDL_Rect into{place.x, place.y, place.width, place.height};
    // Black around it in full screen, drawn as the bands beside the frame
    // rather than a clear of the whole screen under it: a software renderer
    // pays for every pixel it touches.
    const SDL_Rect bands[] = {
        {0, 0, width, place.y},
        {0, place.y + place.height, width, height - place.y - place.height},
        {0, place.y, place.x, place.height},
        {place.x + place.width, place.y, width - place.x - place.width, place.height},
    };
    for (const SDL_Rect& band : bands) {
        if (band.w > 0 && band.h > 0) {
            SDL_RenderFillRect(state.renderer, &band);
        }
    }
    SDL_RenderCopy(state.renderer, state.texture, nullptr, &into);
    SDL_RenderPresent(state.renderer);
    state.frameSent = true;
}

// A frame through the window's own pixels: all of it, black around it,
// when the window asks for it again; else only what changed.
void PresentThroughSurface(const std::uint32_t* pixels, const FrameChanges& changes)
{
    bool swap = false;
    SDL_Surface* surface = FrameSurface(&swap);
    if (surface == nullptr) {
        // Shown whole once the window's pixels can be had again.
        state.textureStale = true;
        state.presentStale = true;
        return;
    }
    // The window's pixels as they are now: a window manager, xrandr or the
    // system may have made the window smaller than the game asked for.
    const FramePlace place = PlaceFrame(surface->w, surface->h);
    const FrameTarget to{static_cast<std::uint32_t*>(surface->pixels),
                         surface->pitch / static_cast<int>(sizeof(std::uint32_t)), surface->w, surface->h};
    state.textureStale = false;
    if (state.presentStale) {
        state.presentStale = false;
        SDL_FillRect(surface, nullptr, 0);
        CopyFrameScaled(pixels, FrameRect{0, 0, ScreenWidth, ScreenHeight}, place.scale, to, place.x, place.y, swap);
        UpdateWindowWhole(state.wholeUpdate, state.window, nullptr, 0);
        state.frameSent = true;
        return;
    }
    SDL_Rect sent[MostFrameRects];
    int sending = 0;
    for (int i = 0; i < changes.count; ++i) {
        const FrameRect written = CopyFrameScaled(pixels, changes.rects[i], place.scale, to, place.x, place.y, swap);
        if (written.width > 0) {
            sent[sending++] = SDL_Rect{written.x, written.y, written.width, written.height};
        }
    }
    if (sending > 0) {
        UpdateWindowWhole(state.wholeUpdate, state.window, sent, sending);
        state.frameSent = true;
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
    if (!ChooseScale(ChosenDisplayOptions(), why)) {
        RefuseDisplayOptions();
        return false;
    }
    HintWindow();
    // Every game pixel a sharp square, however large.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Made hidden and shown once the renderer exists: a renderer may have to
    // remake the window, which would otherwise flash it away and back.
    const int scale = std::max(1, state.scale);
    const Uint32 fullscreen = state.scale == 0 ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0U;
    const Uint32 flags = SDL_WINDOW_HIDDEN | fullscreen;
    state.window = SDL_CreateWindow("DxLib", SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                                    ScreenWidth * scale, ScreenHeight * scale, flags);
    if (state.window == nullptr) {
        *why = SdlReason("cannot create the window");
        return false;
    }
    state.windowId = SDL_GetWindowID(state.window);
    ShowWindowIcon(state.window);

    state.throughSurface = PresentThroughWindowPixels();
    bool paintedBlack = false;
    if (state.throughSurface) {
        state.wholeUpdate = PrepareWholeUpdate(state.window);
        paintedBlack = PaintBlackBehindFrames(state.window);
    }
    if (!state.throughSurface && !OpenRenderer(why)) {
        DestroyWindow();
        return false;
    }

    SDL_ShowWindow(state.window);
    // Black until the first frame arrives: painted by the window system
    // where it will, else a black frame of the game's own.
    if (state.throughSurface) {
        if (SDL_Surface* surface = paintedBlack ? nullptr : FrameSurface()) {
            SDL_FillRect(surface, nullptr, 0);
            SDL_UpdateWindowSurface(state.window);
        }
    } else {
        SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
        SDL_RenderClear(state.renderer);
        SDL_RenderPresent(state.renderer);
    }
    LogOpened();
    state.focused = FocusAtShow();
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
    if (state.window == nullptr || (state.renderer == nullptr && !state.throughSurface)) {
        return;
    }
    NoteFrameShown();
    // A frame the same as the last one (the title screen's, standing) is
    // in the texture or the window's pixels already, and on the screen
    // unless the window system asked for it again: then nothing is copied
    // or presented.
    FrameChanges changes;
    const std::uint32_t* pixels = TakeFrame(changes);
    const bool same = changes.count == 0;
    if (same && !state.textureStale && !state.presentStale) {
        return;
    }
    if (state.throughSurface) {
        PresentThroughSurface(pixels, changes);
    } else {
        PresentThroughRenderer(same && !state.textureStale ? nullptr : pixels);
    }
    state.presented = true;
}

bool TakeWindowEvent(const SDL_Event& event)
{
    if (event.type == SDL_QUIT) {
        return true;
    }
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
        state.textureStale = true;
        state.presentStale = true;
        return false;
    }
    return event.type == SDL_WINDOWEVENT && HandleWindowEvent(event.window);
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

bool WindowActive()
{
    return state.focused && !state.minimised && !state.hidden;
}

bool WindowPresented()
{
    return state.presented;
}

bool TakeFrameSent()
{
    const bool sent = state.frameSent;
    state.frameSent = false;
    return sent;
}

void ReadSystemFocus()
{
    const bool wasActive = WindowActive();
    if (ReadFocus(&state.focused)) {
        LogActivityChange(wasActive);
    }
}

void SettleFocusOnceShown()
{
    if (FocusFromEvents && !IsInvisibleVideoDriver(SDL_GetCurrentVideoDriver()) && !state.closed) {
        state.focused = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }
    if (!state.closed && !WindowActive()) {
        LogLine("window shown inactive: the game holds");
    }
}

void ShowLastFrameAgain()
{
    if (state.closed || !state.presented || !state.presentStale) {
        return;
    }
    if (state.throughSurface) {
        // The back buffer holds the last frame: the game has not drawn
        // into it since.
        PresentThroughSurface(BackBufferPixels(), FrameChanges{});
    } else {
        // The texture holds the last frame, unless the renderer lost it:
        // then the back buffer, which the game has not drawn into since.
        PresentThroughRenderer(state.textureStale ? BackBufferPixels() : nullptr);
    }
}
