// Music on Windows: the tune read by our MIDI reader (midi_file.h), laid out
// in milliseconds and played by a timer thread (midi_timer_player.h) on the
// system's MIDI output (midi_out_windows.h). Without a MIDI device the game
// runs silent and says so in Log.txt.
#include <cstdint>
#include <memory>
#include <string>

#include "log.h"
#include "midi_out_windows.h"
#include "midi_sequencer.h"
#include "midi_timer_player.h"
#include "music.h"
#include "paths.h"
#include "platform.h"
#include "tune_file.h"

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
    TuneFile file;
};

WindowsMusic music;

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
    if (!LoadTuneFile(filePath, Milliseconds, &music.file, &why)) {
        LogLine("music %s: not played (%s)", filePath.c_str(), why.c_str());
        return;
    }
    if (!MusicAvailable()) {
        LogLine("music %s: not played (no MIDI output device)", filePath.c_str());
        return;
    }
    music.player->Play(&music.file.schedule);
    LogLine("music %s: started", filePath.c_str());
}

void HaltMusic()
{
    if (music.player != nullptr && music.player->Stop()) {
        LogLine("music: halted");
    }
}
