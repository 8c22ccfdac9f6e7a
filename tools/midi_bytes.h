// The pieces a standard MIDI file is made of, byte by byte: numbers as the
// format writes them, chunks, the header, and the RIFF RMID wrapping. The
// tune's writer builds on them, and so do the tests' hand-made files.
#pragma once

#include <cstdint>
#include <vector>

namespace midi_bytes {

using Bytes = std::vector<uint8_t>;

// A variable-length quantity: seven bits a byte, most significant first, the
// high bit set on all but the last.
void PutVariableLength(Bytes& out, uint32_t value);
// The low `count` bytes of value, most significant first.
void PutBigEndian(Bytes& out, uint32_t value, int count);
// The low `count` bytes of value, least significant first (RIFF's order).
void PutLittleEndian(Bytes& out, uint32_t value, int count);

// A chunk: its type (four bytes, a zero among them too), its body's length
// and the body.
Bytes Chunk(const char (&type)[5], const Bytes& body);
// The MThd chunk. `division` is written as its 16 bits stand: ticks a
// quarter note, or an SMPTE frame rate and ticks a frame.
Bytes Header(int format, int tracks, int division);
// A RIFF RMID file around a standard MIDI file (padded to an even length).
Bytes Rmid(const Bytes& midi);

}  // namespace midi_bytes
