#include "midi_writer.h"

#include <algorithm>

namespace {

constexpr int OrderNoteOff = 0;
constexpr int OrderSetup = 1;
constexpr int OrderNoteOn = 2;

uint8_t Byte(int value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

void AddMeta(MidiTrack& track, uint32_t tick, int type, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = {0xFF, Byte(type), Byte(static_cast<int>(data.size()))};
    bytes.insert(bytes.end(), data.begin(), data.end());
    track.events.push_back({tick, OrderSetup, bytes});
}

void PutVariableLength(std::vector<uint8_t>& out, uint32_t value)
{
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

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
}

std::vector<uint8_t> EncodeTrack(const MidiTrack& track, uint32_t endTick)
{
    std::vector<MidiEvent> events = track.events;
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    uint32_t now = 0;
    for (const MidiEvent& event : events) {
        PutVariableLength(body, event.tick - now);
        body.insert(body.end(), event.bytes.begin(), event.bytes.end());
        now = event.tick;
    }
    PutVariableLength(body, endTick - now);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
    PutBigEndian(chunk, static_cast<uint32_t>(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

} // namespace

void AddTrackName(MidiTrack& track, std::string_view name)
{
    AddMeta(track, 0, 0x03, std::vector<uint8_t>(name.begin(), name.end()));
}

void AddTempo(MidiTrack& track, uint32_t tick, uint32_t microsecondsPerQuarter)
{
    AddMeta(track, tick, 0x51,
            {Byte(static_cast<int>(microsecondsPerQuarter >> 16)), Byte(static_cast<int>(microsecondsPerQuarter >> 8)),
             Byte(static_cast<int>(microsecondsPerQuarter))});
}

void AddTimeSignature(MidiTrack& track, uint32_t tick, int numerator, int denominatorPower)
{
    AddMeta(track, tick, 0x58, {Byte(numerator), Byte(denominatorPower), 24, 8});
}

void AddProgram(MidiTrack& track, uint32_t tick, int channel, int program)
{
    track.events.push_back({tick, OrderSetup, {Byte(0xC0 | channel), Byte(program)}});
}

void AddControl(MidiTrack& track, uint32_t tick, int channel, int controller, int value)
{
    track.events.push_back({tick, OrderSetup, {Byte(0xB0 | channel), Byte(controller), Byte(value)}});
}

void AddNote(MidiTrack& track, uint32_t tick, uint32_t length, int channel, int key, int velocity)
{
    track.events.push_back({tick, OrderNoteOn, {Byte(0x90 | channel), Byte(key), Byte(velocity)}});
    track.events.push_back({tick + length, OrderNoteOff, {Byte(0x80 | channel), Byte(key), 0}});
}

std::vector<uint8_t> EncodeMidiFile(const std::vector<MidiTrack>& tracks, int ticksPerQuarter, uint32_t endTick)
{
    for (const MidiTrack& track : tracks) {
        for (const MidiEvent& event : track.events) {
            if (event.tick > endTick) {
                return {}; // a note rings past the end: the loop would stumble
            }
        }
    }
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    PutBigEndian(file, 6, 4);
    PutBigEndian(file, 1, 2); // format 1: tracks played together
    PutBigEndian(file, static_cast<uint32_t>(tracks.size()), 2);
    PutBigEndian(file, static_cast<uint32_t>(ticksPerQuarter), 2);
    for (const MidiTrack& track : tracks) {
        const std::vector<uint8_t> chunk = EncodeTrack(track, endTick);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}
