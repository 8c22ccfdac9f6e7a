// Music on Windows: the tune read by our MIDI reader (midi_file.h), laid out
// in milliseconds and played by a timer thread (midi_timer_player.h) on the
// system's MIDI output (midi_out_windows.h). Without a MIDI device the game
// runs silent and says so in Log.txt.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "log.h"
#include "midi_file.h"
#include "midi_out_windows.h"
#include "midi_sequencer.h"
#include "midi_timer_player.h"
#include "music.h"
#include "paths.h"
#include "platform.h"

namespace {

constexpr std::uint32_t Milliseconds = 1000;

// The sequencer's events go straight out, each as it comes due.
class SystemMidiSink final : public MidiSink {
public:
    void Play(std::uint32_t /*offset*/, MidiMessage message) override
    {
        SendMidiShort(message.status, message.data1, message.data2);
    }
};

struct WindowsMusic {
    bool outputOpen = false;
    SystemMidiSink sink;
    std::unique_ptr<MidiTimerPlayer> player;
    // Kept across tunes so that starting one reuses their capacity.
    std::vector<unsigned char> fileBytes;
    MidiTune tune;
    MidiSchedule schedule;
};

WindowsMusic music;

// Reads a whole MIDI file. False, with the reason in *why, when it is
// missing, no plain file, larger than a tune can be, or unreadable.
bool ReadTuneFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why)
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
    if (size > MaxMidiFileBytes) {
        *why = "too large for a tune";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes->resize(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()))) {
        *why = "cannot read";
        return false;
    }
    return true;
}

}  // namespace

void StartMusic()
{
    std::string what;
    if (!OpenMidiOut(&what)) {
        LogLine("music: %s; the game runs silent", what.c_str());
        return;
    }
    music.outputOpen = true;
    LogLine("music: output through %s", what.c_str());
    BeginFineTimer();
    music.player = std::make_unique<MidiTimerPlayer>(music.sink);
    music.player->Begin();
}

void EndMusic()
{
    if (music.player != nullptr) {
        music.player->End();
        music.player.reset();
    }
    EndFineTimer();
    CloseMidiOut();
    music.outputOpen = false;
    music = WindowsMusic{};
}

bool MusicAvailable()
{
    return music.outputOpen;
}

bool MusicPlaying()
{
    return music.player != nullptr && music.player->Playing();
}

void PlayMusicLooped(const char* path)
{
    if (music.player != nullptr) {
        music.player->Stop();
    }
    const std::string filePath = MapGamePath(path);
    std::string why;
    if (!ReadTuneFile(filePath, &music.fileBytes, &why)) {
        LogLine("music %s: not played (%s)", filePath.c_str(), why.c_str());
        return;
    }
    if (!ReadMidiTune(music.fileBytes.data(), music.fileBytes.size(), &music.tune, &why)) {
        LogLine("music %s: not played (not a standard MIDI file: %s)", filePath.c_str(), why.c_str());
        return;
    }
    if (!MusicAvailable()) {
        LogLine("music %s: not played (no MIDI output device)", filePath.c_str());
        return;
    }
    if (!ScheduleMidiTune(music.tune, Milliseconds, &music.schedule, &why)) {
        LogLine("music %s: not played (%s)", filePath.c_str(), why.c_str());
        return;
    }
    music.player->Play(&music.schedule);
    LogLine("music %s: started", filePath.c_str());
}

void HaltMusic()
{
    if (music.player != nullptr && music.player->Stop()) {
        LogLine("music: halted");
    }
}
