/*
 * Appends numbers to a byte vector in the layouts that MIDI and RIFF files use, and builds chunks
 * and wrappers from them. Header and Chunk write their numbers most significant byte first, Rmid
 * its sizes least significant first. Bytes go in at the end, so the order of calls is the order in
 * the file.
 */
#include "midi_bytes.h"

namespace midi_bytes {

void PutVariableLength(Bytes& out, uint32_t value)
{
    // Five groups of seven bits cover all 32. They are gathered lowest first and written in
    // reverse: 200 gives 0x48 and 0x01, written as 0x81 0x48. Zero still takes one byte.
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    }
    out.push_back(groups[0]);
}

void PutBigEndian(Bytes& out, uint32_t value, int count)
{
    for (int shift = (count - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

void PutLittleEndian(Bytes& out, uint32_t value, int count)
{
    for (int shift = 0; shift < count * 8; shift += 8) {
        out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

Bytes Chunk(const char (&type)[5], const Bytes& body)
{
    Bytes out(type, type + 4);
    PutBigEndian(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Header(int format, int tracks, int division)
{
    Bytes body;
    PutBigEndian(body, static_cast<uint32_t>(format), 2);
    PutBigEndian(body, static_cast<uint32_t>(tracks), 2);
    PutBigEndian(body, static_cast<uint32_t>(division), 2);
    return Chunk("MThd", body);
}

Bytes Rmid(const Bytes& midi)
{
    Bytes body = {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    PutLittleEndian(body, static_cast<uint32_t>(midi.size()), 4);
    body.insert(body.end(), midi.begin(), midi.end());
    // The data size above leaves the padding byte out, while the RIFF size below counts it.
    if (midi.size() % 2 != 0) {
        body.push_back(0);
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLittleEndian(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace midi_bytes
