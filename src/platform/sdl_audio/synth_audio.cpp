// The tune's output on Linux and in the browser: the audio device, and the
// sink through which the sequencer plays the tune on the synth (synth.h)
// inside the device's callback.
#include "sdl_audio/synth_audio.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <SDL.h>

#include "game_music.h"
#include "log.h"
#include "midi_sequencer.h"
#include "sdl_audio/synth.h"
#include "tune_output.h"

namespace {

// What reaches the speakers. The synth renders all the time, so that the
// reverb of a halted tune dies away inside it; but only a playing tune is
// heard, and a halt fades the last buffer out to avoid a click.
enum class Output { Silent, Playing, FadeOut };

// The synth applies what it is sent only at the edges of the blocks of
// frames it renders in: a message sent in a block's middle takes effect at
// the next edge. So the buffer is rendered a whole block at a time, each
// block after every message due by its start: a message costs no render of
// its own, and the sound is what sending each at its frame would give.
constexpr int SynthBlockFrames = 64;

// The most events the sequencer hands the synth in one buffer. A note-on
// costs the synth a few microseconds when every voice is taken; this, with
// the voices it may sound (SynthPolyphony), keeps the worst buffer under a
// tenth of the 11.6 ms it lasts, whatever the tune. The game's tune has a
// few dozen at most; a tune with more has the rest played late, in the
// buffers that follow.
constexpr std::uint32_t SynthEventsPerBuffer = 128;

// Plays the sequencer's messages on the synth. While a buffer is rendered,
// each message waits until the synth has rendered up to the block edge at
// or after its frame; outside a render (a stop on the game thread) it takes
// effect at once.
class SynthSink final : public MidiSink {
public:
    void BeginBuffer(float* out, int frames)
    {
        out_ = out;
        frames_ = frames;
        rendered_ = 0;
        startPhase_ = phase_;
        ok_ = true;
    }
    // Renders the rest of the buffer; false when the synth failed to.
    bool FinishBuffer()
    {
        RenderUpTo(frames_);
        out_ = nullptr;
        return ok_;
    }

    void Send(std::uint32_t offset, MidiMessage message) override
    {
        if (out_ != nullptr) {
            const int frame = static_cast<int>(std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(frames_)));
            RenderUpTo(std::min(BlockEdgeFrom(frame), frames_));
        }
        SendToSynth(message);
    }
    // A new synth starts at the beginning of a block.
    void NewSynth() { phase_ = 0; }

private:
    // The first of the synth's block edges at or after `frame` of this
    // buffer.
    int BlockEdgeFrom(int frame) const
    {
        const int intoBlock = (startPhase_ + frame) % SynthBlockFrames;
        return intoBlock == 0 ? frame : frame + (SynthBlockFrames - intoBlock);
    }

    void RenderUpTo(int frame)
    {
        if (frame <= rendered_) {
            return;
        }
        if (!RenderSynth(out_ + 2 * rendered_, frame - rendered_)) {
            ok_ = false;
        }
        phase_ = (phase_ + frame - rendered_) % SynthBlockFrames;
        rendered_ = frame;
    }

    float* out_ = nullptr;
    int frames_ = 0;
    int rendered_ = 0;
    // Where in its block the synth stands, now and at this buffer's start:
    // it renders on from its last frame, buffer after buffer.
    int phase_ = 0;
    int startPhase_ = 0;
    bool ok_ = true;
};

// How far the output has been readied. Opening belongs to the opener (a
// thread of its own where there are threads): the game thread touches
// nothing of the device or the synth until the opener has said it is done.
enum class Readying { Closed, Opening, Loading, Ready };

// The synth's output through SDL's audio: its opener, device and sequencer.
struct SynthAudio {
    Readying readying = Readying::Closed;
    SDL_Thread* opener = nullptr;
    std::atomic<bool> openerDone{false};
    // The close found the opener still inside the audio driver and left it
    // there: everything here may be its, until the process ends or the
    // next open waits for it.
    bool openerLeftAtWork = false;
    bool audioSubsystem = false;
    SDL_AudioDeviceID device = 0;
    bool withoutDevice = false;
    SynthSink sink;
    // Touched by the audio callback as well: change only under the device lock.
    MidiSequencer sequencer;
    Output output = Output::Silent;
};

SynthAudio audio;

void LockAudio()
{
    if (audio.device != 0) {
        SDL_LockAudioDevice(audio.device);
    }
}

