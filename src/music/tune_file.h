// The tune's file made ready for the sequencer: read whole, read as MIDI and
// laid out on one clock. The same on every system; only the sink that plays
// it differs (the synth here, the system's MIDI output on Windows).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi_file.h"
#include "midi_sequencer.h"

// The steps of a tune's load, kept across tunes so that loading one reuses
// their capacity; `schedule` is what the sequencer takes over.
struct TuneFile {
    std::vector<unsigned char> bytes;
    MidiTune tune;
    MidiSchedule schedule;
};

// Reads a whole MIDI file. False, with the reason in *why, when the file is
// missing, unreadable, not a plain file or larger than a tune can be.
bool ReadMidiFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why);

// Reads the file at `path` as a tune and lays it out at `unitsPerSecond`
// into file->schedule. False, with the reason a tune is not played in *why
// ("no such file", "not a standard MIDI file: ...").
bool LoadTuneFile(const std::string& path, std::uint32_t unitsPerSecond, TuneFile* file, std::string* why);
