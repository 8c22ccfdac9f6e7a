// The tune's output on Windows: the tune laid out in milliseconds and played
// by a timer thread (midi_timer_player.h) on the system's MIDI output
// (midi_out_windows.h). Without a MIDI device the game runs silent and says
// so, with what to check, in Log.txt and once on the console.
#include <cstdint>
#include <memory>
#include <string>

#include "game_music.h"
#include "log.h"
#include "midi_sequencer.h"
#include "tell_player.h"
#include "tune_output.h"
#include "windows/midi_out_windows.h"
#include "midi_timer_player.h"

namespace {

// What a player without sound on Windows looks into: said on the console,
// and in Log.txt for a game started from Explorer, which has none.
constexpr const char* CheckTheMidiOutput =
    "check that Windows has a sound device, turned on and not muted in its sound settings, "
    "and that no other program holds the MIDI output";

// The sequencer's events go straight out, each as it comes due.
class SystemMidiSink final : public MidiSink {
public:
    void Send(std::uint32_t /*offset*/, MidiMessage message) override
    {
        SendMidiShort(message.status, message.data1, message.data2);
    }
};

class MidiOutput final : public TuneOutput {
public:
    void Open() override;
    void Close() override;
    bool Available() const override { return outputOpen_; }
    const char* Missing() const override { return "no MIDI output device"; }
    std::uint32_t UnitsPerSecond() const override { return 1000; }
    void Play(MidiSchedule* schedule) override { player_->Play(schedule); }
    bool Stop() override { return player_ != nullptr && player_->Stop(); }
    bool Playing() const override { return player_ != nullptr && player_->Playing(); }

private:
    bool outputOpen_ = false;
    // The player has been told that the game plays silent.
    bool toldSilent_ = false;
    SystemMidiSink sink_;
    std::unique_ptr<MidiTimerPlayer> player_;
};

void MidiOutput::Open()
{
    std::string what;
    if (!OpenMidiOut(&what)) {
        LogLine("music: %s; the game runs silent", what.c_str());
        LogLine("music: %s", CheckTheMidiOutput);
        if (!toldSilent_) {
            toldSilent_ = true;
            TellPlayerAside("moonline: no sound: " + what + "; the game plays on silent\nmoonline: " +
                            CheckTheMidiOutput + "\n");
        }
        return;
    }
    outputOpen_ = true;
    LogLine("music: output through %s", what.c_str());
    BeginFineTimer();
    player_ = std::make_unique<MidiTimerPlayer>(sink_);
    player_->Begin();
}

void MidiOutput::Close()
{
    if (player_ != nullptr) {
        player_->End();
        player_.reset();
    }
    EndFineTimer();
    CloseMidiOut();
    outputOpen_ = false;
}

MidiOutput midiOutput;

}  // namespace

TuneOutput& SystemTuneOutput()
{
    return midiOutput;
}
