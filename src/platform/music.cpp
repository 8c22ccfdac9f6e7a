// Music: device and synth. The audio device, FluidSynth with its soundfont,
// and the sink through which the sequencer plays the tune on the synth.
#include "music.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>
#include <fluidsynth.h>

#include "log.h"
#include "midi_sequencer.h"
#include "paths.h"
#include "platform.h"
#include "tune_file.h"

namespace {

// 512 frames is under 12 ms of sound: short enough that PlayMusicLooped
// never waits long for the audio lock while a buffer is being rendered.
constexpr Uint16 BufferFrames = 512;

const char* const SoundFontCandidates[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// What reaches the speakers. The synth renders all the time, so that the
// reverb of a halted tune dies away inside it; but only a playing tune is
// heard, and a halt fades the last buffer out to avoid a click.
enum class Output { Silent, Playing, FadeOut };

// Plays the sequencer's messages on the synth. While a buffer is rendered,
// each message waits until the synth has rendered up to its frame; outside
// a render (a stop on the game thread) it takes effect at once.
class SynthSink final : public MidiSink {
public:
    explicit SynthSink(fluid_synth_t* synth) : synth_(synth) {}

    void BeginBuffer(float* out, int frames)
    {
        out_ = out;
        frames_ = frames;
        rendered_ = 0;
        ok_ = true;
    }
    // Renders the rest of the buffer; false when the synth failed to.
    bool FinishBuffer()
    {
        RenderUpTo(frames_);
        out_ = nullptr;
        return ok_;
    }

    void Play(std::uint32_t offset, MidiMessage message) override
    {
        if (out_ != nullptr) {
            RenderUpTo(static_cast<int>(std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(frames_))));
        }
        Send(message);
    }

private:
    void RenderUpTo(int frame)
    {
        if (frame <= rendered_) {
            return;
        }
        float* at = out_ + 2 * rendered_;
        if (fluid_synth_write_float(synth_, frame - rendered_, at, 0, 2, at, 1, 2) != FLUID_OK) {
            ok_ = false;
        }
        rendered_ = frame;
    }

    void Send(MidiMessage m)
    {
        const int channel = m.status & 0x0F;
        switch (m.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, channel, m.data1);
            break;
        case 0x90:  // velocity 0 is a note-off to the synth too
            fluid_synth_noteon(synth_, channel, m.data1, m.data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, channel, m.data1, m.data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, channel, m.data1, m.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, channel, m.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, channel, m.data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth_, channel, m.data1 | (m.data2 << 7));
            break;
        default:
            break;
        }
    }

    fluid_synth_t* synth_;
    float* out_ = nullptr;
    int frames_ = 0;
    int rendered_ = 0;
    bool ok_ = true;
};

struct Music {
    bool audioSubsystem = false;
    SDL_AudioDeviceID device = 0;
    bool withoutDevice = false;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    SynthSink* sink = nullptr;
    // Touched by the audio callback as well: change only under the device lock.
    MidiSequencer sequencer;
    Output output = Output::Silent;
    // The game thread's own: kept across tunes so that starting one reuses
    // their capacity. Its `schedule` is where the next tune is laid out, and
    // gets back the one the sequencer played before.
    TuneFile file;
};

Music music;

void LockAudio()
{
    if (music.device != 0) {
        SDL_LockAudioDevice(music.device);
    }
}

void UnlockAudio()
{
    if (music.device != 0) {
        SDL_UnlockAudioDevice(music.device);
    }
}

void FadeOut(float* out, int frames)
{
    for (int i = 0; i < frames; ++i) {
        const float gain = 1.0F - static_cast<float>(i + 1) / static_cast<float>(frames);
        out[2 * i] *= gain;
        out[2 * i + 1] *= gain;
    }
}

// Runs on SDL's audio thread, with the device lock held.
void AudioCallback(void* /*userdata*/, Uint8* stream, int length)
{
    RenderMusic(reinterpret_cast<float*>(stream), length / static_cast<int>(2 * sizeof(float)));
}

// FluidSynth's own complaints go to the log instead of the terminal; only
// the first few, since some of them can come once a buffer for ever.
constexpr int MaxFluidMessages = 20;
std::atomic<int> fluidMessages{0};

void LogFluidMessage(int level, const char* message, void* /*data*/)
{
    if (level > FLUID_WARN) {
        return;
    }
    const int count = ++fluidMessages;
    if (count <= MaxFluidMessages) {
        LogLine("fluidsynth: %s", message);
    } else if (count == MaxFluidMessages + 1) {
        LogLine("fluidsynth: further messages are not logged");
    }
}

