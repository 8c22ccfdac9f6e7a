// The ways out on Linux: SIGTERM, SIGINT and SIGHUP (a closed terminal) end
// the game as the close box does, and a lost X display ends it in order.
// SIGQUIT keeps its own meaning: the process ends at once with a core dump,
// for whoever asked for one.
#include "ending.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// At namespace scope for the signal handler, which may touch nothing else.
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
using OpenDisplay = void* (*)(const char* name);
using CloseDisplay = int (*)(void* display);
// At namespace scope for Xlib's handler, a C callback given no data of ours.
DisplayName displayName = nullptr;
OpenDisplay openDisplay = nullptr;
CloseDisplay closeDisplay = nullptr;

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
    openDisplay = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
    closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
    if (setHandler != nullptr) {
        setHandler(OnDisplayLost);
    }
    // The reference taken here keeps Xlib loaded until the process ends,
    // handler and all.
}

namespace {

// A file descriptor to spare, tried and given back; errno says why not.
bool DescriptorFree()
{
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

bool OutOfDescriptors(int error)
{
    return error == EMFILE || error == ENFILE;
}

std::string TooManyOpenFiles(int error, const std::string& where)
{
    std::string why = std::strerror(error);
    if (!why.empty()) {
        why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    }
    rlimit limit{};
    if (error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        why += " (" + std::to_string(limit.rlim_cur) + " at most, ulimit -n)";
    }
    return why + where;
}

}  // namespace

std::string DisplayFault()
{
    if (!DescriptorFree() && OutOfDescriptors(errno)) {
        return TooManyOpenFiles(errno, "");
    }
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0' || openDisplay == nullptr || closeDisplay == nullptr) {
        return "";
    }
    // The display tried as SDL tries it. SDL's X11 driver keeps two
    // connections to it: one that takes the last descriptor is as good as
    // none.
    errno = 0;
    void* display = openDisplay(nullptr);
    const int error = errno;
    if (display == nullptr) {
        if (OutOfDescriptors(error)) {
            return TooManyOpenFiles(error, "");
        }
        const std::string because = error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
        return std::string("cannot open the display ") + name + because;
    }
    const bool spare = DescriptorFree();
    const int spareError = errno;
    closeDisplay(display);
    if (!spare && OutOfDescriptors(spareError)) {
        return TooManyOpenFiles(spareError,
                                std::string(": a connection to the display ") + name + " takes the last one");
    }
    return std::string("the display ") + name + " answers, but SDL's video cannot use it";
}
