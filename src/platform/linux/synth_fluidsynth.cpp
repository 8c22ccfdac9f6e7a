// The synth on Linux: FluidSynth with a General MIDI soundfont from the
// system's sf2 folder, its messages routed into the log. Its library (and
// the dozen it brings with it) is loaded when the synth is first made, on
// the sound's opener thread once the first frame is shown, rather than
// with the game's program, whose start would wait for it.
#include "sdl_audio/synth.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fluidsynth.h>

#include "linux/soundfont.h"
#include "linux/synth_fluidsynth.h"
#include "log.h"

namespace {

// The library's name as its package installs it (FluidSynth 2's).
constexpr const char* FluidSynthLibrary = "libfluidsynth.so.3";

// The FluidSynth calls the synth makes, found in its library.
struct FluidCalls {
    decltype(&fluid_set_log_function) setLogFunction = nullptr;
    decltype(&new_fluid_settings) newSettings = nullptr;
    decltype(&delete_fluid_settings) deleteSettings = nullptr;
    decltype(&fluid_settings_setnum) settingsSetNum = nullptr;
    decltype(&fluid_settings_setint) settingsSetInt = nullptr;
    decltype(&new_fluid_synth) newSynth = nullptr;
    decltype(&delete_fluid_synth) deleteSynth = nullptr;
    decltype(&fluid_synth_sfload) sfload = nullptr;
    decltype(&fluid_synth_get_active_voice_count) activeVoices = nullptr;
    decltype(&fluid_synth_write_float) writeFloat = nullptr;
    decltype(&fluid_synth_noteoff) noteOff = nullptr;
    decltype(&fluid_synth_noteon) noteOn = nullptr;
    decltype(&fluid_synth_key_pressure) keyPressure = nullptr;
    decltype(&fluid_synth_cc) cc = nullptr;
    decltype(&fluid_synth_program_change) programChange = nullptr;
    decltype(&fluid_synth_channel_pressure) channelPressure = nullptr;
    decltype(&fluid_synth_pitch_bend) pitchBend = nullptr;
    decltype(&fluid_synth_system_reset) systemReset = nullptr;
    bool found = false;
    std::string why;  // when not found
};

template <typename Call>
void Find(void* library, const char* name, Call* call, FluidCalls& calls)
{
    *call = reinterpret_cast<Call>(dlsym(library, name));
    if (*call == nullptr && calls.why.empty()) {
        calls.why = std::string(FluidSynthLibrary) + " has no " + name;
    }
}

FluidCalls LoadFluidCalls()
{
    FluidCalls calls;
    // Kept loaded until the process ends: the audio thread may be inside
    // it until then.
    void* library = dlopen(FluidSynthLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        calls.why = error != nullptr ? error : FluidSynthLibrary;
        return calls;
    }
    Find(library, "fluid_set_log_function", &calls.setLogFunction, calls);
    Find(library, "new_fluid_settings", &calls.newSettings, calls);
    Find(library, "delete_fluid_settings", &calls.deleteSettings, calls);
    Find(library, "fluid_settings_setnum", &calls.settingsSetNum, calls);
    Find(library, "fluid_settings_setint", &calls.settingsSetInt, calls);
    Find(library, "new_fluid_synth", &calls.newSynth, calls);
    Find(library, "delete_fluid_synth", &calls.deleteSynth, calls);
    Find(library, "fluid_synth_sfload", &calls.sfload, calls);
    Find(library, "fluid_synth_get_active_voice_count", &calls.activeVoices, calls);
    Find(library, "fluid_synth_write_float", &calls.writeFloat, calls);
    Find(library, "fluid_synth_noteoff", &calls.noteOff, calls);
    Find(library, "fluid_synth_noteon", &calls.noteOn, calls);
    Find(library, "fluid_synth_key_pressure", &calls.keyPressure, calls);
    Find(library, "fluid_synth_cc", &calls.cc, calls);
    Find(library, "fluid_synth_program_change", &calls.programChange, calls);
    Find(library, "fluid_synth_channel_pressure", &calls.channelPressure, calls);
    Find(library, "fluid_synth_pitch_bend", &calls.pitchBend, calls);
    Find(library, "fluid_synth_system_reset", &calls.systemReset, calls);
    calls.found = calls.why.empty();
    return calls;
}

// Looked up once, by whichever thread first makes a synth; every other
// call is made only while a synth made through them exists.
const FluidCalls& Fluid()
{
    static const FluidCalls calls = LoadFluidCalls();
    return calls;
}

const char* const SoundFontCandidates[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // What the last load came to: it ends inside BeginLoadSynth.
    bool lastLoadOk = false;
    // FluidSynth's messages so far, counted on whichever thread it tells
    // them; handed to its log function as that function's data.
    std::atomic<int> messages{0};
};

Synth fluid;

// FluidSynth's own complaints go to the log instead of the terminal; only
// the first few, since some of them can come once a buffer for ever.
constexpr int MaxFluidMessages = 20;

void LogFluidMessage(int level, const char* message, void* data)
{
    if (level > FLUID_WARN) {
        return;
    }
    const int count = ++*static_cast<std::atomic<int>*>(data);
    if (count <= MaxFluidMessages) {
        LogLine("fluidsynth: %s", message);
    } else if (count == MaxFluidMessages + 1) {
        LogLine("fluidsynth: further messages are not logged");
    }
}

void RouteFluidLog()
{
    fluid.messages = 0;
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN}) {
        Fluid().setLogFunction(level, LogFluidMessage, &fluid.messages);
    }
    for (const int level : {FLUID_INFO, FLUID_DBG}) {
        Fluid().setLogFunction(level, nullptr, nullptr);
    }
}