void RouteFluidLog()
{
    fluidMessages = 0;
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN}) {
        fluid_set_log_function(level, LogFluidMessage, nullptr);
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

void ReleaseSynth()
{
    delete music.sink;
    music.sink = nullptr;
    if (music.synth != nullptr) {
        delete_fluid_synth(music.synth);
        music.synth = nullptr;
    }
    if (music.settings != nullptr) {
        delete_fluid_settings(music.settings);
        music.settings = nullptr;
    }
}

void ReleaseDevice()
{
    if (music.device != 0) {
        SDL_CloseAudioDevice(music.device);
        music.device = 0;
    }
    if (music.audioSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        music.audioSubsystem = false;
    }
}

// Makes the synth and loads the soundfont; false, with the reason logged,
// when there is no soundfont or it cannot be loaded.
bool LoadSynth()
{
    std::string why;
    const std::string soundFont = FindSoundFont(&why);
    if (soundFont.empty()) {
        LogLine("soundfont: none (%s); the game runs silent", why.c_str());
        return false;
    }
    music.settings = new_fluid_settings();
    if (music.settings != nullptr) {
        fluid_settings_setnum(music.settings, "synth.sample-rate", MusicSampleRate);
        fluid_settings_setnum(music.settings, "synth.gain", 0.5);
        music.synth = new_fluid_synth(music.settings);
    }
    if (music.synth == nullptr) {
        LogLine("soundfont %s: not loaded (no synth could be made); the game runs silent", soundFont.c_str());
        ReleaseSynth();
        return false;
    }
    if (fluid_synth_sfload(music.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
        LogLine("soundfont %s: not loaded (not a usable soundfont); the game runs silent", soundFont.c_str());
        ReleaseSynth();
        return false;
    }
    music.sink = new SynthSink(music.synth);
    LogLine("soundfont %s: loaded", soundFont.c_str());
    return true;
}

// Stops the tune (under the device lock); true when one was playing.
bool StopTune()
{
    if (!music.sequencer.Playing()) {
        return false;
    }
    LockAudio();
    // Programs and controllers back to their defaults for the next tune, and
    // the reverb and chorus emptied; but the reset leaves every voice to ring
    // out its release. So then every note and sound off on every channel,
    // which cuts them at once: nothing of this tune is heard in the next.
    fluid_synth_system_reset(music.synth);
    music.sequencer.Stop(*music.sink);
    music.output = Output::FadeOut;
    UnlockAudio();
    return true;
}

}  // namespace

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

void StartMusic()
{
    RouteFluidLog();

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogLine("audio: none (%s); the game runs silent", SDL_GetError());
        return;
    }
    music.audioSubsystem = true;
    LogLine("audio: driver %s", SDL_GetCurrentAudioDriver());

    SDL_AudioSpec wanted{};
    wanted.freq = MusicSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = BufferFrames;
    wanted.callback = AudioCallback;
    wanted.userdata = nullptr;
    // No changes allowed: the synth renders interleaved stereo floats at
    // MusicSampleRate (floats: silence is exact zeros, no dither), and SDL
    // converts to whatever the device itself wants.
    SDL_AudioSpec obtained{};
    music.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (music.device == 0) {
        LogLine("audio: no device on driver %s (%s); the game runs silent", SDL_GetCurrentAudioDriver(),
                SDL_GetError());
        ReleaseDevice();
        return;
    }
    LogLine("audio: device open, %d Hz, %d channels, %d frames a buffer", obtained.freq, obtained.channels,
            obtained.samples);

    // The device stays paused, and so silent, until the synth is ready.
    if (!LoadSynth()) {
        ReleaseDevice();
        return;
    }
    SDL_PauseAudioDevice(music.device, 0);
}

void StartMusicWithoutDevice()
{
    RouteFluidLog();
    music.withoutDevice = LoadSynth();
}

void EndMusic()
{
    StopTune();
    // Closing the device stops its thread; only then may the synth go.
    ReleaseDevice();
    MidiSchedule played;
    music.sequencer.Release(&played);
    ReleaseSynth();
    music.withoutDevice = false;
    music.output = Output::Silent;
    music.file = {};
}

bool MusicAvailable()
{
    return music.synth != nullptr && (music.device != 0 || music.withoutDevice);
}

bool MusicPlaying()
{
    return music.sequencer.Playing();
}

// The audio path: the sequencer's work and the synth's rendering, both
// bounded (at most MaxStepsPerSpan events a buffer). Nothing here reads a
// file or parses, and our part neither allocates nor frees. FluidSynth's
// render does: it takes a small aligned block from the heap, and gives it
// back, in each fluid_synth_write_float call (one or two a buffer).
void RenderMusic(float* out, int frames)
{
    const std::size_t bytes = static_cast<std::size_t>(frames) * 2 * sizeof(float);
    if (music.synth == nullptr || frames <= 0) {
        std::memset(out, 0, bytes);
        return;
    }
    music.sink->BeginBuffer(out, frames);
    music.sequencer.Advance(static_cast<std::uint32_t>(frames), *music.sink);
    if (!music.sink->FinishBuffer() || music.output == Output::Silent) {
        std::memset(out, 0, bytes);
        return;
    }
    if (music.output == Output::FadeOut) {
        FadeOut(out, frames);
        music.output = Output::Silent;
    }
}

void PlayMusicLooped(const char* path)
{
    StopTune();

    const std::string filePath = MapGamePath(path);
    std::string why;
    if (!LoadTuneFile(filePath, MusicSampleRate, &music.file, &why)) {
        LogLine("music %s: not played (%s)", filePath.c_str(), why.c_str());
        return;
    }
    if (!MusicAvailable()) {
        LogLine("music %s: not played (no sound)", filePath.c_str());
        return;
    }

    // Only the hand-over happens under the lock: the tune is swapped in, and
    // the one played before comes back into music.file.schedule for reuse.
    LockAudio();
    music.sequencer.Start(&music.file.schedule, *music.sink);
    music.output = Output::Playing;
    UnlockAudio();
    LogLine("music %s: started", filePath.c_str());
}

void HaltMusic()
{
    if (StopTune()) {
        LogLine("music: halted");
    }
}
