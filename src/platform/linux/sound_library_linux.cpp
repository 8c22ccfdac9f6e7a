// The sound on Linux, where the player looks: a silent game says so once on
// the terminal, in the game's words, and ALSA's own error lines (eight of
// them when there is no sound card) go to Log.txt instead.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <dlfcn.h>

#include "log.h"
#include "sdl_audio/synth.h"
#include "tell_player.h"

namespace {

// ALSA's error handler, as alsa/error.h declares it; its library is looked
// up, not linked: SDL loads it only when it tries ALSA.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

// Only the first few: a driver that retries may complain for ever.
constexpr int MostAlsaMessages = 20;
std::atomic<int> alsaMessages{0};

__attribute__((format(printf, 5, 6))) void LogAlsaMessage(const char* /*file*/, int /*line*/,
                                                           const char* function, int /*error*/,
                                                           const char* format, ...)
{
    const int count = ++alsaMessages;
    if (count > MostAlsaMessages) {
        if (count == MostAlsaMessages + 1) {
            LogLine("alsa: further messages are not logged");
        }
        return;
    }
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    LogLine("alsa: %s: %s", function != nullptr ? function : "?", text);
}

std::atomic<bool> toldNoSound{false};

}  // namespace

void PrepareSoundLibrary()
{
    // The same library SDL's ALSA driver loads by this name, kept loaded so
    // that the handler stays set for it.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) {
        return;
    }
    const auto setHandler = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) {
        setHandler(LogAlsaMessage);
    }
}

void TellNoSound(NoSound kind, const std::string& why)
{
    if (toldNoSound.exchange(true)) {
        return;
    }
    const char* check =
        kind == NoSound::Device
            ? "moonline: check that there is a sound card (aplay -l lists them) or a sound server (pactl info), "
              "not muted\n"
            : "moonline: install a General MIDI soundfont (the timgm6mb-soundfont package), or set "
              "MOONLINE_SOUNDFONT to one\n";
    TellPlayerAside("moonline: no sound: " + why + "; the game plays on silent\n" + check);
}
