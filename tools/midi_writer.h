// A standard MIDI file, format 1, built event by event in memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct MidiEvent {
    uint32_t tick;
    int order; // among events on the same tick: note-offs before anything else
    std::vector<uint8_t> bytes;
};

struct MidiTrack {
    std::vector<MidiEvent> events;
};

void AddTrackName(MidiTrack& track, std::string_view name);
void AddTempo(MidiTrack& track, uint32_t tick, uint32_t microsecondsPerQuarter);
void AddTimeSignature(MidiTrack& track, uint32_t tick, int numerator, int denominatorPower);
void AddProgram(MidiTrack& track, uint32_t tick, int channel, int program);
void AddControl(MidiTrack& track, uint32_t tick, int channel, int controller, int value);
void AddNote(MidiTrack& track, uint32_t tick, uint32_t length, int channel, int key, int velocity);

// Every track ends with an End of Track at endTick, so the tune's length is
// exactly endTick and a looping player comes back in time. Empty when an
// event lies past endTick.
std::vector<uint8_t> EncodeMidiFile(const std::vector<MidiTrack>& tracks, int ticksPerQuarter, uint32_t endTick);
