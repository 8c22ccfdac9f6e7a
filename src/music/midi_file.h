// The standard MIDI file reader: a file's bytes in, the tune as a time-ordered
// list of channel events and tempo changes out, or the reason why not.
// Pure C++: no SDL, no synth, no file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Limits, all checked before anything is allocated for them.
constexpr std::size_t MaxMidiFileBytes = std::size_t{4} << 20;
constexpr std::uint32_t MaxMidiTracks = 4096;
constexpr std::size_t MaxMidiEvents = std::size_t{1} << 19;
// Ticks are counted in 32 bits, over the whole tune (format 2 included).
constexpr std::uint64_t MaxMidiTicks = 0xFFFFFFFFu;
// Longer tunes are refused: they are no loop, and the time arithmetic of the
// sequencer is sized for this.
constexpr std::uint64_t MaxMidiTuneMicros = std::uint64_t{24} * 3600 * 1000000;

// The tempo a tune plays at until its first tempo event: 120 beats a minute.
constexpr std::uint32_t DefaultMicrosPerQuarter = 500000;

// One channel message: status 0x80-0xEF (note off, note on, key pressure,
// control change, program change, channel pressure, pitch bend; the low
// nibble is the channel) and its one or two data bytes (data2 is 0 for the
// one-byte messages). Note-ons of velocity 0 stay as they are in the file.
struct MidiMessage {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct MidiEvent {
    std::uint32_t tick = 0;  // from the tune's beginning
    MidiMessage message;
};

// From `tick` on, a quarter note lasts `microsPerQuarter`.
struct MidiTempo {
    std::uint32_t tick = 0;
    std::uint32_t microsPerQuarter = DefaultMicrosPerQuarter;
    // The time at `tick`, exactly: in microseconds times ticksPerQuarter.
    std::uint64_t scaledMicros = 0;
};

struct MidiTune {
    int format = 0;  // 0, 1 or 2, as the header says
    int tracks = 0;  // track chunks read
    // Ticks a quarter note. With SMPTE timing the file counts ticks a
    // second instead: then tempos holds one entry that makes a "quarter"
    // one second (1.001 s at 29.97 frames a second) and ticksPerQuarter is
    // the ticks in it; tempo events in the file do not apply.
    std::uint32_t ticksPerQuarter = 0;
    bool smpte = false;
    // Every channel event of every track, by time; at the same tick, in
    // track order and then in file order. Format 2 tracks follow one another,
    // each beginning where the one before ended.
    std::vector<MidiEvent> events;
    // By tick, the first at tick 0, no two at the same tick.
    std::vector<MidiTempo> tempos;
    // The tune's end: the end of its longest track (its end-of-track event,
    // or its last event when it has none); more than 0.
    std::uint32_t endTick = 0;
};

// Reads a standard MIDI file (also wrapped in a RIFF RMID file). Formats 0, 1
// and 2; chunks of other kinds are skipped wherever they stand; meta and
// system exclusive events of any length are skipped, as is anything after a
// track's end-of-track event and after the header's count of tracks.
// Running status carries over meta and system exclusive events, as players
// read it. False, with the reason in *why, when the bytes are no tune: no
// header, a chunk or event that runs past its end, a division or tempo of
// zero, a tune that lasts no time, a limit above exceeded, ...
bool ReadMidiTune(const unsigned char* data, std::size_t size, MidiTune* tune, std::string* why);

// The time from the tune's beginning to `tick` (up to MaxMidiTicks), in units
// of which `unitsPerSecond` make a second (sample frames, milliseconds,
// microseconds; at most 1000000), rounded to the nearest unit. Exact integer arithmetic, so
// the same tick always lands on the same unit.
std::uint64_t MidiTickToTime(const MidiTune& tune, std::uint64_t tick, std::uint32_t unitsPerSecond);
