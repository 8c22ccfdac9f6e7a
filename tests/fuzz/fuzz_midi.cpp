// Fuzz target of the music: any bytes as the tune's file, through the MIDI
// reader, the sequencer on both clocks, and PlayMusicLooped with the real
// synth (FluidSynth, no audio device) rendering two seconds of sound in
// 512-frame buffers, then HaltMusic. Besides crashes and undefined
// behaviour, a hang is a finding (run with -timeout), and so is a broken
// promise: a tune out of time order, an event past the tune's end, a
// message that is no channel message, an offset outside its span, a
// refusal without its reason, sound that is not finite, or sound after a
// halt.
#include "game_music.h"
#include "midi_file.h"
#include "midi_sequencer.h"
#include "sdl_audio/synth_audio.h"
#include "system_operations.h"

#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int BufferFrames = 512;
constexpr int RenderedBuffers = 2 * MusicSampleRate / BufferFrames;

[[noreturn]] void Fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("fuzz_midi: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

void CheckTune(const MidiTune& tune)
{
    if (tune.endTick == 0 || tune.ticksPerQuarter == 0 || tune.tempos.empty() || tune.tempos[0].tick != 0) {
        Fail("a tune of %u ticks, %u a quarter, %zu tempos", tune.endTick, tune.ticksPerQuarter, tune.tempos.size());
    }
    for (std::size_t i = 1; i < tune.tempos.size(); ++i) {
        if (tune.tempos[i].tick <= tune.tempos[i - 1].tick || tune.tempos[i].microsPerQuarter == 0) {
            Fail("tempo %zu out of order or zero", i);
        }
    }
    if (tune.events.size() > MaxMidiEvents) {
        Fail("%zu events", tune.events.size());
    }
    for (std::size_t i = 0; i < tune.events.size(); ++i) {
        const MidiEvent& e = tune.events[i];
        const bool oneByte = (e.message.status & 0xF0) == 0xC0 || (e.message.status & 0xF0) == 0xD0;
        if (e.message.status < 0x80 || e.message.status > 0xEF || e.message.data1 > 0x7F || e.message.data2 > 0x7F ||
            (oneByte && e.message.data2 != 0)) {
            Fail("event %zu is no channel message: %02x %02x %02x", i, e.message.status, e.message.data1,
                 e.message.data2);
        }
        if (e.tick > tune.endTick || (i > 0 && e.tick < tune.events[i - 1].tick)) {
            Fail("event %zu at tick %u: out of order or past the end (%u)", i, e.tick, tune.endTick);
        }
    }
}

// Checks each message the sequencer hands over against the span it is in.
class CheckingSink final : public MidiSink {
public:
    void Send(std::uint32_t offset, MidiMessage message) override
    {
        if (offset >= span || offset < last) {
            Fail("offset %u in a span of %u, after %u", offset, span, last);
        }
        if (message.status < 0x80 || message.status > 0xEF) {
            Fail("the sequencer played status %02x", message.status);
        }
        last = offset;
        ++played;
    }
    std::uint32_t span = 0;
    std::uint32_t last = 0;
    std::size_t played = 0;
};

// Two passes through the tune on `unitsPerSecond`, in spans of `span`
// units, or at most 4096 spans.
void CheckSequencer(const MidiTune& tune, std::uint32_t unitsPerSecond, std::uint32_t span)
{
    MidiSchedule schedule;
    std::string why;
    if (!ScheduleMidiTune(tune, unitsPerSecond, &schedule, &why)) {
        Fail("no schedule at %u a second: %s", unitsPerSecond, why.c_str());
    }
    for (std::size_t i = 0; i < schedule.entries.size(); ++i) {
        if (schedule.entries[i].when > schedule.length ||
            (i > 0 && schedule.entries[i].when < schedule.entries[i - 1].when)) {
            Fail("entry %zu at %llu of %llu", i, static_cast<unsigned long long>(schedule.entries[i].when),
                 static_cast<unsigned long long>(schedule.length));
        }
    }
    const std::uint64_t length = schedule.length;
    MidiSequencer sequencer;
    CheckingSink sink;
    sink.span = 1;
    sequencer.Start(&schedule, sink);
    for (int i = 0; i < 4096 && sequencer.Position() < 2 * length + 1; ++i) {
        sink.span = span;
        sink.last = 0;
        const std::size_t before = sink.played;
        sequencer.Advance(span, sink);
        if (sink.played - before > MaxStepsPerSpan) {
            Fail("%zu events in one span", sink.played - before);
        }
    }
    sink.span = 1;
    sink.last = 0;
    sequencer.Stop(sink);
}

const std::string& ScratchFile()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() /
         ("moonline-fuzz-" + std::to_string(static_cast<long>(getpid())) + ".mid"))
            .string();
    return path;
}

void WriteScratchFile(const std::uint8_t* data, std::size_t size)
{
    std::FILE* out = std::fopen(ScratchFile().c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
        Fail("cannot write %s", ScratchFile().c_str());
    }
}

void CheckBuffer(const std::vector<float>& buffer, bool silent, int n)
{
    for (const float sample : buffer) {
        if (!std::isfinite(sample) || std::fabs(sample) > 16.0F) {
            Fail("buffer %d holds %g", n, static_cast<double>(sample));
        }
        if (silent && sample != 0.0F) {
            Fail("sound after the halt, in buffer %d", n);
        }
    }
}

// The game's own path: the file read, the tune handed to the synth and
// rendered, then halted.
void PlayAndHalt(const std::uint8_t* data, std::size_t size, bool playable)
{
    WriteScratchFile(data, size);
    PlayMusicLooped(ScratchFile().c_str());
    std::remove(ScratchFile().c_str());
    if (MusicAvailable() && MusicPlaying() != playable) {
        Fail("a tune the reader %s %s", playable ? "takes" : "refuses", playable ? "did not start" : "started");
    }
    std::vector<float> buffer(2 * BufferFrames);
    for (int n = 0; n < RenderedBuffers; ++n) {
        RenderMusic(buffer.data(), BufferFrames);
        CheckBuffer(buffer, !playable, n);
    }
    HaltMusic();
    if (MusicPlaying()) {
        Fail("still playing after HaltMusic");
    }
    RenderMusic(buffer.data(), BufferFrames);  // the fade
    CheckBuffer(buffer, false, RenderedBuffers);
    for (int n = 1; n <= 2; ++n) {
        RenderMusic(buffer.data(), BufferFrames);
        CheckBuffer(buffer, true, RenderedBuffers + n);
    }
}

}  // namespace

// The synth and its soundfont, once. No log is opened: every input would
// add its lines.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    StartMusicWithoutDevice();
    if (!MusicAvailable()) {
        std::fputs("fuzz_midi: no soundfont; the synth is left out\n", stderr);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MidiTune tune;
    std::string why;
    const bool read = ReadMidiTune(data, size, &tune, &why);
    if (read) {
        CheckTune(tune);
        CheckSequencer(tune, MusicSampleRate, BufferFrames);
        CheckSequencer(tune, 1000, 10);
    } else if (why.empty() || !tune.events.empty() || !tune.tempos.empty() || tune.endTick != 0) {
        Fail("a refusal without its reason, or with a tune left (\"%s\")", why.c_str());
    }
    PlayAndHalt(data, size, read);
    return 0;
}
