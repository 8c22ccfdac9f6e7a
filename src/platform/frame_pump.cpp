// The frame pump: each look at SDL's events, once a frame and while the game
// holds, handing each event to the window, the keys or the music.
#include "frame_pump.h"

#include <SDL.h>

#include "display_options.h"
#include "ending.h"
#include "game_music.h"
#include "keys.h"
#include "log.h"
#include "system_operations.h"
#include "window.h"

namespace {

struct PumpState {
    // The frame's keys have been read since the last PumpMessages.
    bool eventsReadForKeys = false;
    // In the quick order, the window's events were looked at for them,
    // after the frame's wait.
    bool eventsLookedAtForKeys = false;
    // What start-up left for later, called once the first frame is shown.
    void (*onceAFrameIsShown)() = nullptr;
};

PumpState pump;

// The window closed, by the player or a signal: from then on no key counts
// as held.
void CloseTheWindow()
{
    if (!WindowClosed()) {
        HoldNoKeys();
        CloseWindow();
    }
}

void HandleEvent(const SDL_Event& event)
{
    if (TakeWindowEvent(event)) {
        CloseTheWindow();
    } else {
        HandleControllerEvent(event);
    }
}

// A signal that asks the game to end closes the window, as the close box
// does.
void AnswerEndingSignal()
{
    const char* signal = EndingSignal();
    if (signal != nullptr && !WindowClosed()) {
        LogLine("%s: the game ends", signal);
        CloseTheWindow();
    }
}

void HandlePendingEvents(bool lookAtEvents = true)
{
    AnswerEndingSignal();
    SDL_Event event;
    while (lookAtEvents && !WindowClosed() && SDL_PollEvent(&event) != 0) {
        HandleEvent(event);
    }
    ReadSystemFocus();
}

// Held, the game sleeps between looks at its events rather than waiting in
// SDL_WaitEvent. During that wait SDL 2.26's X11 driver answers each event
// with a wake-up message to the window over a second display connection;
// when the event is the close, the window destroyed at once can overtake
// that message, and the X server's "bad window" reply makes Xlib end the
// process with exit code 1.
constexpr Uint32 HeldLookMs = 10;

// Holds the caller, asleep between looks at the window's events, while the
// window is open and inactive (unfocused, minimised or hidden). The game
// draws nothing meanwhile: what the window system asks to see again (a
// window moved off the game's, the game's restored) is the last frame.
void WaitWhileInactive()
{
    while (!WindowClosed() && !WindowActive()) {
        SDL_Event event;
        if (SDL_PollEvent(&event) != 0) {
            HandleEvent(event);
        } else {
            ShowLastFrameAgain();
            // In the browser SDL_Delay gives the thread back to the page.
            SDL_Delay(HeldLookMs);
            ReadSystemFocus();
            AnswerEndingSignal();
            // The tune plays on while the game holds, and one waiting for
            // its soundfont starts when that arrives.
            UpdateMusic();
        }
    }
}

// With --low-latency the frame's wait comes after PumpMessages: the first
// key read after it looks at the window's events once more, so that a key
// pressed during the wait counts in this frame. Nothing otherwise.
void ReadEventsForKeys()
{
    if (!pump.eventsReadForKeys && !WindowClosed() && ChosenDisplayOptions().lowLatency) {
        HandlePendingEvents();
        pump.eventsLookedAtForKeys = true;
    }
    pump.eventsReadForKeys = true;
}

}  // namespace

// Where a window manager decides the focus, the window is active only once
// it has been given the focus. Without a window manager, SDL gives an X11
// window the focus itself; the invisible drivers (dummy, offscreen) never
// report a focus, and there the game runs on. In the browser the page says
// at once.
void ReadFocusOnceShown(void (*onceAFrameIsShown)())
{
    pump = PumpState{};
    pump.onceAFrameIsShown = onceAFrameIsShown;
    SDL_PumpEvents();
    HandlePendingEvents();
    SettleFocusOnceShown();
}

// In the quick order the frame's keys looked at the window's events after
// its wait, a frame's drawing ago. A frame that sent the window nothing (a
// standing screen's) leaves what came since to the next frame's look,
// after the next wait, with whatever comes during it: one look a frame
// rather than two, each of which under Wine is two requests to the Wine
// server and a poll of the X connection. A frame that sent pixels is
// looked after at once all the same: under Wine this look, right after the
// present, is what sends the window's new pixels on to the X server.
int PumpMessages()
{
    const bool lookAtEvents = TakeFrameSent() || !pump.eventsLookedAtForKeys;
    pump.eventsReadForKeys = false;
    pump.eventsLookedAtForKeys = false;
    if (!WindowClosed()) {
        UpdateMusic();
        HandlePendingEvents(lookAtEvents);
        // A window shown inactive shows its first frame before it holds:
        // the title stands there, not a black window.
        if (WindowPresented()) {
            if (void (*then)() = pump.onceAFrameIsShown) {
                pump.onceAFrameIsShown = nullptr;
                then();
            }
            WaitWhileInactive();
        }
    }
    return WindowClosed() ? -1 : 0;
}

// Never waits: the hold while the window is inactive is PumpMessages'.
int KeyHeld(int scanCode)
{
    ReadEventsForKeys();
    return KeyIsDown(scanCode) ? 1 : 0;
}
