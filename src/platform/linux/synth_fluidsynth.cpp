// The synth on Linux: FluidSynth with a General MIDI soundfont from the
// system's sf2 folder, its messages routed into the log.
#include "sdl_audio/synth.h"

#include <atomic>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <fluidsynth.h>

#include "linux/soundfont.h"
#include "linux/synth_fluidsynth.h"
#include "log.h"

namespace {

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
        fluid_set_log_function(level, LogFluidMessage, &fluid.messages);
    }
    for (const int level : {FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, nullptr, nullptr);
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
    RouteFluidLog();
    std::string why;
    const std::string soundFont = FindSoundFont(&why);
    if (soundFont.empty()) {
        LogLine("soundfont: none (%s); the game runs silent", why.c_str());
        TellNoSound(NoSound::SoundFont, why);
        return false;
    }
    fluid.settings = new_fluid_settings();
    if (fluid.settings != nullptr) {
        fluid_settings_setnum(fluid.settings, "synth.sample-rate", sampleRate);
        fluid_settings_setnum(fluid.settings, "synth.gain", 0.5);
        fluid_settings_setint(fluid.settings, "synth.polyphony", SynthPolyphony);
        fluid.synth = new_fluid_synth(fluid.settings);
    }
    if (fluid.synth == nullptr) {
        LogLine("soundfont %s: not loaded (no synth could be made); the game runs silent", soundFont.c_str());
        TellNoSound(NoSound::SoundFont, "no synth could be made for the soundfont " + soundFont);
        ReleaseSynth();
        return false;
    }
    if (fluid_synth_sfload(fluid.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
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
        delete_fluid_synth(fluid.synth);
    }
    if (fluid.settings != nullptr) {
        delete_fluid_settings(fluid.settings);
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
    return fluid.synth != nullptr ? fluid_synth_get_active_voice_count(fluid.synth) : 0;
}

// FluidSynth takes a small aligned block from the heap, and gives it back,
// in each fluid_synth_write_float call (one or two a buffer): the only
// allocation on the audio path.
bool RenderSynth(float* out, int frames)
{
    return fluid_synth_write_float(fluid.synth, frames, out, 0, 2, out, 1, 2) == FLUID_OK;
}

void SendToSynth(MidiMessage m)
{
    const int channel = m.status & 0x0F;
    switch (m.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(fluid.synth, channel, m.data1);
        break;
    case 0x90:  // velocity 0 is a note-off to the synth too
        fluid_synth_noteon(fluid.synth, channel, m.data1, m.data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(fluid.synth, channel, m.data1, m.data2);
        break;
    case 0xB0:
        fluid_synth_cc(fluid.synth, channel, m.data1, m.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(fluid.synth, channel, m.data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(fluid.synth, channel, m.data1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(fluid.synth, channel, m.data1 | (m.data2 << 7));
        break;
    default:
        break;
    }
}

void ResetSynth()
{
    fluid_synth_system_reset(fluid.synth);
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