void UnlockAudio()
{
    if (audio.device != 0) {
        SDL_UnlockAudioDevice(audio.device);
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

// Closing the device stops its thread. However the process ends, that
// happens before the tune it reads is destroyed: an exit() from anywhere (a
// library giving up, say) runs this, registered once the device is open,
// before the destructors of everything made before the device.
void CloseDevice()
{
    if (audio.device != 0) {
        SDL_CloseAudioDevice(audio.device);
        audio.device = 0;
    }
}

void ReleaseDevice()
{
    CloseDevice();
    if (audio.audioSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio.audioSubsystem = false;
    }
}

// Stops the tune (under the device lock); true when one was playing.
bool StopTune()
{
    if (!audio.sequencer.Playing()) {
        return false;
    }
    LockAudio();
    // Programs and controllers back to their defaults for the next tune, and
    // the reverb and chorus emptied; but the reset leaves every voice to ring
    // out its release. So then every note and sound off on every channel,
    // which cuts them at once: nothing of this tune is heard in the next.
    ResetSynth();
    audio.sequencer.Stop(audio.sink);
    audio.output = Output::FadeOut;
    UnlockAudio();
    return true;
}

// The synth through the audio device: the tune laid out in sample frames,
// played inside the device's callback.
class SynthAudioOutput final : public TuneOutput {
public:
    void Open() override;
    bool Ready() override;
    void AwaitReady() override;
    void Close() override;
    bool Available() const override;
    bool OpeningLeftAtWork() const override { return audio.openerLeftAtWork; }
    const char* Missing() const override { return "no sound"; }
    std::uint32_t UnitsPerSecond() const override { return MusicSampleRate; }
    void Play(MidiSchedule* schedule) override;
    bool Stop() override { return StopTune(); }
    bool Playing() const override { return audio.sequencer.Playing(); }
};

SynthAudioOutput synthAudio;

// The opener's work: the audio driver (whose probe of the sound cards can
// take a good part of a second), the device and the synth's load. Beside
// the title, so that the window and the images do not wait for it.
void OpenDevice()
{
    PrepareSoundLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogLine("audio: none (%s); the game runs silent", SDL_GetError());
        TellNoSound(NoSound::Device, std::string("no audio driver (") + SDL_GetError() + ")");
        return;
    }
    audio.audioSubsystem = true;
    LogLine("audio: driver %s", SDL_GetCurrentAudioDriver());

    SDL_AudioSpec wanted{};
    wanted.freq = MusicSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = static_cast<Uint16>(SynthBufferFrames);
    wanted.callback = AudioCallback;
    wanted.userdata = nullptr;
    // No changes allowed: the synth renders interleaved stereo floats at
    // MusicSampleRate (floats: silence is exact zeros, no dither), and SDL
    // converts to whatever the device itself wants.
    SDL_AudioSpec obtained{};
    audio.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audio.device == 0) {
        LogLine("audio: no device on driver %s (%s); the game runs silent", SDL_GetCurrentAudioDriver(),
                SDL_GetError());
        TellNoSound(NoSound::Device, std::string("no audio device on driver ") + SDL_GetCurrentAudioDriver() + " (" +
                                         SDL_GetError() + ")");
        ReleaseDevice();
        return;
    }
    LogLine("audio: device open, %d Hz, %d channels, %d frames a buffer", obtained.freq, obtained.channels,
            obtained.samples);

    // Once a process: std::atexit takes a plain function, and no data.
    static const bool closedAtExit = std::atexit(CloseDevice) == 0;
    (void)closedAtExit;

    // The device stays paused, and so silent, until the synth is ready.
    audio.sink.NewSynth();
    BeginLoadSynth(MusicSampleRate);
}

// How long a close gives an opener still at work to finish: a sound card's
// probe that is nearly done, or a thread not yet run, is waited for; an
// audio server that never answers is not.
constexpr Uint32 OpenerGraceMs = 250;

// True once the opener is done, waiting up to OpenerGraceMs for it.
bool OpenerDoneWithinGrace()
{
    const Uint64 start = SDL_GetTicks64();
    while (!audio.openerDone.load(std::memory_order_acquire)) {
        if (SDL_GetTicks64() - start >= OpenerGraceMs) {
            return false;
        }
        SDL_Delay(1);
    }
    return true;
}

// Waits for an opener still at work, so that nothing it makes is left
// behind or made twice.
void JoinOpener()
{
    if (audio.opener != nullptr) {
        SDL_WaitThread(audio.opener, nullptr);
        audio.opener = nullptr;
    }
}

int RunOpener(void* /*data*/)
{
    OpenDevice();
    audio.openerDone.store(true, std::memory_order_release);
    return 0;
}