bool IsReadableFile(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, R_OK) == 0;
}

}  // namespace

// 512 frames is under 12 ms of sound: short enough that PlayMusicLooped
// never waits long for the audio lock while a buffer is being rendered.
const int SynthBufferFrames = 512;

namespace {

bool LoadSynth(int sampleRate)
{
    std::string why;
    const std::string soundFont = FindSoundFont(&why);
    if (soundFont.empty()) {
        LogLine("soundfont: none (%s); the game runs silent", why.c_str());
        TellNoSound(NoSound::SoundFont, why);
        return false;
    }
    const FluidCalls& calls = Fluid();
    if (!calls.found) {
        LogLine("synth: no FluidSynth (%s); the game runs silent", calls.why.c_str());
        TellNoSound(NoSound::SoundFont, "no FluidSynth to play the soundfont with (" + calls.why + ")");
        return false;
    }
    RouteFluidLog();
    fluid.settings = calls.newSettings();
    if (fluid.settings != nullptr) {
        calls.settingsSetNum(fluid.settings, "synth.sample-rate", sampleRate);
        calls.settingsSetNum(fluid.settings, "synth.gain", 0.5);
        calls.settingsSetInt(fluid.settings, "synth.polyphony", SynthPolyphony);
        fluid.synth = calls.newSynth(fluid.settings);
    }
    if (fluid.synth == nullptr) {
        LogLine("soundfont %s: not loaded (no synth could be made); the game runs silent", soundFont.c_str());
        TellNoSound(NoSound::SoundFont, "no synth could be made for the soundfont " + soundFont);
        ReleaseSynth();
        return false;
    }
    if (calls.sfload(fluid.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
        LogLine("soundfont %s: not loaded (not a usable soundfont); the game runs silent", soundFont.c_str());
        TellNoSound(NoSound::SoundFont, soundFont + " is not a usable soundfont");
        ReleaseSynth();
        return false;
    }
    LogLine("soundfont %s: loaded", soundFont.c_str());
    return true;
}

}  // namespace

void BeginLoadSynth(int sampleRate)
{
    fluid.lastLoadOk = LoadSynth(sampleRate);
}

bool SynthLoadEnded(bool* loaded)
{
    *loaded = fluid.lastLoadOk;
    return true;
}

void ReleaseSynth()
{
    if (fluid.synth != nullptr) {
        Fluid().deleteSynth(fluid.synth);
    }
    if (fluid.settings != nullptr) {
        Fluid().deleteSettings(fluid.settings);
    }
    fluid.synth = nullptr;
    fluid.settings = nullptr;
}

bool SynthLoaded()
{
    return fluid.synth != nullptr;
}

int SynthVoicesSounding()
{
    return fluid.synth != nullptr ? Fluid().activeVoices(fluid.synth) : 0;
}

// FluidSynth takes a small aligned block from the heap, and gives it back,
// in each fluid_synth_write_float call (one or two a buffer): the only
// allocation on the audio path.
bool RenderSynth(float* out, int frames)
{
    return Fluid().writeFloat(fluid.synth, frames, out, 0, 2, out, 1, 2) == FLUID_OK;
}

void SendToSynth(MidiMessage m)
{
    const FluidCalls& calls = Fluid();
    const int channel = m.status & 0x0F;
    switch (m.status & 0xF0) {
    case 0x80:
        calls.noteOff(fluid.synth, channel, m.data1);
        break;
    case 0x90:  // velocity 0 is a note-off to the synth too
        calls.noteOn(fluid.synth, channel, m.data1, m.data2);
        break;
    case 0xA0:
        calls.keyPressure(fluid.synth, channel, m.data1, m.data2);
        break;
    case 0xB0:
        calls.cc(fluid.synth, channel, m.data1, m.data2);
        break;
    case 0xC0:
        calls.programChange(fluid.synth, channel, m.data1);
        break;
    case 0xD0:
        calls.channelPressure(fluid.synth, channel, m.data1);
        break;
    case 0xE0:
        calls.pitchBend(fluid.synth, channel, m.data1 | (m.data2 << 7));
        break;
    default:
        break;
    }
}

void ResetSynth()
{
    Fluid().systemReset(fluid.synth);
}

std::string FindSoundFont(std::string* why)
{
    const char* chosen = std::getenv("MOONLINE_SOUNDFONT");
    if (chosen != nullptr && chosen[0] != '\0') {
        if (IsReadableFile(chosen)) {
            return chosen;
        }
        *why = std::string("MOONLINE_SOUNDFONT names ") + chosen + ", which is not a readable file";
        return {};
    }
    for (const char* candidate : SoundFontCandidates) {
        if (IsReadableFile(candidate)) {
            return candidate;
        }
    }
    *why = "none of /usr/share/sounds/sf2/{TimGM6mb,default-GM,FluidR3_GM}.sf2 is readable "
           "(set MOONLINE_SOUNDFONT to choose one)";
    return {};
}
