// The tune's file made ready for the sequencer: its bytes read as MIDI and
// laid out on one clock. The same on every system; only the sink that plays
// it differs (the synth on Linux and in the browser, the system's MIDI
// output on Windows).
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

// Reads file->bytes as a tune and lays it out at `unitsPerSecond` into
// file->schedule. False, with the reason a tune is not played in *why
// ("not a standard MIDI file: ...").
bool LayOutTune(std::uint32_t unitsPerSecond, TuneFile* file, std::string* why);
