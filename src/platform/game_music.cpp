// The game's music on this platform: the music module over this system's
// output, the tune's file read as every asset is, and Log.txt.
#include "game_music.h"

#include <cstring>

#include "log.h"
#include "midi_file.h"
#include "music.h"
#include "paths.h"
#include "system_operations.h"
#include "whole_file.h"

namespace {

// Why a tune's file was not read, as the log says it.
const char* FileReason(WholeFileRead read)
{
    switch (read.outcome) {
    case WholeFile::Read: return "";
    case WholeFile::Missing: return "no such file";
    // strerror's text may be overwritten by a later call; ReadMidiFile copies it into its string
    // at once.
    case WholeFile::Unreachable: return std::strerror(read.error);
    case WholeFile::NotAFile: return "not a plain file";
    case WholeFile::TooLarge: return "too large for a tune";
    case WholeFile::CannotOpen: return std::strerror(read.error);
    case WholeFile::CannotRead:
    case WholeFile::OutOfMemory: return "cannot read";
    }
    // Reached only by a value outside the cases above.
    return "";
}

class PlatformMusicHost final : public MusicHost {
public:
    TuneOutput& Output() override { return SystemTuneOutput(); }
    bool ReadFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why) override
    {
        return ReadMidiFile(path, bytes, why);
    }
    // The line goes in as an argument, not as the format, so a percent sign in a file name is
    // printed as it is.
    void Log(const std::string& line) override { LogLine("%s", line.c_str()); }
};

struct MusicState {
    // Has to stand before `music`: members are built in declaration order, and the player is given
    // the host as it is built.
    PlatformMusicHost host;
    TunePlayer music{host};
};

MusicState musicState;

}  // namespace

bool ReadMidiFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why)
{
    const WholeFileRead read = ReadWholeFile(path.c_str(), MaxMidiFileBytes, bytes);
    // *why is left untouched on success.
    if (read.outcome != WholeFile::Read) {
        *why = FileReason(read);
        return false;
    }
    return true;
}

void StartMusic()
{
    musicState.music.Start();
}

void UpdateMusic()
{
    musicState.music.Update();
}

bool EndMusic()
{
    return musicState.music.End();
}

bool MusicAvailable()
{
    return musicState.music.Available();
}

bool MusicPlaying()
{
    return musicState.music.Playing();
}

void PlayMusicLooped(const char* path)
{
    // The path is mapped here, once; the host's ReadFile opens what it is given without mapping it
    // again.
    musicState.music.Play(MapGamePath(path));
}

void HaltMusic()
{
    musicState.music.Halt();
}
