// Small MIDI files made byte by byte for the reader, sequencer and music
// tests: tracks of events written out as bytes, and one short valid tune, over
// the chunks, headers and numbers of the game's own MIDI writing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "midi_bytes.h"

namespace midi_fixtures {

using namespace midi_bytes;

inline void Append(Bytes& out, std::initializer_list<int> bytes)
{
    for (const int b : bytes) {
        out.push_back(static_cast<unsigned char>(b));
    }
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Bytes TrackOf(std::initializer_list<int> events)
{
    Bytes t;
    Append(t, events);
    return Chunk("MTrk", t);
}

// One bar of loud piano chords at 120 bpm, 480 ticks a quarter note (two
// seconds); the second note-on of each chord uses running status.
inline Bytes TuneTrack()
{
    Bytes t;
    Append(t, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // tempo 500000 us
    Append(t, {0x00, 0xC0, 0x00});                          // piano
    for (int beat = 0; beat < 4; ++beat) {
        const int note = 60 + (beat % 4) * 2;
        Append(t, {0x00, 0x90, note, 0x70, 0x00, note + 4, 0x70});
        Append(t, {0x83, 0x60, 0x80, note, 0x40, 0x00, 0x80, note + 4, 0x40});  // 480 ticks later
    }
    Append(t, {0x00, 0xFF, 0x2F, 0x00});
    return Chunk("MTrk", t);
}

inline Bytes ValidTune()
{
    return Join({Header(0, 1, 480), TuneTrack()});
}

}  // namespace midi_fixtures
