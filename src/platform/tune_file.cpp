// The tune's file made ready for the sequencer: read, parsed, laid out.
#include "tune_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

// Loads a tune in three steps, each fed by the one before: the file's bytes, the tune parsed from
// them, the schedule laid out from the tune. The first step to fail returns false with its reason
// in *why.
bool ReadMidiFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        *why = "no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *why = "not a plain file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        *why = "cannot read: " + error.message();
        return false;
    }
    // Checked before the resize, so an oversized file costs no memory; exactly MaxMidiFileBytes
    // still passes.
    if (size > MaxMidiFileBytes) {
        *why = "too large for a tune";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes->resize(static_cast<std::size_t>(size));
    // A file that shrank since it was measured fails here as a short read; an empty one passes,
    // leaving its refusal to the parser.
    if (!in || !in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()))) {
        *why = "cannot read";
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
