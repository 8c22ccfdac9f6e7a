// The tune's file made ready for the sequencer: read, parsed, laid out.
#include "tune_file.h"

#include <cstring>

#include "whole_file.h"

namespace {

// Why a tune's file was not read, as the log says it.
const char* FileReason(WholeFileRead read)
{
    switch (read.outcome) {
    case WholeFile::Read: return "";
    case WholeFile::Missing: return "no such file";
    case WholeFile::Unreachable: return std::strerror(read.error);
    case WholeFile::NotAFile: return "not a plain file";
    case WholeFile::TooLarge: return "too large for a tune";
    case WholeFile::CannotOpen: return std::strerror(read.error);
    case WholeFile::CannotRead:
    case WholeFile::OutOfMemory: return "cannot read";
    }
    return "";
}

}  // namespace

bool ReadMidiFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why)
{
    const WholeFileRead read = ReadWholeFile(path.c_str(), MaxMidiFileBytes, bytes);
    if (read.outcome != WholeFile::Read) {
        *why = FileReason(read);
        return false;
    }
    return true;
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
