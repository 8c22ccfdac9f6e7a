// Small MIDI files made byte by byte for the reader, sequencer and music
// tests: chunks, headers, tracks and one short valid tune.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace midi_fixtures {

using Bytes = std::vector<unsigned char>;

inline void Append(Bytes& out, std::initializer_list<int> bytes)
{
    for (const int b : bytes) {
        out.push_back(static_cast<unsigned char>(b));
    }
}

inline void AppendBig(Bytes& out, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

inline void AppendLittle32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// A variable-length quantity: seven bits a byte, the high bit set on all
// but the last.
inline void AppendVarLength(Bytes& out, std::uint32_t value)
{
    Bytes bytes = {static_cast<unsigned char>(value & 0x7F)};
    while ((value >>= 7) != 0) {
        bytes.insert(bytes.begin(), static_cast<unsigned char>(0x80 | (value & 0x7F)));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline Bytes Chunk(const char* type, const Bytes& body)
{
    Bytes out(type, type + 4);
    AppendBig(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes Header(int format, int tracks, int division)
{
    Bytes body;
    AppendBig(body, static_cast<std::uint32_t>(format), 2);
    AppendBig(body, static_cast<std::uint32_t>(tracks), 2);
    AppendBig(body, static_cast<std::uint32_t>(division), 2);
    return Chunk("MThd", body);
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

// A RIFF RMID file around a standard MIDI file.
inline Bytes Rmid(const Bytes& midi)
{
    Bytes body = {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    AppendLittle32(body, static_cast<std::uint32_t>(midi.size()));
    body.insert(body.end(), midi.begin(), midi.end());
    if (midi.size() % 2 != 0) {
        body.push_back(0);
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    AppendLittle32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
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