// One step further on the game thread, never waiting: true once the output
// is ready, with sound or without.
bool AdvanceReadying()
{
    if (audio.readying == Readying::Opening) {
        if (!audio.openerDone.load(std::memory_order_acquire)) {
            return false;
        }
        JoinOpener();
        audio.readying = audio.device != 0 ? Readying::Loading : Readying::Ready;
    }
    if (audio.readying == Readying::Loading) {
        bool loaded = false;
        if (!SynthLoadEnded(&loaded)) {
            return false;
        }
        if (loaded) {
            SDL_PauseAudioDevice(audio.device, 0);
        } else {
            ReleaseDevice();
        }
        audio.readying = Readying::Ready;
    }
    return audio.readying != Readying::Opening;
}

// Everything the opener made, and the tune, let go of; the opener done.
void ReleaseOutput()
{
    JoinOpener();
    StopTune();
    // Closing the device stops its thread; only then may the synth go.
    ReleaseDevice();
    MidiSchedule played;
    audio.sequencer.Release(&played);
    ReleaseSynth();
    audio.withoutDevice = false;
    audio.output = Output::Silent;
    audio.readying = Readying::Closed;
}

void SynthAudioOutput::Open()
{
    if (audio.openerLeftAtWork) {
        // The last close left an opener at work, and this process lives on
        // (a test): it is waited for now, and what it made let go of.
        ReleaseOutput();
        audio.openerLeftAtWork = false;
    }
    audio.readying = Readying::Opening;
    audio.openerDone.store(false, std::memory_order_relaxed);
    audio.opener = SDL_CreateThread(RunOpener, "moonline audio", nullptr);
    if (audio.opener == nullptr) {
        // No threads here (the browser): the driver and the device open at
        // once, and only the soundfont comes later.
        RunOpener(nullptr);
    }
}

bool SynthAudioOutput::Ready()
{
    return audio.readying == Readying::Ready || AdvanceReadying();
}

void SynthAudioOutput::AwaitReady()
{
    while (!Ready()) {
        SDL_Delay(1);
    }
}

void SynthAudioOutput::Close()
{
    if (audio.opener != nullptr && !OpenerDoneWithinGrace()) {
        // An audio server that takes the connection and never answers keeps
        // the opener inside the driver for half a minute. The game does not
        // wait for it: the opener keeps the device, the synth and SDL's
        // audio as they are, and the process ends under it. Nothing played
        // yet: no tune starts before the opener is done.
        audio.openerLeftAtWork = true;
        audio.readying = Readying::Closed;
        return;
    }
    ReleaseOutput();
}

bool SynthAudioOutput::Available() const
{
    return SynthLoaded() && (audio.device != 0 || audio.withoutDevice);
}

// Only the hand-over happens under the lock: the tune is swapped in, and
// the one played before comes back into *schedule for reuse.
void SynthAudioOutput::Play(MidiSchedule* schedule)
{
    LockAudio();
    audio.sequencer.Start(schedule, audio.sink);
    audio.output = Output::Playing;
    UnlockAudio();
}

}  // namespace

TuneOutput& SystemTuneOutput()
{
    return synthAudio;
}

void StartMusicWithoutDevice()
{
    audio.sink.NewSynth();
    BeginLoadSynth(MusicSampleRate);
    bool loaded = false;
    while (!SynthLoadEnded(&loaded)) {
        SDL_Delay(1);
    }
    audio.withoutDevice = loaded;
    audio.readying = Readying::Ready;
}

// The audio path: the sequencer's work and the synth's rendering, both
// bounded (at most SynthEventsPerBuffer events a buffer, and a render call
// for each of the synth's blocks at most). Nothing here reads a
// file or parses, and our part neither allocates nor frees (FluidSynth's
// render does, see linux/synth_fluidsynth.cpp).
void RenderMusic(float* out, int frames)
{
    const std::size_t bytes = static_cast<std::size_t>(frames) * 2 * sizeof(float);
    if (!SynthLoaded() || frames <= 0) {
        std::memset(out, 0, bytes);
        return;
    }
    audio.sink.BeginBuffer(out, frames);
    audio.sequencer.Advance(static_cast<std::uint32_t>(frames), audio.sink, SynthEventsPerBuffer);
    if (!audio.sink.FinishBuffer() || audio.output == Output::Silent) {
        std::memset(out, 0, bytes);
        return;
    }
    if (audio.output == Output::FadeOut) {
        FadeOut(out, frames);
        audio.output = Output::Silent;
    }
}
