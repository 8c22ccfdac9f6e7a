// The ways out on Linux: SIGTERM, SIGINT and SIGHUP (a closed terminal) end
// the game as the close box does, and a lost X display ends it in order.
// SIGQUIT keeps its own meaning: the process ends at once with a core dump,
// for whoever asked for one.
#include "ending.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t askedToEnd = 0;
volatile std::sig_atomic_t windowUp = 0;

// What the handler writes while there is no window yet, when nothing but
// write() and _exit() may be used.
const char* StartUpMessage(int signal)
{
    switch (signal) {
    case SIGTERM: return "moonline: cannot start: ended by SIGTERM before the window was up\n";
    case SIGINT: return "moonline: cannot start: ended by SIGINT before the window was up\n";
    default: return "moonline: cannot start: ended by SIGHUP before the window was up\n";
    }
}

void OnEndingSignal(int signal)
{
    if (windowUp == 0) {
        // Start-up may wait for ever on a display that does not answer,
        // inside SDL: there is nothing to undo yet but the process itself.
        const char* message = StartUpMessage(signal);
        const ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
        (void)ignored;
        _exit(255);
    }
    askedToEnd = signal;
}

// Xlib's handler for a broken connection: its own would call exit() with
// the audio thread still playing. This one never returns.
using DisplayHandler = int (*)(void* display);
using SetDisplayHandler = DisplayHandler (*)(DisplayHandler);
using DisplayName = char* (*)(void* display);
DisplayName displayName = nullptr;

int OnDisplayLost(void* display)
{
    const int error = errno;
    std::string why = "the connection to the X server";
    if (displayName != nullptr && display != nullptr) {
        why += std::string(" ") + displayName(display);
    }
    why += " broke (";
    why += error != 0 ? std::strerror(error) : "closed by the server";
    why += ")";
    EndWithLostDisplay(why);
}

}  // namespace

void WatchEndingSignals()
{
    // SDL's own handlers would only queue a quit, which a start-up stuck in
    // SDL never reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    // A write to a display whose server has gone must fail, so that Xlib
    // reports the lost connection to our handler, rather than end the game
    // by SIGPIPE before it can say why. A log or a terminal that has gone
    // fails its writes the same way, and the log says so once.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void EndingSignalsCloseTheWindow()
{
    windowUp = 1;
}

const char* EndingSignal()
{
    switch (askedToEnd) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return nullptr;
    }
}

void WatchDisplay()
{
    // Xlib's handler is one for the whole process, set before any display
    // is opened: SDL's video then opens the display on the same Xlib, which
    // it loads by this name too, and a connection lost at any time from
    // then on, during SDL's start or the window's making, comes here.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (xlib == nullptr) {
        return;
    }
    const auto setHandler = reinterpret_cast<SetDisplayHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    displayName = reinterpret_cast<DisplayName>(dlsym(xlib, "XDisplayString"));
    if (setHandler != nullptr) {
        setHandler(OnDisplayLost);
    }
    // The reference taken here keeps Xlib loaded until the process ends,
    // handler and all.
}
