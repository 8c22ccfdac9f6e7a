/*
 * Gathers MIDI events into tracks and turns them into the bytes of a file. The Add functions
 * append finished message bytes with an absolute tick and a rank, in whatever order the caller
 * likes. EncodeMidiFile first checks the ticks against the end, then writes the header and lets
 * EncodeTrack sort each track and turn ticks into gaps.
 */
#include "midi_writer.h"

#include <algorithm>

#include "midi_bytes.h"

using namespace midi_bytes;

namespace {

// Ranks within one tick: a key struck again as it ends is released first, and a program change
// comes before the notes it is meant for.
constexpr int OrderNoteOff = 0;
constexpr int OrderSetup = 1;
constexpr int OrderNoteOn = 2;

uint8_t Byte(int value)
{
    return static_cast<uint8_t>(value & 0xFF);
}

void AddMeta(MidiTrack& track, uint32_t tick, int type, const std::vector<uint8_t>& data)
{
    // The length takes one byte here, which holds for up to 127 bytes of data.
    std::vector<uint8_t> bytes = {0xFF, Byte(type), Byte(static_cast<int>(data.size()))};
    bytes.insert(bytes.end(), data.begin(), data.end());
    track.events.push_back({tick, OrderSetup, bytes});
}

std::vector<uint8_t> EncodeTrack(const MidiTrack& track, uint32_t endTick)
{
    std::vector<MidiEvent> events = track.events;
    // A stable sort keeps events of equal tick and rank in the order they were added.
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
    // endTick must not lie before the last event, or this unsigned gap would wrap; EncodeMidiFile
    // checks that beforehand.
    PutVariableLength(body, endTick - now);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    return Chunk("MTrk", body);
}

} // namespace

void AddTrackName(MidiTrack& track, std::string_view name)
{
    AddMeta(track, 0, 0x03, std::vector<uint8_t>(name.begin(), name.end()));
}

void AddTempo(MidiTrack& track, uint32_t tick, uint32_t microsecondsPerQuarter)
{
    // 24 bits, high byte first: 500000 becomes 0x07 0xA1 0x20.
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
    // length must be above zero: the note-off would otherwise sort ahead of its own note-on, and
    // the key would stay down.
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
    // Format 1: the tracks play together.
    std::vector<uint8_t> file = Header(1, static_cast<int>(tracks.size()), ticksPerQuarter);
    for (const MidiTrack& track : tracks) {
        const std::vector<uint8_t> chunk = EncodeTrack(track, endTick);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}
