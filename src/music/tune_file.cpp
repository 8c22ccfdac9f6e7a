// The tune's file made ready for the sequencer: read, parsed, laid out.
#include "tune_file.h"

#include "whole_file.h"

bool ReadMidiFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why)
{
    switch (ReadWholeFile(path.c_str(), MaxMidiFileBytes, bytes).outcome) {
    case WholeFile::Read:
        return true;
    case WholeFile::Missing:
    case WholeFile::Unreachable:
        *why = "no such file";
        break;
    case WholeFile::NotAFile:
        *why = "not a plain file";
        break;
    case WholeFile::TooLarge:
        *why = "too large for a tune";
        break;
    case WholeFile::CannotOpen:
    case WholeFile::CannotRead:
    case WholeFile::OutOfMemory:
        *why = "cannot read";
        break;
    }
    return false;
}

bool LoadTuneFile(const std::string& path, std::uint32_t unitsPerSecond, TuneFile* file, std::string* why)
{
    if (!ReadMidiFile(path, &file->bytes, why)) {
        return false;
    }
    if (!ReadMidiTune(file->bytes.data(), file->bytes.size(), &file->tune, why)) {
        *why = "not a standard MIDI file: " + *why;
        return false;
    }
    return ScheduleMidiTune(file->tune, unitsPerSecond, &file->schedule, why);
}
