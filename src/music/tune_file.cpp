// The tune's file made ready for the sequencer: parsed, laid out.
#include "tune_file.h"

bool LayOutTune(std::uint32_t unitsPerSecond, TuneFile* file, std::string* why)
{
    if (!ReadMidiTune(file->bytes.data(), file->bytes.size(), &file->tune, why)) {
        *why = "not a standard MIDI file: " + *why;
        return false;
    }
    return ScheduleMidiTune(file->tune, unitsPerSecond, &file->schedule, why);
}
